/*
 * Shows the verification requests in a grid with a count and a total. The constructor lays out the
 * grid and lets ControlStore prepare Q, and the rows are loaded only when the window is shown,
 * behind a loading splash.
 */
#include "casework/U_Tout_Control.h"

#include "casework/ControlStore.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/LoadingSplash.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;
using tulm::widgets::Summary;

TF_Tout_Control* F_Tout_Control = nullptr;

TF_Tout_Control::TF_Tout_Control(QWidget* owner) : FenetreListeBanque(owner, u"F_Tout_Control"_s)
{
    commande(u"cxButton3"_s, u"  Transfert vers "_s, [this] { exporter(u"Tout_Control"_s); });
    grid()->setColumns({{u"NN"_s, u"N° Client"_s},
                        {u"Societe"_s, u"Societe"_s},
                        {u"Nom"_s, u"Nom"_s},
                        {u"Prenom"_s, u"Prenom"_s},
                        {u"compte_Bancaire"_s, u"Compte Bancaire"_s},
                        {u"N_Cheque"_s, u"N° Cheque"_s},
                        {u"Montant"_s, u"Montant"_s},
                        {u"Date_Contrat"_s, u"Date_Contrat"_s},
                        {u"control1"_s, u"Control"_s}});
    grid()->setFooter(u"NN"_s, Summary::Count);
    grid()->setFooter(u"Montant"_s, Summary::Sum);
    tulm::casework::ControlStore::toutes(Q);
}

void TF_Tout_Control::showEvent(QShowEvent* event)
{
    FenetreListeBanque::showEvent(event);
    // Restoring a minimised window does not reload the list.
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([this] {
        tulm::widgets::AfficherChargement(true, u"Chargement.."_s);
        // The destructor takes the splash down on the way out of the lambda, whether Q.open()
        // returns or throws. A plain call after the open would be skipped by an exception and
        // leave the splash on screen.
        struct Cacher {
            ~Cacher() { tulm::widgets::AfficherChargement(false); }
        } cacher;
        Q.open();
    });
}
