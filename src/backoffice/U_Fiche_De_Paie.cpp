/*
 * Shows one month's payslips in a read-only grid and turns the displayed rows into a printed
 * listing or a spreadsheet. Each time the dialog is shown it reads the available periods, and
 * choosing one reruns a single query with that year and month. Conditions picked from a column
 * heading are kept in m_filtres, which feeds both the grid's row filter and the text printed under
 * the title. Printing copies the grid's rows into in-memory datasets for a template built in code,
 * so dataset, field and band names must agree between modele and ImprimerClick. Closing the dialog
 * closes the query.
 */
#include "backoffice/U_Fiche_De_Paie.h"

#include "backoffice/Commun.h"
#include "core/U_Data1.h"
#include "core/U_T_EXEL.h"
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "report/ReportData.h"
#include "report/ReportExpression.h"
#include "report/ReportTemplate.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Dataset;
using tulm::db::Type;
using tulm::report::ReportBand;
using tulm::report::ReportDataset;
using tulm::report::ReportItem;
using tulm::report::ReportTemplate;

TF_Fiche_De_Paie* F_Fiche_De_Paie = nullptr;

namespace {

// The grid's columns.
const QList<tulm::widgets::GridColumn>& colonnes()
{
    // Each entry pairs a dataset field with its heading. Salairie and Mode_Reglement are not
    // columns of Personnel_Salaire but come from the query's join. menuColonne finds the field of
    // a clicked heading by its position in the grid's column list.
    static const QList<tulm::widgets::GridColumn> c{
        {u"Salairie"_s, u"Salairie"_s},
        {u"Point1"_s, u"Point"_s},
        {u"Heur1"_s, u"Heur"_s},
        {u"Salaire"_s, u"Salaire"_s},
        {u"Prime"_s, u"Prime"_s},
        {u"Retre_Point1"_s, u"Retre_Point"_s},
        {u"Retre_Heur1"_s, u"Retre_Heur"_s},
        {u"Somme_utilisateur"_s, u"S_utilisateur"_s},
        {u"Salaire_Virement"_s, u"Salaire Virement"_s},
        {u"Retre_Pret"_s, u"Retre_Pret"_s},
        {u"Acompte"_s, u"Acompte"_s},
        {u"Total"_s, u"Total"_s},
        {u"Mode_Reglement"_s, u"Mode_Reglement"_s},
    };
    return c;
}

// The printed columns: heading, field (empty: the line number), width in
// millimetres and format.
struct ColonneImprimee {
    QString titre;
    QString champ;
    double largeur;
    QString format;
};

const QString FormatMontant = u"### ### ### ###.00  "_s;
// One group of three digits more than FormatMontant, as the sum over all rows can outgrow any
// single amount.
const QString FormatTotal = u"### ### ### ### ###.00  "_s;
// The absence deductions as stored: up to four decimals.
const QString FormatStocke = u"0.00##"_s;

const QList<ColonneImprimee>& colonnesImprimees()
{
    // The widths add up to 276.6 mm: 10 for the number, 47 for the name and nine columns of 24.4.
    // A landscape A4 sheet is 297 mm wide, so a new or wider column has to take its room from the
    // others.
    static const QList<ColonneImprimee> c{
        {u"N°"_s, {}, 10, {}},
        {u"Salairie"_s, u"Salairie"_s, 47, {}},
        {u"Salaire"_s, u"Salaire"_s, 24.4, FormatMontant},
        {u"Salaire Virement"_s, u"Salaire_Virement"_s, 24.4, FormatMontant},
        {u"Prime"_s, u"Prime"_s, 24.4, FormatMontant},
        {u"Retre Pret"_s, u"Retre_Pret"_s, 24.4, FormatMontant},
        {u"Acompte"_s, u"Acompte"_s, 24.4, FormatMontant},
        {u"Prime Mensuel"_s, u"Somme_utilisateur"_s, 24.4, FormatMontant},
        {u"NB Jours Absn"_s, u"Retre_Point1"_s, 24.4, FormatStocke},
        {u"NB Heur Absn"_s, u"Retre_Heur1"_s, 24.4, FormatStocke},
        {u"Salaire du Mois"_s, u"Total"_s, 24.4, FormatMontant},
    };
    return c;
}

// Positions and sizes are in millimetres, and y starts again from 0 in each band that modele
// fills. Without the optional arguments the text is 8 pt, not bold, left-aligned and vertically
// centred.
ReportItem texte(double x, double y, double largeur, double hauteur, const QString& t, double taille = 8,
                 bool gras = false, Qt::Alignment alignement = Qt::AlignLeft | Qt::AlignVCenter)
{
    ReportItem i;
    i.geometryMm = QRectF(x, y, largeur, hauteur);
    i.text = t;
    i.font.sizePt = taille;
    i.font.bold = gras;
    i.alignment = alignement;
    return i;
}

ReportBand bande(tulm::report::BandKind genre, const QString& nom, double hauteur)
{
    ReportBand b;
    b.kind = genre;
    b.name = nom;
    b.heightMm = hauteur;
    return b;
}

// A literal for a template's text: "[" starts an expression there.
QString litteral(QString t)
{
    // Doubling the bracket makes it print as itself: "[Prime] = '0'" becomes "[[Prime] = '0'".
    // Left single, the filter's field name would be evaluated as an expression.
    return t.replace(u"["_s, u"[["_s);
}

} // namespace

TF_Fiche_De_Paie::TF_Fiche_De_Paie(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Fiche_De_Paie"_s);
    setWindowTitle(u"Stat_Fiche_De_Paie"_s);

    m_salaires = new Dataset(Data1->C1, u"Personnel_Salaire"_s, this);
    m_salaires->setTable(tulm::core::appSchema().table(u"Personnel_Salaire"));
    // The name parts go through coalesce because a null Nom or Prenom could otherwise make the
    // whole concatenation null. The join is an inner one, so a payslip whose Num has no row in
    // Personnel is not listed. A and M stay unset until choisirPeriode gives them the year and
    // month.
    m_salaires->setSql(u"select s.*, "_s +
                       Data1->C1.dialect().concat({u"coalesce(p.Nom, '')"_s, u"'  '"_s, u"coalesce(p.Prenom, '')"_s}) +
                       u" as Salairie, p.Mode_Reglement from Personnel_Salaire s join Personnel p on p.Num = s.Num "
                       "where s.Annee = :A and s.Mois = :M order by s.Num"_s);
    // The table's schema does not cover the two columns that the join adds, so they are declared
    // by hand. They are read-only because they have no counterpart in Personnel_Salaire to be
    // written to.
    for (const auto& [nom, taille] : {std::pair{u"Salairie"_s, 202}, std::pair{u"Mode_Reglement"_s, 50}}) {
        tulm::db::FieldDef f;
        f.name = nom;
        f.size = taille;
        f.readOnly = true;
        m_salaires->declareField(f);
    }

    auto* barre = new QHBoxLayout;
    barre->addWidget(new QLabel(u"Paies  "_s));
    Fermer = new QPushButton(u"Fermer"_s);
    Fermer->setObjectName(u"Fermer"_s);
    connect(Fermer, &QPushButton::clicked, this, &QDialog::reject);
    barre->addWidget(Fermer);
    Mois = new QComboBox;
    Mois->setObjectName(u"Mois"_s);
    Mois->setMinimumWidth(120);
    connect(Mois, &QComboBox::currentIndexChanged, this,
            [this] { tulm::widgets::runGuarded([this] { choisirPeriode(); }); });
    barre->addWidget(Mois);
    Mois_Choisi = new QLineEdit;
    Mois_Choisi->setObjectName(u"Mois_Choisi"_s);
    Mois_Choisi->setReadOnly(true);
    Mois_Choisi->setMaximumWidth(60);
    barre->addWidget(Mois_Choisi);
    Imprimer = new QPushButton(u"Imprimer"_s);
    Imprimer->setObjectName(u"Imprimer"_s);
    connect(Imprimer, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { ImprimerClick(); }); });
    barre->addWidget(Imprimer);
    cxButton3 = new QPushButton(u"  Transfert vers "_s);
    cxButton3->setObjectName(u"cxButton3"_s);
    connect(cxButton3, &QPushButton::clicked, this,
            [this] { tulm::widgets::runGuarded([this] { cxButton3Click(); }); });
    barre->addWidget(cxButton3);
    barre->addStretch(1);
    // In a dialog, Enter can click an auto-default button. Turning this off keeps Enter, pressed
    // in the find panel for instance, from closing the dialog or starting a print.
    for (QPushButton* b : {Fermer, Imprimer, cxButton3})
        b->setAutoDefault(false);

    G = new tulm::widgets::DataGrid(m_salaires, this);
    G->setObjectName(u"G"_s);
    G->setColumns(colonnes());
    G->setReadOnly(true);
    G->setFindPanelVisible(true);
    G->setFooter(u"Salairie"_s, tulm::widgets::Summary::Count);
    for (const QString& f : {u"Total"_s, u"Somme_utilisateur"_s, u"Salaire"_s, u"Prime"_s, u"Retre_Heur1"_s,
                             u"Retre_Point1"_s, u"Point1"_s, u"Heur1"_s, u"Retre_Pret"_s, u"Salaire_Virement"_s,
                             u"Acompte"_s})
        G->setFooter(f, tulm::widgets::Summary::Sum);
    // A column's values, offered by its heading's menu, filter the rows.
    QHeaderView* entetes = G->view()->horizontalHeader();
    // Qt emits customContextMenuRequested only under this policy; with the default one menuColonne
    // would not be called.
    entetes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(entetes, &QHeaderView::customContextMenuRequested, this, &TF_Fiche_De_Paie::menuColonne);
    // When the grid drops its row filter, the stored conditions must go with it. Otherwise
    // texteFiltre would still print them, and the next choice in a heading's menu would bring them
    // back.
    connect(G, &tulm::widgets::DataGrid::rowFilterCleared, this, [this] { m_filtres.clear(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(barre);
    layout->addWidget(G, 1);
    resize(1200, 700);
}

TF_Fiche_De_Paie::~TF_Fiche_De_Paie() = default;

Dataset& TF_Fiche_De_Paie::Personnel_Salaire()
{
    return *m_salaires;
}

void TF_Fiche_De_Paie::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Reading the periods again then would throw the user back to the first one.
    if (event->spontaneous())
        return;
    setWindowState(windowState() | Qt::WindowMaximized);
    lirePeriodes();
}

void TF_Fiche_De_Paie::lirePeriodes()
{
    // Grouping gives each period once, however many payslips it has, with the latest first.
    QSqlQuery q = Data1->C1.exec(u"select Annee, Mois from Personnel_Salaire group by Annee, Mois "
                                 "order by Annee desc, Mois desc"_s);
    // Clearing and filling the combo change its current index, and each change would run the
    // payslip query. With the signals blocked, the explicit call at the end loads the chosen
    // period once.
    const QSignalBlocker b(Mois);
    Mois->clear();
    while (q.next())
        Mois->addItem(q.value(0).toString() + u" / "_s + q.value(1).toString(),
                      QVariantList{q.value(0).toInt(), q.value(1).toInt()});
    // The first entry is the most recent period. With no payslips at all the index is -1, and
    // choisirPeriode then leaves the dataset closed and the month empty.
    Mois->setCurrentIndex(Mois->count() > 0 ? 0 : -1);
    choisirPeriode();
}

void TF_Fiche_De_Paie::choisirPeriode()
{
    // The combo's data is the list [year, month], so "2024 / 3" carries [2024, 3]. Without a
    // selection it converts to an empty list, which the size test below catches after the previous
    // period has been cleared away.
    const QVariantList periode = Mois->currentData().toList();
    m_salaires->close();
    Mois_Choisi->clear();
    if (periode.size() != 2)
        return;
    m_salaires->setParam(u"A"_s, periode.at(0));
    m_salaires->setParam(u"M"_s, periode.at(1));
    m_salaires->open();
    Mois_Choisi->setText(periode.at(1).toString());
}

void TF_Fiche_De_Paie::menuColonne(const QPoint& position)
{
    // The logical index is the column's place in the model, which stays the same if the user drags
    // headings around. It is -1 when the click falls beyond the last column.
    const int colonne = G->view()->horizontalHeader()->logicalIndexAt(position);
    if (colonne < 0 || colonne >= G->columns().size() || !m_salaires->isActive())
        return;
    const QString champ = G->columns().at(colonne).field;
    const int i = m_salaires->fieldIndex(champ);
    QStringList valeurs;
    // The values come from every row of the period, including those the current filter hides, so
    // another value can be chosen without lifting the filter first. They are formatted exactly as
    // appliquerFiltre formats them; a different format here would offer values that match no row.
    for (int row = 0; row < m_salaires->recordCount(); ++row) {
        const QString v = tulm::report::formatValue(m_salaires->value(row, i), {});
        if (!valeurs.contains(v))
            valeurs << v;
    }
    // This is a text sort, so "1000" comes before "200".
    valeurs.sort();
    // popup returns at once and the menu outlives this method. Hence the heap allocation, the
    // deletion on close and the lambdas that capture the field and value by copy.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(u"(Tous)"_s, this, [this, champ] { filtrerColonne(champ, {}); });
    for (const QString& v : valeurs)
        menu->addAction(v.isEmpty() ? u"(Vides)"_s : v, this, [this, champ, v] { filtrerColonne(champ, v); });
    menu->popup(G->view()->horizontalHeader()->mapToGlobal(position));
}

void TF_Fiche_De_Paie::filtrerColonne(const QString& champ, const QString& valeur)
{
    // A column holds one condition at most, so its former one is removed before the new one is
    // added. Conditions on different columns add up.
    m_filtres.erase(std::remove_if(m_filtres.begin(), m_filtres.end(),
                                   [&champ](const auto& f) { return f.first.compare(champ, Qt::CaseInsensitive) == 0; }),
                    m_filtres.end());
    // Only a null string lifts the condition, which is what "(Tous)" passes. An empty but non-null
    // string is kept as a condition and selects the rows whose value formats to nothing.
    if (!valeur.isNull())
        m_filtres.push_back({champ, valeur});
    appliquerFiltre();
}

void TF_Fiche_De_Paie::appliquerFiltre()
{
    if (m_filtres.isEmpty()) {
        G->clearRowFilter();
        return;
    }
    QStringList conditions;
    for (const auto& [champ, valeur] : m_filtres)
        conditions << u"[%1] = '%2'"_s.arg(champ, valeur);
    // The joined text only describes the filter; the lambda does the selecting, and a row has to
    // meet every condition. It works on a copy of m_filtres, so a later change to the list has no
    // effect on the grid until this method runs again.
    G->setRowFilter(conditions.join(u" et "_s), [filtres = m_filtres](const tulm::db::RowView& r) {
        for (const auto& [champ, valeur] : filtres)
            if (tulm::report::formatValue(r.value(champ), {}) != valeur)
                return false;
        return true;
    });
}

QString TF_Fiche_De_Paie::texteFiltre() const
{
    QStringList parties;
    for (const auto& [champ, valeur] : m_filtres)
        parties << u"[%1] = '%2'"_s.arg(champ, valeur);
    // The find text narrows the grid separately from m_filtres, so it is added here. A filter on
    // Prime with a search gives, for example, "[Prime] = '0' et Recherche : 'ali'".
    const QString cherche = G->findText().trimmed();
    if (!cherche.isEmpty())
        parties << u"Recherche : '%1'"_s.arg(cherche);
    return parties.join(u" et "_s);
}

ReportTemplate TF_Fiche_De_Paie::modele(const QString& filtre)
{
    ReportTemplate t;
    t.page.orientation = tulm::report::Orientation::Landscape;
    const double largeur = t.page.bodyRectMm().width();

    ReportBand titre = bande(tulm::report::BandKind::ReportTitle, u"Titre"_s, 30);
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
    titre.items.push_back(texte(0, 0, largeur, 8, u"[B_societe.\"societe\"]"_s, 14, true, centre));
    titre.items.push_back(texte(0, 10, largeur, 8,
                                u"Les Fiche de Paie de : [B_Annee_Mois.\"Annee\"]  /  [B_Annee_Mois.\"Mois\"]"_s, 12,
                                true, centre));
    // The filter text holds field names in brackets and whatever the user typed, so it goes
    // through litteral before it enters the template.
    ReportItem f = texte(0, 20, largeur, 8, litteral(filtre), 9, false, centre);
    f.name = u"F"_s;
    titre.items.push_back(f);
    t.bands.push_back(titre);

    ReportBand entete = bande(tulm::report::BandKind::ColumnHeader, u"Entete"_s, 10);
    ReportBand donnees = bande(tulm::report::BandKind::MasterData, u"Donnees"_s, 6);
    donnees.dataset = u"B_Personnel_Salaire_IMP"_s;
    double x = 0;
    for (const ColonneImprimee& c : colonnesImprimees()) {
        // The heading and the value below it take the same x and width, and x then advances by
        // that width. This keeps the two bands aligned when a column is added or resized in
        // colonnesImprimees.
        ReportItem h = texte(x, 0, c.largeur, 10, c.titre, 7, true, centre);
        h.wordWrap = true;
        h.frameSides = tulm::report::FrameAll;
        entete.items.push_back(h);
        const bool montant = !c.format.isEmpty();
        ReportItem v = texte(x, 0, c.largeur, 6,
                             c.champ.isEmpty() ? u"[Line]"_s : u"[B_Personnel_Salaire_IMP.\"%1\"]"_s.arg(c.champ), 8,
                             false, (montant ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        v.format = c.format;
        v.frameSides = tulm::report::FrameAll;
        donnees.items.push_back(v);
        x += c.largeur;
    }
    t.bands.push_back(entete);
    t.bands.push_back(donnees);

    ReportBand somme = bande(tulm::report::BandKind::ReportSummary, u"Somme"_s, 10);
    // Donnees here is the name given to the data band above: SUM adds up Total over the rows that
    // band prints. Renaming the band or the dataset means changing this expression too.
    ReportItem total = texte(0, 2, largeur, 7, u"T O T A L : [SUM(B_Personnel_Salaire_IMP.\"Total\", Donnees)]"_s, 10,
                             true, Qt::AlignRight | Qt::AlignVCenter);
    total.format = FormatTotal;
    somme.items.push_back(total);
    t.bands.push_back(somme);
    return t;
}

void TF_Fiche_De_Paie::ImprimerClick()
{
    const QVariantList periode = Mois->currentData().toList();
    if (periode.size() != 2 || !m_salaires->isActive())
        return;
    // The rows the grid shows, under its filter and find text, in its order.
    QList<tulm::report::ReportField> champs{{u"Salairie"_s, Type::Text}, {u"Mode_Reglement"_s, Type::Text}};
    // Salairie is skipped because it already heads the list as text, and the line number because
    // it has no field. The other printed columns are all numeric.
    for (const ColonneImprimee& c : colonnesImprimees())
        if (!c.champ.isEmpty() && c.champ != u"Salairie"_s)
            champs.push_back({c.champ, Type::Money});
    QList<QVariantList> lignes;
    for (int r = 0; r < G->rowCount(); ++r) {
        // Under a filter or a sort, the grid's row r is not the dataset's row r, so it is
        // translated before the values are read.
        const int row = G->datasetRow(r);
        QVariantList ligne;
        // Values follow the order of champs, since the rows carry no field names of their own.
        for (const auto& c : champs)
            ligne << m_salaires->value(row, m_salaires->fieldIndex(c.name));
        lignes << ligne;
    }
    // The period list already holds year then month, in the order of the two fields declared here,
    // and so serves unchanged as the single row of B_Annee_Mois.
    const Donnees donnees{
        ReportDataset::fromRows(u"B_Annee_Mois"_s, {{u"Annee"_s, Type::Integer}, {u"Mois"_s, Type::Integer}},
                                {periode}),
        ReportDataset::fromRows(u"B_Personnel_Salaire_IMP"_s, champs, lignes)};
    apercuModele(this, modele(texteFiltre()), u"Stat_Paie"_s, {}, donnees);
}

void TF_Fiche_De_Paie::cxButton3Click()
{
    TF_T_EXEL exporter(this);
    exporter.ExportGridToXLSX(u"Stat_Paie"_s, G);
}

void TF_Fiche_De_Paie::done(int result)
{
    // Fermer, Escape and the window's close button all end up here. The payslips are released only
    // after the dialog has closed, and the next show loads them again.
    QDialog::done(result);
    m_salaires->close();
}
