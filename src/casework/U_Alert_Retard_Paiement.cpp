/*
 * Lists debtor files that are late in payment and opens the chosen one. The constructor describes
 * the fields and the grid, and charger() sets the SQL and its parameters without opening the
 * dataset. Ouvrire_La_ListeClick() reads the rows, and Chercher() hands the current one to the
 * debtor window, then opens the list again on it.
 */
#include "casework/U_Alert_Retard_Paiement.h"

#include "casework/ListesStore.h"
#include "core/U_Data1.h"
#include "core/schema/AppSchema.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"

using namespace Qt::StringLiterals;
namespace Store = tulm::casework::ListesStore;

TF_Alert_Retard_Paiement* F_Alert_Retard_Paiement = nullptr;

TF_Alert_Retard_Paiement::TF_Alert_Retard_Paiement(QWidget* owner)
    : FenetreListe(owner, u"F_Alert_Retard_Paiement"_s, u"Retard de Paiement"_s),
      Debiteur_rech(Data1->C1, u"Debiteur_rech"_s, this)
{
    Debiteur_rech.setTable(tulm::core::appSchema().table(u"Debiteur"_s));
    // Described as a text field first, then turned into a Date so that the last payment is handled
    // as a date.
    tulm::db::FieldDef derniere = tulm::casework::texteLu(u"Der_Date"_s, 0);
    derniere.type = tulm::db::Type::Date;
    derniere.label = u"Der Date Paiement"_s;
    Debiteur_rech.declareField(derniere);
    Debiteur_rech.declareField(tulm::casework::texteLu(u"Annexe"_s, 150));
    creerGrille(Debiteur_rech);
    grille()->setColumns({{u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
                          {u"Societe"_s, {}},
                          {u"Nom"_s, {}},
                          {u"Prenom"_s, {}},
                          {u"utilisateur"_s, {}},
                          {u"Annexe"_s, {}},
                          {u"Der_Date"_s, u"Der Date Paiement"_s}});
    commande(u"Ouvrire_La_Liste"_s, u"Ouvrire La Liste"_s, [this] { Ouvrire_La_ListeClick(); });
    commande(u"Chercher"_s, u"Chercher"_s, [this] { Chercher(); });
    commande(u"Fermer"_s, u"Fermer"_s, [this] { reject(); });
}

TF_Alert_Retard_Paiement::~TF_Alert_Retard_Paiement() = default;

void TF_Alert_Retard_Paiement::charger()
{
    const QString user = Data1->currentUser();
    const bool tous = Store::estAdmin(user);
    Debiteur_rech.setSql(Store::sqlAlerte(tous));
    // The parameter is set only when the list is limited to one agent.
    if (!tous)
        Debiteur_rech.setParam(u"utilisateur"_s, user);
    Debiteur_rech.setParam(u"faux"_s, false);
    // Set here and not on opening: a refresh reuses this date until charger() runs again.
    Debiteur_rech.setParam(u"D1"_s, Data1->GetDateServer());
}

void TF_Alert_Retard_Paiement::Ouvrire_La_ListeClick()
{
    tulm::casework::avecChargement([this] {
        if (Debiteur_rech.isActive())
            Debiteur_rech.refresh();
        else
            Debiteur_rech.open();
    });
}

void TF_Alert_Retard_Paiement::Chercher()
{
    tulm::db::Dataset& rows = Debiteur_rech;
    if (!rows.isActive() || rows.isEmpty() || !grille()->hasCurrentRow())
        return;
    // Copied now, because the row is gone once the callback below has closed the dataset.
    const QString code = rows.value(u"Num_Code_Debiteur"_s).toString();
    // A false result ends here, without the list being opened again.
    if (!tulm::casework::ouvrirDossierDebiteur(this, rows.value(u"Num_Client"_s), code, nullptr,
                                               [&rows] { rows.close(); }))
        return;
    tulm::casework::avecChargement([&rows, &code] {
        rows.open();
        // A file that has left the list in the meantime is simply not found.
        rows.locate(u"Num_Code_Debiteur"_s, code);
    });
}
