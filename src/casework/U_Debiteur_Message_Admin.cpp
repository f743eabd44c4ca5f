/*
 * Lists the administrator's notes through one query whose text depends on the current user: an
 * administrator gets it without a user parameter, anyone else has their own name bound to it. The
 * constructor prepares the dataset, the grid and the two commands; charger() then sets the SQL,
 * binds the user and opens, in that order. Chercher() passes the current row to the shared routine
 * that opens a debtor file.
 */
#include "casework/U_Debiteur_Message_Admin.h"

#include "casework/ListesStore.h"
#include "core/U_Data1.h"
#include "core/schema/AppSchema.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"

using namespace Qt::StringLiterals;
namespace Store = tulm::casework::ListesStore;

TF_Debiteur_Message_Admin* F_Debiteur_Message_Admin = nullptr;

TF_Debiteur_Message_Admin::TF_Debiteur_Message_Admin(QWidget* owner)
    : FenetreListe(owner, u"F_Debiteur_Message_Admin"_s, u"Message Admin"_s), Q(Data1->C1, u"Q"_s, this)
{
    Q.setTable(tulm::core::appSchema().table(u"Debiteur_Message_Admin"_s));
    Q.declareField(tulm::casework::texteLu(u"Num_Code_Debiteur"_s, 50));
    Q.declareField(tulm::casework::texteLu(u"utilisateur"_s, 50));
    creerGrille(Q);
    grille()->setColumns({{u"Lue"_s, {}},
                          {u"utilisateur"_s, {}},
                          {u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
                          {u"date_Envoi"_s, {}},
                          {u"Message1"_s, u"Message"_s}});
    commande(u"Chercher"_s, u"Chercher"_s, [this] { Chercher(); });
    commande(u"Fermer"_s, u"Fermer"_s, [this] { reject(); });
}

TF_Debiteur_Message_Admin::~TF_Debiteur_Message_Admin() = default;

void TF_Debiteur_Message_Admin::charger()
{
    const QString user = Data1->currentUser();
    const bool tous = Store::estAdmin(user);
    Q.setSql(Store::sqlMessagesAdmin(tous));
    if (!tous)
        Q.setParam(u"utilisateur"_s, user);
    Q.open();
}

void TF_Debiteur_Message_Admin::Chercher()
{
    if (!Q.isActive() || Q.isEmpty() || !grille()->hasCurrentRow())
        return;
    // Num_Client is not a column of the grid, yet the query must return it: the file is opened by
    // client and debtor code together.
    tulm::casework::ouvrirDossierDebiteur(this, Q.value(u"Num_Client"_s), Q.value(u"Num_Code_Debiteur"_s).toString());
}
