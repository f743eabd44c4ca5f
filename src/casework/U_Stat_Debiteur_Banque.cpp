/*
 * Lists bank debtors for a chosen period and opens the one selected. The constructor wires the
 * commands, columns and footers and has ListesBanqueStore set up Q. Each time the program shows
 * the window, the period goes back to the server's current day and the list is filtered. The
 * period callback and that first load share FiltrerClick, while the button and the double click
 * share ChercherClick.
 */
#include "casework/U_Stat_Debiteur_Banque.h"

#include "casework/ListesBanqueStore.h"
#include "casework/PassationBanque.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTableView>

using namespace Qt::StringLiterals;
using tulm::widgets::Summary;

TF_Stat_Debiteur_Banque* F_Stat_Debiteur_Banque = nullptr;

TF_Stat_Debiteur_Banque::TF_Stat_Debiteur_Banque(QWidget* owner) : FenetreListeBanque(owner, u"F_Stat_Debiteur_Banque"_s)
{
    commande(u"Chercher"_s, u"Chercher"_s, [this] { ChercherClick(); });
    commande(u"Transfert_vers"_s, u"  Transfert vers "_s, [this] { exporter(u"Stat_Debiteur_Banque"_s); });
    periode([this] { FiltrerClick(); });
    surDoubleClic([this] { ChercherClick(); });
    grid()->setColumns({{u"Num_Debiteur_Banque"_s, u"N° Debiteur"_s},
                        {u"Societe"_s, u"Societe"_s},
                        {u"Nom"_s, u"Nom"_s},
                        {u"Prenom"_s, u"Prenom"_s},
                        {u"utilisateur"_s, u"utilisateur"_s},
                        {u"point_vente"_s, u"point_vente"_s},
                        {u"Banque"_s, u"Banque"_s},
                        {u"compte_Bancaire"_s, u"compte_Bancaire"_s},
                        {u"Date_Contrat"_s, u"Date Achat"_s},
                        {u"Montant"_s, u"Montant"_s}});
    grid()->setFooter(u"Num_Debiteur_Banque"_s, Summary::Count);
    grid()->setFooter(u"Montant"_s, Summary::Sum);
    grid()->setFindPanelVisible(false);
    grid()->view()->verticalHeader()->setVisible(true); // the row indicator
    grid()->view()->horizontalHeader()->setMinimumHeight(40);
    tulm::casework::ListesBanqueStore::achatsParDate(Q);
}

void TF_Stat_Debiteur_Banque::showEvent(QShowEvent* event)
{
    FenetreListeBanque::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Leaving here keeps the period the user had chosen.
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([this] {
        const QDate aujourdhui = Data1->GetDateServer();
        // Both bounds get the same day, so the first list covers one day, taken from the server
        // and not from the workstation clock.
        D1->setDate(aujourdhui);
        D2->setDate(aujourdhui);
        FiltrerClick();
    });
}

void TF_Stat_Debiteur_Banque::FiltrerClick()
{
    // A period the query refuses leaves the list empty, without a message.
    ouvrirPeriode();
}

void TF_Stat_Debiteur_Banque::ChercherClick()
{
    // A refused period or an empty result leaves no row to read, so the click does nothing.
    if (!Q.isActive() || Q.isEmpty() || !grid()->hasCurrentRow())
        return;
    tulm::casework::ouvrirDebiteurBanque(this, Q.value(u"Num_Client"_s), Q.value(u"Num_Debiteur_Banque"_s));
}
