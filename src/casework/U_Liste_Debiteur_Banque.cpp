/*
 * Lists bank debtors through the query Q, at first those of the logged-in user. The constructor
 * chooses the query, showEvent() gives it the user and opens it, and Afficher_tousClick() replaces
 * it with the one for everyone. From the current row a debtor opens by button or double click, and
 * the cheque list runs as a modal window on top.
 */
#include "casework/U_Liste_Debiteur_Banque.h"

#include "casework/ListesBanqueStore.h"
#include "casework/PassationBanque.h"
#include "casework/U_Liste_P_Banque.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

TF_Liste_Debiteur_Banque* F_Liste_Debiteur_Banque = nullptr;

namespace {

// The rows of the logged-in user, painted as the bank-debtor window does.
tulm::widgets::RowStyle styleAgent(const tulm::db::Dataset& q, const tulm::db::RowView& row)
{
    tulm::widgets::RowStyle s;
    s.background = Qt::white;
    // The field is looked up by name for each row, so the style does not depend on the column
    // order of the query in use.
    if (row.value(q.fieldIndex(u"utilisateur")).toString() == Data1->currentUser()) {
        s.background = QColor(255, 255, 191);
        s.bold = true;
    }
    return s;
}

} // namespace

TF_Liste_Debiteur_Banque::TF_Liste_Debiteur_Banque(QWidget* owner)
    : FenetreListeBanque(owner, u"F_Liste_Debiteur_Banque"_s)
{
    commande(u"Chercher"_s, u"Chercher"_s, [this] { ChercherClick(); });
    commande(u"Afficher_tous"_s, u"Afficher tous"_s, [this] { Afficher_tousClick(); });
    commande(u"Recherche_Date"_s, u"Recherche_Date"_s, [this] { Recherche_DateClick(); });
    surDoubleClic([this] { ChercherClick(); });
    grid()->setColumns({{u"Num_Debiteur_Banque"_s, u"N° Debiteur"_s},
                        {u"Societe"_s, u"Societe"_s},
                        {u"Nom"_s, u"Nom"_s},
                        {u"Prenom"_s, u"Prenom"_s},
                        {u"n_compte_ccp"_s, u"N° CCP"_s},
                        {u"tel1"_s, u"Tel_1"_s},
                        {u"tel2"_s, u"Tel_2"_s},
                        {u"mobile"_s, u"mobile"_s},
                        {u"fax"_s, u"fax"_s},
                        {u"Wilaya"_s, u"Wilaya"_s},
                        {u"utilisateur"_s, u"utilisateur"_s},
                        {u"point_vente"_s, u"point_vente"_s},
                        {u"Banque"_s, u"Banque"_s}});
    grid()->setRowStyle([this](const tulm::db::RowView& row) { return styleAgent(Q, row); });
    // The restricted query is chosen here but opened in showEvent(), once its user parameter is
    // set.
    tulm::casework::ListesBanqueStore::debiteurs(Q, false);
}

void TF_Liste_Debiteur_Banque::showEvent(QShowEvent* event)
{
    FenetreListeBanque::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; reading again then would disturb the user's place in the list.
    if (event->spontaneous())
        return;
    // Qt does not support exceptions leaving an event handler, so the reading goes through
    // runGuarded().
    tulm::widgets::runGuarded([this] {
        // Closed first so that the open below runs the query with the parameter just set.
        Q.close();
        Q.setParam(u"utilisateur"_s, Data1->currentUser());
        Q.open();
    });
}

void TF_Liste_Debiteur_Banque::ChercherClick()
{
    // Without an open query, a row and a current position in the grid, there is no debtor to read
    // keys from.
    if (!Q.isActive() || Q.isEmpty() || !grid()->hasCurrentRow())
        return;
    tulm::casework::ouvrirDebiteurBanque(this, Q.value(u"Num_Client"_s), Q.value(u"Num_Debiteur_Banque"_s));
}

void TF_Liste_Debiteur_Banque::Afficher_tousClick()
{
    // Within this class the constructor alone asks for the restricted query, so the list stays on
    // everyone's debtors from here on.
    tulm::casework::ListesBanqueStore::debiteurs(Q, true);
    Q.open();
}

void TF_Liste_Debiteur_Banque::Recherche_DateClick()
{
    // The window lives on the stack and is destroyed on return, so it has to be run modally rather
    // than merely shown.
    TF_Liste_P_Banque cheques(this);
    tulm::widgets::ModalRunner::run(cheques);
}
