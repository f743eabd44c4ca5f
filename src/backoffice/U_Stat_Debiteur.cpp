/*
 * Sets up a statistics window on debtor files, with the query taken from StatStore and the columns
 * and totals listed here, on top of the common FenetreStat window.
 */
#include "backoffice/U_Stat_Debiteur.h"

#include "backoffice/StatStore.h"
#include "widgets/DataGrid.h"

using namespace Qt::StringLiterals;

TF_Stat_Debiteur* F_Stat_Debiteur = nullptr;

TF_Stat_Debiteur::TF_Stat_Debiteur(QWidget* owner) : FenetreStat(owner, u"F_Stat_Debiteur"_s, u"Stat_Debiteur"_s, false)
{
    tulm::backoffice::StatStore::debiteurs(Q);
    // Echence1 is totalled like the payments: it holds an amount in instalments, not a due date,
    // despite its column head. Fields are matched by name, so one renamed in the query must be
    // renamed in both lists.
    colonnes({{u"Annexe"_s, u"Annexe"_s},
              {u"utilisateur"_s, u"utilisateur"_s},
              {u"Num_Code_Client"_s, u"Code Client"_s},
              {u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
              {u"Societe"_s, u"Societe"_s},
              {u"Nature_Creance"_s, u"Nature_Creance"_s},
              {u"Nom"_s, u"Nom"_s},
              {u"Prenom"_s, u"Prenom"_s},
              {u"Cloture"_s, u"Cloture"_s},
              {u"Cloture_Date"_s, u"Cloture Date"_s},
              {u"Montant_Creance"_s, u"Montant Creance"_s},
              {u"Creances_Total"_s, u"Creances_Total"_s},
              {u"Paiement1"_s, u"Paiement"_s},
              {u"Echence1"_s, u"échéance"_s},
              {u"Rest_Creance"_s, u"Rest_Creance"_s}},
             {u"Montant_Creance"_s, u"Creances_Total"_s, u"Paiement1"_s, u"Echence1"_s, u"Rest_Creance"_s});
}
