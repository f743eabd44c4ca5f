// The client invoices of the debtor file.
#include "casework/U_Debiteur.h"

#include "casework/U_Ajoutter_Facture.h"
#include "core/U_Data1.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

using namespace Qt::StringLiterals;
using tulm::db::Dataset;

// Expects its caller to have just put the invoice dataset in append or edit. The dialog fills that
// pending row, and this method alone ends it: post on OK, cancel on refusal or failure.
void TF_Debiteur::saisirFacture()
{
    Dataset& f = Data1->Debiteur_Facture_Client;
    // A dialog that fails leaves no invoice half made behind it.
    try {
        TF_Ajoutter_Facture dialogue(this, f);
        if (tulm::widgets::ModalRunner::run(dialogue) != QDialog::Accepted) {
            f.cancel();
            return;
        }
        // Written with the debtor's stamps, or not at all.
        f.post();
    } catch (...) {
        // A failed post may or may not have left the row pending, so the state is tested before
        // the cancel.
        if (f.isEditing())
            f.cancel();
        throw;
    }
}

void TF_Debiteur::Cree_Facturation_ClientClick()
{
    Dataset& f = Data1->Debiteur_Facture_Client;
    const Dataset& d = Data1->Debiteur;
    // Refused while another invoice is pending, or when the current debtor has no Num_Debiteur to
    // attach an invoice to.
    if (!f.isActive() || f.isEditing() || !d.isActive() || d.isEmpty() || d.value(u"Num_Debiteur"_s).isNull())
        return;
    f.append();
    saisirFacture();
}

void TF_Debiteur::Modifier_Facturation_ClientClick()
{
    Dataset& f = Data1->Debiteur_Facture_Client;
    if (!f.isActive() || f.isEmpty() || f.isEditing())
        return;
    f.edit();
    saisirFacture();
}

void TF_Debiteur::Supprimer_Facturation_ClientClick()
{
    Dataset& f = Data1->Debiteur_Facture_Client;
    if (!f.isActive() || f.isEmpty() || f.isEditing())
        return;
    if (!tulm::widgets::Messages::confirmDeletion(true))
        return;
    f.remove();
}
