/*
 * Lists cheques by due date over a period the user enters, with a count and a sum in the footer.
 * The constructor prepares the query and the columns; FiltrerClick() opens it for the period, and
 * PointageClick() passes the current row's keys on to open that cheque.
 */
#include "casework/U_Liste_P_Banque.h"

#include "casework/ListesBanqueStore.h"
#include "casework/PassationBanque.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"


using namespace Qt::StringLiterals;
using tulm::widgets::Summary;

TF_Liste_P_Banque* F_Liste_P_Banque = nullptr;

TF_Liste_P_Banque::TF_Liste_P_Banque(QWidget* owner) : FenetreListeBanque(owner, u"F_Liste_P_Banque"_s)
{
    commande(u"Pointage"_s, u"Pointage"_s, [this] { PointageClick(); });
    commande(u"Transfert_vers"_s, u"  Transfert vers "_s, [this] { exporter(u"Liste_1"_s); });
    periode([this] { FiltrerClick(); });
    // Both ends of the period start on 1 January 3000, so the user has to enter real dates before
    // filtering.
    D1->setDate(QDate(3000, 1, 1));
    D2->setDate(QDate(3000, 1, 1));
    surDoubleClic([this] { PointageClick(); });
    grid()->setColumns({{u"Banque"_s, u"Etabissement Payeur"_s},
                        {u"Wilaya"_s, u"Lieu De Paiement"_s},
                        {u"Nom"_s, u"Nom Du Tireur"_s},
                        {u"N_Cheque"_s, u"N° Cheque"_s},
                        {u"Somme"_s, u"Montant"_s},
                        {u"date_ech"_s, u"Date Ech"_s},
                        {u"regler"_s, u"Regler"_s}});
    grid()->setFooter(u"Banque"_s, Summary::Count);
    grid()->setFooter(u"Somme"_s, Summary::Sum);
    tulm::casework::ListesBanqueStore::chequesParEcheance(Q);
}

void TF_Liste_P_Banque::FiltrerClick()
{
    // ouvrirPeriode() reports a refused period by returning false, which is turned into a message
    // here.
    if (!ouvrirPeriode())
        tulm::widgets::Messages::critical(u"Erreur de date"_s);
}

void TF_Liste_P_Banque::PointageClick()
{
    // Before the first filtering the query is not open, so a click on "Pointage" does nothing.
    if (!Q.isActive() || Q.isEmpty() || !grid()->hasCurrentRow())
        return;
    // Num_Code and Num_Debiteur_Banque are read from the query although the grid has no column for
    // them; the query must keep supplying both.
    tulm::casework::ouvrirChequeBanque(this, Q.value(u"Num_Code"_s).toString(), Q.value(u"Num_Debiteur_Banque"_s),
                                       Q.value(u"N_Cheque"_s).toString());
}
