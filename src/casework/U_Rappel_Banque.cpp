/*
 * Lists cheque reminders for a period and opens the bank debtor of the chosen one. showEvent gives
 * Q its query, sets both dates to today and calls FiltrerClick, which binds the user and lets
 * ouvrirPeriode open the list. ChercherClick then works from the current row, by button or double
 * click.
 */
#include "casework/U_Rappel_Banque.h"

#include "casework/ListesBanqueStore.h"
#include "casework/PassationBanque.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

TF_Rappel_Banque* F_Rappel_Banque = nullptr;

TF_Rappel_Banque::TF_Rappel_Banque(QWidget* owner) : FenetreListeBanque(owner, u"F_Rappel_Banque"_s)
{
    commande(u"Chercher"_s, u"Chercher"_s, [this] { ChercherClick(); });
    periode([this] { FiltrerClick(); });
    surDoubleClic([this] { ChercherClick(); });
    grid()->setColumns({{u"Procedure0"_s, u"#"_s},
                        {u"date_Rappel"_s, u"date_Rappel"_s},
                        {u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
                        {u"Societe"_s, u"Societe"_s},
                        {u"Nom"_s, u"Nom"_s},
                        {u"Prenom"_s, u"Prenom"_s},
                        {u"utilisateur"_s, u"utilisateur"_s},
                        {u"Point_Vente"_s, u"Point_Vente"_s},
                        {u"regler"_s, u"Regler"_s}});
    grid()->setFooter(u"Procedure0"_s, tulm::widgets::Summary::Count);
}

void TF_Rappel_Banque::showEvent(QShowEvent* event)
{
    FenetreListeBanque::showEvent(event);
    // Restoring a minimised window also sends a show event; leaving here keeps the period the user
    // had typed.
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([this] {
        // "admin" reads every agent's reminders.
        tulm::casework::ListesBanqueStore::rappels(Q, Data1->currentUser() == u"admin"_s);
        const QDate aujourdhui = Data1->GetDateServer();
        D1->setDate(aujourdhui);
        D2->setDate(aujourdhui);
        FiltrerClick();
    });
}

void TF_Rappel_Banque::FiltrerClick()
{
    // Bound before ouvrirPeriode opens the query, and again at each filtering. It is set for
    // "admin" as well.
    Q.setParam(u"utilisateur"_s, Data1->currentUser());
    if (!ouvrirPeriode())
        tulm::widgets::Messages::critical(u"Erreur de date"_s);
}

void TF_Rappel_Banque::ChercherClick()
{
    // A double click can come while the list is closed or has no current row, and then there is no
    // debtor to read.
    if (!Q.isActive() || Q.isEmpty() || !grid()->hasCurrentRow())
        return;
    tulm::casework::ouvrirDebiteurBanque(this, Q.value(u"Num_Client"_s), Q.value(u"Num_Code_Debiteur"_s));
}
