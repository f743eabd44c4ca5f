/*
 * Sets up a statistics window on debtor payments, combining a query from StatStore with the
 * columns and totals listed here, on top of the common FenetreStat window.
 */
#include "backoffice/U_Stat_Paiement_Debiteur.h"

#include "backoffice/StatStore.h"
#include "widgets/DataGrid.h"

using namespace Qt::StringLiterals;

TF_Stat_Paiement_Debiteur* F_Stat_Paiement_Debiteur = nullptr;

TF_Stat_Paiement_Debiteur::TF_Stat_Paiement_Debiteur(QWidget* owner)
    : FenetreStat(owner, u"F_Stat_Paiement_Debiteur"_s, u"Stat_Paiement_Debiteur"_s, true)
{
    tulm::backoffice::StatStore::paiements(Q);
    // Only Montant and Somme_utilisateur are amounts to total. Several heads differ from their
    // fields (Procedure0 shows as "Procedure", Paiement_utilisateur as "P"), so code that looks up
    // a column needs the field name, not the head.
    colonnes({{u"Procedure0"_s, u"Procedure"_s},
              {u"Date_paiement"_s, u"Date paiement"_s},
              {u"Code_Client"_s, u"Num Client"_s},
              {u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
              {u"Vers"_s, u"Vers"_s},
              {u"Mode_reglement"_s, u"Mode reglement"_s},
              {u"regler"_s, u"Regler"_s},
              {u"Paiement_utilisateur"_s, u"P"_s},
              {u"Date_Paiement_utilisateur"_s, u"Date Paiement utilisateur"_s},
              {u"utilisateur_regler"_s, u"utilisateur Regler"_s},
              {u"Somme_utilisateur"_s, u"Somme utilisateur"_s},
              {u"Montant"_s, u"Montant"_s},
              {u"utilisateur_Debiteur"_s, u"utilisateur Debiteur"_s},
              {u"utilisateur_Creation"_s, u"utilisateur Creation"_s}},
             {u"Montant"_s, u"Somme_utilisateur"_s});
}
