/*
 * Shows the debtor files held in the shared dataset Data1->Debiteur_rech, in one of two modes kept
 * in m_tous: the logged-in user's files or every file. charger() starts in the user's mode and
 * fills the totals; Affiche_tousClick() and Chercher() read the rows again through ouvrirLignes(),
 * which follows the current mode. The search by days filters the grid's rows and leaves the query
 * alone. Because the dataset belongs to the data module, the window has to put its text and link
 * back when it goes away.
 */
#include "casework/U_Liste_Debiteur.h"

#include "casework/ListesStore.h"
#include "core/U_Data1.h"
#include "db/DatasetModel.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::GridColumn;
namespace Store = tulm::casework::ListesStore;

TF_Liste_Debiteur* F_Liste_Debiteur = nullptr;

namespace {

QLineEdit* champTotal(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEnabled(false);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// A missing sum gives an empty field rather than a zero, so "no figure" and "nothing collected"
// stay distinct.
QString montant(const std::optional<Money>& m)
{
    return m ? tulm::db::DatasetModel::displayText(QVariant::fromValue(*m)) : QString();
}

} // namespace

TF_Liste_Debiteur::TF_Liste_Debiteur(QWidget* owner)
    : FenetreListe(owner, u"F_Liste_Debiteur"_s, u"Liste des Debiteurs"_s)
{
    creerGrille(Data1->Debiteur_rech);
    Total_Creances = champTotal(this, u"Total_Creances"_s);
    Total_Encaisse = champTotal(this, u"Total_Encaisse"_s);
    Total_Reste = champTotal(this, u"Total_Reste"_s);
    Taux_Dudaredudido = champTotal(this, u"Taux_Dudaredudido"_s);
    auto* totaux = new QFormLayout;
    totaux->addRow(u"Total_Creances"_s, Total_Creances);
    totaux->addRow(u"Total_Encaisse"_s, Total_Encaisse);
    totaux->addRow(u"Total_Reste"_s, Total_Reste);
    totaux->addRow(QString(), Taux_Dudaredudido);
    barreHaut()->addLayout(totaux);
    barreHaut()->addStretch(1);
    R = new QLineEdit(this);
    R->setObjectName(u"R"_s);
    Recherche_Jour = new QPushButton(u"Recherche par Jour de Retard"_s, this);
    Recherche_Jour->setObjectName(u"Recherche_Jour"_s);
    // In a QDialog an auto-default button also answers Enter. As R's returnPressed is connected to
    // this button below, leaving it on could run the search twice for one key press.
    Recherche_Jour->setAutoDefault(false);
    connect(Recherche_Jour, &QPushButton::clicked, this,
            [this] { tulm::widgets::runGuarded([this] { RechercheJourClick(); }); });
    connect(R, &QLineEdit::returnPressed, Recherche_Jour, &QPushButton::click);
    barreHaut()->addWidget(R);
    barreHaut()->addWidget(Recherche_Jour);

    grille()->setColumns({{u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
                          {u"Societe"_s, {}},
                          {u"Nom"_s, {}},
                          {u"Prenom"_s, {}},
                          {u"n_compte_ccp"_s, u"N° CCP"_s},
                          {u"tel1"_s, u"Tel_1"_s},
                          {u"mobile"_s, {}},
                          {u"Wilaya"_s, {}},
                          {u"utilisateur"_s, {}},
                          {u"Annexe"_s, {}},
                          {u"Jour_Modification"_s, {}},
                          {u"Cloture"_s, {}}});
    grille()->setFooter(u"Num_Code_Debiteur"_s, tulm::widgets::Summary::Count);
    grille()->setRowStyle([](const tulm::db::RowView& row) {
        tulm::widgets::RowStyle style;
        // The closed test comes first: a closed file of the logged-in user is painted red and not
        // bold.
        if (row.value(u"Cloture"_s).toBool())
            style.background = QColor(255, 223, 223);
        else if (row.value(u"utilisateur"_s).toString() == Data1->currentUser()) {
            style.background = QColor(255, 255, 191);
            style.bold = true;
        } else
            style.background = Qt::white;
        return style;
    });

    commande(u"Chercher"_s, u"Chercher"_s, [this] { Chercher(); });
    commande(u"Affiche_tous"_s, u"Afficher tous"_s, [this] { Affiche_tousClick(); });
    commande(u"Quitter"_s, u"Fermer"_s, [this] { reject(); });
}

TF_Liste_Debiteur::~TF_Liste_Debiteur()
{
    // Covers a window destroyed without passing through done(). After a normal close the restore
    // runs twice, so it has to stay harmless when repeated. The test on Data1 is for a data module
    // already gone.
    if (Data1)
        Data1->restaurerDebiteur_rech();
}

void TF_Liste_Debiteur::charger()
{
    tulm::casework::avecChargement([this] {
        // Set before ouvrirLignes(), which reads it: a new load leaves the "Afficher tous" mode.
        m_tous = false;
        ouvrirLignes();
        afficherTotaux();
    });
}

void TF_Liste_Debiteur::done(int result)
{
    // accept() and reject() both end in done(), so the "Quitter" command restores the dataset by
    // this path as well.
    Data1->restaurerDebiteur_rech();
    FenetreListe::done(result);
}

// The rows of the current mode: the user's files through the data module's
// own text and link, or every file.
void TF_Liste_Debiteur::ouvrirLignes()
{
    Dataset& rows = lignes();
    if (m_tous) {
        // The dataset is closed before its link and text change, and the master link is removed so
        // that the rows of the full query are not tied to the user.
        rows.close();
        rows.setMaster(nullptr, {});
        rows.setSql(Store::sqlListeDebiteurs(true));
    } else {
        Data1->restaurerDebiteur_rech();
    }
    rows.open();
}

void TF_Liste_Debiteur::afficherTotaux()
{
    // The totals are computed for the logged-in user whatever the mode, and from charger() alone:
    // listing every file leaves them as they are.
    const Store::TotauxCreances t = Store::totauxCreances(Data1->C1, Data1->currentUser());
    Total_Creances->setText(montant(t.creances));
    Total_Encaisse->setText(montant(t.encaisse));
    Total_Reste->setText(montant(t.reste));
    // The rate may be absent, in which case its field is emptied.
    const std::optional<Money> taux = Store::tauxRecouvrement(t);
    Taux_Dudaredudido->setText(taux ? Store::formatTaux(*taux) : QString());
}

void TF_Liste_Debiteur::Affiche_tousClick()
{
    m_tous = true;
    tulm::casework::avecChargement([this] { ouvrirLignes(); });
}

// Turns the text of R into a row filter. The match is exact, not a threshold: with 30 days, a row
// whose Jour_Modification is 30 stays while 29 and 31 are hidden. Aucun removes the filter and
// Rien hides every row.
void TF_Liste_Debiteur::RechercheJourClick()
{
    const Store::FiltreJours f = Store::filtreJours(R->text());
    const QString description = u"Jour_Modification = "_s + R->text().trimmed();
    switch (f.genre) {
    case Store::FiltreJours::Aucun:
        grille()->clearRowFilter();
        break;
    case Store::FiltreJours::Jours:
        grille()->setRowFilter(description, [n = f.jours](const tulm::db::RowView& row) {
            const QVariant v = row.value(u"Jour_Modification"_s);
            // A null converts to 0 with toInt(), so without the null test a search for 0 days
            // would also list the files that have no value.
            return v.isValid() && !v.isNull() && v.toInt() == n;
        });
        break;
    case Store::FiltreJours::Rien:
        grille()->setRowFilter(description, [](const tulm::db::RowView&) { return false; });
        break;
    }
}

void TF_Liste_Debiteur::Chercher()
{
    Dataset& rows = lignes();
    if (!rows.isActive() || rows.isEmpty() || !grille()->hasCurrentRow())
        return;
    // Both keys are copied out of the current row because the callback given below closes the
    // dataset, after which the row can no longer be read.
    const QVariant numClient = rows.value(u"Num_Client"_s);
    const QString code = rows.value(u"Num_Code_Debiteur"_s).toString();
    // The file may change the list's rows: they are read again afterwards.
    if (!tulm::casework::ouvrirDossierDebiteur(this, numClient, code, nullptr, [&rows] { rows.close(); }))
        return;
    // m_tous has not changed, so the rows come back in the same mode; the saved code then finds
    // the row again. When the file was not opened, the early return above leaves the list as it
    // was.
    tulm::casework::avecChargement([this, &rows, &code] {
        ouvrirLignes();
        rows.locate(u"Num_Code_Debiteur"_s, code);
    });
}
