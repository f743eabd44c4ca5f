/*
 * Sets up a statistics window on contracts: the constructor has StatStore define the query, then
 * pairs the query's fields with column heads and names the amounts to total, while the rest of the
 * behaviour comes from FenetreStat.
 */
#include "backoffice/U_Stat_Contract.h"

#include "backoffice/StatStore.h"
#include "widgets/DataGrid.h"

using namespace Qt::StringLiterals;

TF_Stat_Contract* F_Stat_Contract = nullptr;

// The last argument is true here, as in the other statistics windows whose rows lie between two
// days; the debtor window passes false.
TF_Stat_Contract::TF_Stat_Contract(QWidget* owner) : FenetreStat(owner, u"F_Stat_Contract"_s, u"Stat_Contract"_s, true)
{
    tulm::backoffice::StatStore::contrats(Q);
    // The first list pairs a query field with its column head, the second names the fields to
    // total, and each of those is also a column. The rates (Taux_HONORAIRES and the two Taxe_Tva
    // fields) stay out of the totals, since adding 10 % and 20 % gives no meaningful rate.
    colonnes({{u"Annexe"_s, u"Annexe"_s},
              {u"utilisateur"_s, u"utilisateur"_s},
              {u"Etat"_s, u"Etat"_s},
              {u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
              {u"Societe"_s, u"Societe"_s},
              {u"Nature_Creance"_s, u"Nature_Creance"_s},
              {u"Nom"_s, u"Nom"_s},
              {u"Prenom"_s, u"Prenom"_s},
              {u"adresse"_s, u"adresse"_s},
              {u"Date_Contrat"_s, u"Date_Contrat"_s},
              {u"Montant_Creance"_s, u"Creance"_s},
              {u"Cloture_Date"_s, u"Cloture_Date"_s},
              {u"Cloture"_s, u"Cloture"_s},
              {u"Frais_Depot_Dossier_HT"_s, u"Frais Depot Dossier HT"_s},
              {u"Frais_Depot_Dossier_Taxe_Tva"_s, u"Frais Depot Dossier Taxe Tva"_s},
              {u"Frais_Depot_Dossier_TVA"_s, u"Frais Depot_Dossier TVA"_s},
              {u"Frais_Depot_Dossier_TTC"_s, u"Frais Depot Dossier TTC"_s},
              {u"Taux_HONORAIRES"_s, u"Taux HONORAIRES"_s},
              {u"HONORAIRES_HT"_s, u"HONORAIRES HT"_s},
              {u"HONORAIRES_Taxe_Tva"_s, u"HONORAIRES Taxe Tva"_s},
              {u"HONORAIRES_TVA"_s, u"HONORAIRES TVA"_s},
              {u"HONORAIRES_TTC"_s, u"HONORAIRES TTC"_s},
              {u"Penalite"_s, u"Penalite"_s},
              {u"Creances_Total"_s, u"Creances Total"_s},
              {u"Regler"_s, u"Regler"_s},
              {u"utilisateur_Regler"_s, u"utilisateur_Regler"_s}},
             {u"Montant_Creance"_s, u"Frais_Depot_Dossier_HT"_s, u"Frais_Depot_Dossier_TVA"_s,
              u"Frais_Depot_Dossier_TTC"_s, u"HONORAIRES_HT"_s, u"HONORAIRES_TVA"_s, u"HONORAIRES_TTC"_s,
              u"Penalite"_s, u"Creances_Total"_s});
}
