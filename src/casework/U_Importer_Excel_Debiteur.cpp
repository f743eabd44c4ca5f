/*
 * Imports debtors from a workbook in two stages that share the rows kept in the dialog. Loading a
 * file parses and checks it, puts each row with its verdict in the preview model, and keeps the
 * accepted rows with their line numbers and print. Importing then hands those kept rows to
 * ImportDebiteurStore, for the client current at that moment. The print and the line numbers let
 * both stages count the rows an earlier run already stored, so an interrupted import can be
 * resumed. The import button is enabled only while accepted rows are held.
 */
#include "casework/U_Importer_Excel_Debiteur.h"

#include "casework/ImportDebiteurStore.h"
#include "core/U_Data1.h"
#include "widgets/Messages.h"
#include "widgets/Progression.h"

#include <QAbstractTableModel>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace tulm::casework;
using tulm::widgets::Messages;
using tulm::widgets::Progression;

TF_Importer_Excel_Debiteur* F_Importer_Excel_Debiteur = nullptr;

namespace tulm::casework {

// The preview: the workbook rows just read, each with its verdict. Only the
// template columns found in the workbook are shown.
class ApercuImport : public QAbstractTableModel {
public:
    // One row of the preview, whether accepted or refused.
    struct Ligne {
        // The row's line number as the reader gives it, shown in the first column.
        int numero;
        // Indexed by template column, not by the position of the column in the preview.
        LigneExcel textes;
        // "OK", or "ERREUR : " followed by the reason for the refusal.
        QString controle;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the whole content inside a model reset, since the number of columns may change
    // along with the rows. The rows are taken over by move, so the caller's list is spent
    // afterwards.
    void remplir(QList<Ligne> lignes, const ColonnesLues& colonnes, const Presents& presents)
    {
        beginResetModel();
        m_lignes = std::move(lignes);
        m_colonnes.clear();
        m_entetes.clear();
        for (int i = 0; i < NbColonnesImport; ++i) {
            if (!presents[i])
                continue;
            // Remembers which template column each shown column stands for. With only template
            // columns 0 and 3 present, m_colonnes is {0, 3} and the view has four columns: the
            // line number, these two and the verdict.
            m_colonnes << i;
            // The heading joins the column's letter in the user's workbook, which can differ from
            // its letter in the template, with the template's title.
            m_entetes << LettreColonne(colonnes.source[i]) + u' ' + QString::fromUtf16(colonnesImport()[i].titre);
        }
        m_vide = false;
        endResetModel();
    }
    // Drops the rows and the template columns but leaves m_vide as it is. After a first load, a
    // cleared preview therefore keeps the headings "Ligne" and "Contrôle" and does not go back to
    // the invitation to choose a file.
    void vider()
    {
        beginResetModel();
        m_lignes.clear();
        m_colonnes.clear();
        m_entetes.clear();
        endResetModel();
    }
    // Width in pixels for a view column. The first and last columns are tested before the lookup
    // because they have no entry in m_colonnes; the template columns in between get 200 for the
    // three long texts and 120 otherwise.
    int largeur(int colonne) const
    {
        if (colonne == 0)
            return 44;
        if (colonne == columnCount() - 1)
            return 330;
        const QStringView t(colonnesImport()[m_colonnes.value(colonne - 1)].titre);
        return t == u"Adresse" || t == u"Libellé de la créance" || t == u"Observation" ? 200 : 120;
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lignes.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        // Two columns always frame the template ones: the line number first and the verdict last.
        // The count is also 2 before any load, so that the placeholder headings have somewhere to
        // appear.
        return parent.isValid() ? 0 : (m_vide ? 2 : int(m_colonnes.size()) + 2);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const Ligne& l = m_lignes[index.row()];
        if (index.column() == 0)
            return l.numero;
        if (index.column() == columnCount() - 1)
            return l.controle;
        // Goes from view column to template column before reading the text: with m_colonnes {0,
        // 3}, view column 2 gives entry 1, hence textes[3].
        return l.textes[m_colonnes[index.column() - 1]];
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, o, role);
        // Until the first load the second heading serves as a hint to the user.
        if (m_vide)
            return section == 0 ? u"Ligne"_s : u"(choisissez un fichier)"_s;
        if (section == 0)
            return u"Ligne"_s;
        if (section == columnCount() - 1)
            return u"Contrôle"_s;
        return m_entetes.value(section - 1);
    }

private:
    QList<Ligne> m_lignes;
    QList<int> m_colonnes; // template columns shown, in template order
    QStringList m_entetes;
    bool m_vide = true;    // no workbook read yet
};

} // namespace tulm::casework

namespace {

// The label is made without a parent; the layout it is added to gives it one. The default colour
// is an invalid QColor, which leaves the palette untouched.
QLabel* etiquette(const QString& nom, const QString& texte, int points, bool gras, const QColor& couleur = {})
{
    auto* l = new QLabel(texte);
    l->setObjectName(nom);
    l->setWordWrap(true);
    QFont f(u"Arial"_s, points);
    f.setBold(gras);
    l->setFont(f);
    if (couleur.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, couleur);
        l->setPalette(p);
    }
    return l;
}

QPushButton* bouton(const QString& nom, const QString& texte)
{
    auto* b = new QPushButton(texte);
    b->setObjectName(nom);
    b->setFixedHeight(34);
    QFont f(u"Arial"_s, 10);
    f.setBold(true);
    b->setFont(f);
    return b;
}

// The current client's number, invalid when the debtor file shows none.
QVariant clientAffiche()
{
    // The order matters: Data1 is tested before its dataset is touched, and an inactive or empty
    // dataset has no current record to read a number from.
    if (!Data1 || !Data1->Client.isActive() || Data1->Client.isEmpty())
        return {};
    return Data1->Client.value(u"Num_Client"_s);
}

QString texteClient()
{
    if (!clientAffiche().isValid())
        return {};
    // The company name comes first, and the person's name serves only when it is empty. Trimming
    // removes the joining space when Nom or Prenom is missing.
    QString nom = Data1->Client.value(u"Societe"_s).toString();
    if (nom.isEmpty())
        nom = QString(Data1->Client.value(u"Nom"_s).toString() + u' ' + Data1->Client.value(u"Prenom"_s).toString()).trimmed();
    return u"Client : "_s + nom + u"   (les débiteurs importés lui seront rattachés)"_s;
}

} // namespace

// Builds the window from top to bottom: heading and instructions, table of the template's columns,
// status line, preview, messages and buttons. No file is read here; the two models start empty and
// are filled by ChargerFichier.
TF_Importer_Excel_Debiteur::TF_Importer_Excel_Debiteur(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"TF_Importer_Excel_Debiteur"_s);
    setWindowTitle(u"Importer des débiteurs depuis Excel"_s);
    setFont(QFont(u"Arial"_s, 10));
    resize(1180, 920);
    // The position is worked out after resize, since rect() must already have the final size.
    // Without a primary screen the window system places the window.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    PanHaut = new QWidget;
    PanHaut->setObjectName(u"PanHaut"_s);
    // A plain QWidget paints its palette's Window colour only with this set; the white set below
    // would not show otherwise.
    PanHaut->setAutoFillBackground(true);
    QPalette blanc = PanHaut->palette();
    blanc.setColor(QPalette::Window, Qt::white);
    PanHaut->setPalette(blanc);
    PanHaut->setFixedHeight(204);
    LblTitre = etiquette(u"LblTitre"_s, u"Importer des débiteurs depuis un fichier Excel"_s, 15, true, QColor(0, 0, 139));
    LblClient = etiquette(u"LblClient"_s, texteClient(), 11, true, QColor(0, 128, 0));
    LblEtapes = etiquette(
        u"LblEtapes"_s,
        u"1) Cliquez « Créer le modèle Excel » : il contient toutes les colonnes possibles d'un débiteur. Gardez celles "
        "dont vous avez besoin (une ligne par débiteur).\r\nVotre propre fichier Excel marche aussi : les colonnes sont "
        "reconnues par leur TITRE (1re ligne), dans n'importe quel ordre ; une colonne inconnue est ignorée.\r\n2) "
        "Cliquez « Choisir mon fichier Excel » : les colonnes reconnues et chaque ligne sont contrôlées.\r\n3) Cliquez "
        "« Importer » : les lignes correctes sont ajoutées aux débiteurs du client affiché ; les lignes en erreur sont "
        "ignorées et listées.\r\nLa 1re ligne contient les titres : elle n'est pas importée. * Nom ou Société : l'un "
        "des deux au moins. Montant de la créance : obligatoire."_s,
        10, false);
    auto* haut = new QVBoxLayout(PanHaut);
    haut->addWidget(LblTitre);
    haut->addWidget(LblClient);
    haut->addWidget(LblEtapes);

    GrilleColonnes = new QTableWidget(NbColonnesImport, 5);
    GrilleColonnes->setObjectName(u"GrilleColonnes"_s);
    GrilleColonnes->setHorizontalHeaderLabels({u"Colonne (modèle)"_s, u"Titre"_s, u"Obligatoire"_s,
                                               u"Ce qu'il faut mettre"_s, u"Exemple (ligne 1 du modèle)"_s});
    GrilleColonnes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrilleColonnes->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrilleColonnes->verticalHeader()->hide();
    // One row per template column, in template order, taken from the same colonnesImport() table
    // that names the preview's columns, so the help and the preview use the same titles.
    for (int i = 0; i < NbColonnesImport; ++i) {
        const ColonneImport& c = colonnesImport()[i];
        const QStringList textes{LettreColonne(i), QString::fromUtf16(c.titre), QString::fromUtf16(c.obligatoire),
                                 QString::fromUtf16(c.aide), QString::fromUtf16(c.exemple1)};
        for (int k = 0; k < 5; ++k)
            GrilleColonnes->setItem(i, k, new QTableWidgetItem(textes[k]));
    }

    LblEtat = new QLabel(u"Aucun fichier choisi."_s);
    LblEtat->setObjectName(u"LblEtat"_s);

    m_apercu = new ApercuImport(this);
    GrilleApercu = new QTableView;
    GrilleApercu->setObjectName(u"GrilleApercu"_s);
    GrilleApercu->setModel(m_apercu);
    GrilleApercu->verticalHeader()->hide();
    GrilleApercu->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    // A message per row: a model, so that 100 000 of them stay quick.
    m_messages = new QStringListModel(this);
    Memo = new QListView;
    Memo->setObjectName(u"Memo"_s);
    Memo->setModel(m_messages);
    Memo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view measure a single item instead of each one, which keeps a very long list of
    // messages fast.
    Memo->setUniformItemSizes(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setFixedHeight(110);

    PanBas = new QWidget;
    PanBas->setObjectName(u"PanBas"_s);
    PanBas->setFixedHeight(52);
    BtnModele = bouton(u"BtnModele"_s, u"1) Créer le modèle Excel"_s);
    BtnFichier = bouton(u"BtnFichier"_s, u"2) Choisir mon fichier Excel"_s);
    EdDepart = new QLineEdit(u"2"_s);
    EdDepart->setObjectName(u"EdDepart"_s);
    EdDepart->setAlignment(Qt::AlignCenter);
    EdDepart->setFixedWidth(50);
    BtnImporter = bouton(u"BtnImporter"_s, u"3) Importer"_s);
    // Stays off until a load has left at least one accepted row.
    BtnImporter->setEnabled(false);
    BtnFermer = bouton(u"BtnFermer"_s, u"Fermer"_s);
    auto* bas = new QHBoxLayout(PanBas);
    bas->addWidget(BtnModele);
    bas->addWidget(BtnFichier);
    bas->addWidget(new QLabel(u"Ligne de départ :"_s));
    bas->addWidget(EdDepart);
    bas->addStretch();
    bas->addWidget(BtnImporter);
    bas->addWidget(BtnFermer);

    auto* page = new QVBoxLayout(this);
    page->addWidget(PanHaut);
    page->addWidget(GrilleColonnes, 1);
    page->addWidget(LblEtat);
    page->addWidget(GrilleApercu, 2);
    page->addWidget(Memo);
    page->addWidget(PanBas);

    connect(BtnModele, &QPushButton::clicked, this, &TF_Importer_Excel_Debiteur::BtnModeleClick);
    connect(BtnFichier, &QPushButton::clicked, this, &TF_Importer_Excel_Debiteur::BtnFichierClick);
    connect(BtnImporter, &QPushButton::clicked, this, &TF_Importer_Excel_Debiteur::BtnImporterClick);
    connect(BtnFermer, &QPushButton::clicked, this, &QDialog::reject);
}

TF_Importer_Excel_Debiteur::~TF_Importer_Excel_Debiteur() = default;

void TF_Importer_Excel_Debiteur::BtnModeleClick()
{
    const QString fichier = Messages::instance().chooseSaveFile(u"Enregistrer le modèle Excel"_s,
                                                                u"Modele_import_debiteurs.xlsx"_s,
                                                                u"Classeur Excel (*.xlsx)"_s);
    if (fichier.isEmpty())
        return;
    // The extension is added only when the name has none: "modele" becomes "modele.xlsx", while a
    // name typed with another extension is kept as it is.
    const QString chemin = QFileInfo(fichier).suffix().isEmpty() ? fichier + u".xlsx"_s : fichier;
    EcrireModeleImport(chemin);
    Messages::information(ModeleEnregistre(chemin));
}

void TF_Importer_Excel_Debiteur::BtnFichierClick()
{
    const QString fichier = Messages::instance().chooseOpenFile(u"Choisir le fichier Excel des débiteurs"_s, QString(),
                                                                u"Fichiers Excel (*.xlsx *.xls)"_s);
    if (fichier.isEmpty())
        return;
    try {
        ChargerFichier(fichier);
    } catch (const std::exception& e) {
        // The exception may come late, for example from the database query that counts rows
        // already imported, when m_lignes is already filled. Clearing everything again keeps a
        // half-finished load from being imported.
        viderLecture();
        BtnImporter->setEnabled(false);
        LblEtat->setText(u"Fichier illisible."_s);
        m_messages->setStringList({u"Impossible de lire ce fichier : "_s + QString::fromUtf8(e.what()),
                                   u"Vérifiez qu'il s'agit d'un classeur Excel (.xlsx ou .xls) non protégé et fermé "
                                   "dans Excel."_s});
    }
}

// Resets all that belongs to one reading at once: m_lignes and m_numeros run in parallel, and the
// print and the column flags describe those same rows. The status line and the import button are
// left to the caller.
void TF_Importer_Excel_Debiteur::viderLecture()
{
    m_lignes.clear();
    m_numeros.clear();
    m_empreinte.clear();
    m_presents.fill(false);
    m_apercu->vider();
    m_messages->setStringList({});
}

namespace {

// How many of `numeros` an earlier import of the same rows stored.
int dejaImportees(const QList<int>& numeros, const QString& empreinte)
{
    const QVariant client = clientAffiche();
    // Without a client or without rows there is nothing to look up, so the database is not
    // queried.
    if (!client.isValid() || numeros.isEmpty())
        return 0;
    const QSet<int> stockees = ImportDebiteurStore::lignesImportees(Data1->C1, client, empreinte);
    int n = 0;
    for (const int numero : numeros)
        n += stockees.contains(numero);
    return n;
}

} // namespace

void TF_Importer_Excel_Debiteur::ChargerFichier(const QString& fichier)
{
    // The former reading goes first, so that a cancelled or failed load cannot leave the rows of
    // the previous file ready for import.
    viderLecture();
    BtnImporter->setEnabled(false);
    const int depart = Depart(EdDepart->text());
    LectureImport lecture;
    {
        // The inner block ends the progress display before the preview is filled.
        Progression progression(u"Lecture du fichier..."_s, Progression::Mesure::Part, this);
        try {
            lecture = LireClasseurImport(fichier, depart, [&](qint64 fait, qint64 total) {
                return progression.avancer(fait, total);
            });
        } catch (const tulm::sheet::ReadCancelled&) {
            // The members are filled only after the read has succeeded, so at this point they are
            // still empty and the button is still disabled.
            LblEtat->setText(u"Lecture du fichier annulée : aucune ligne n'est chargée."_s);
            return;
        }
    }
    m_presents = lecture.presents;
    m_empreinte = lecture.empreinte;
    QList<ApercuImport::Ligne> lignes;
    lignes.reserve(lecture.lignes.size());
    m_lignes.reserve(lecture.correctes);
    m_numeros.reserve(lecture.correctes);
    for (LectureImport::Ligne& l : lecture.lignes) {
        // Accepted rows are copied here before the texts are moved into the preview below; the
        // other way round, m_lignes would receive emptied rows. Refused rows go to the preview
        // only, so m_numeros[i] remains the line number of m_lignes[i].
        if (l.erreur.isEmpty()) {
            m_lignes << l.textes;
            m_numeros << l.numero;
        }
        lignes << ApercuImport::Ligne{l.numero, std::move(l.textes),
                                      l.erreur.isEmpty() ? u"OK"_s : u"ERREUR : "_s + l.erreur};
    }
    m_apercu->remplir(std::move(lignes), lecture.colonnes, m_presents);
    // Done after remplir because the number and the meaning of the columns depend on the workbook
    // just read.
    for (int c = 0; c < m_apercu->columnCount(); ++c)
        GrilleApercu->setColumnWidth(c, m_apercu->largeur(c));
    // How far an earlier import of the same rows got.
    if (const QString deja = DejaImportees(dejaImportees(m_numeros, m_empreinte), int(m_numeros.size()));
        !deja.isEmpty())
        lecture.messages << deja;
    m_messages->setStringList(lecture.messages);
    LblEtat->setText(EtatApresControle(QFileInfo(fichier).fileName(), lecture.correctes, lecture.erreurs));
    // A file whose rows are all refused still shows its preview and messages, but cannot be
    // imported.
    BtnImporter->setEnabled(!m_lignes.isEmpty());
}

void TF_Importer_Excel_Debiteur::BtnImporterClick()
{
    if (m_lignes.isEmpty())
        return;
    // Counted afresh rather than kept from the load, since a run stopped part way may have stored
    // rows in between.
    const int deja = dejaImportees(m_numeros, m_empreinte);
    if (deja >= m_lignes.size()) {
        Messages::information(RienAImporter(int(m_lignes.size())));
        return;
    }
    // The question gives only the rows still to store: of 10 accepted rows with 4 already stored,
    // it announces 6.
    if (!Messages::question(QuestionImport(int(m_lignes.size()) - deja)))
        return;
    ImportDebiteurStore::Resultat resultat;
    QStringList echecs;
    // Adds the failures after the messages of the load. It is called on both ways out, so failures
    // met before an exception are still listed.
    const auto noter = [&] { m_messages->setStringList(m_messages->stringList() + echecs); };
    try {
        Progression progression(u"Importation..."_s, Progression::Mesure::Nombre, this);
        // The client is read again here, so the rows go to the one current at the click.
        ImportDebiteurStore store(*Data1, clientAffiche());
        resultat = store.importerTout(
            m_lignes, m_numeros, m_presents, m_empreinte,
            [&](int numero, const QString& erreur) { echecs << EchecLigneImport(numero, erreur); },
            [&](int fait, int total) { return progression.avancer(fait, total); });
        // The debtor list once, for every row imported.
        Data1->Debiteur.close();
        Data1->Debiteur.open();
    } catch (...) {
        noter();
        // The exception goes on to the caller. The rows held and the button are not changed, so
        // the import can be started again.
        throw;
    }
    noter();
    // Stopped part way, the rows stay ready: run again, it stores the others.
    const int restantes =
        resultat.interrompu ? int(m_lignes.size()) - resultat.importes - resultat.deja - resultat.echecs : 0;
    // After a complete run the rows are dropped, failed ones included; trying those again means
    // loading the file again.
    if (!resultat.interrompu) {
        m_lignes.clear();
        m_numeros.clear();
    }
    BtnImporter->setEnabled(!m_lignes.isEmpty());
    const Bilan bilan = BilanImport(resultat.importes, resultat.echecs, resultat.deja, restantes);
    LblEtat->setText(bilan.etat);
    Messages::information(bilan.message);
}
