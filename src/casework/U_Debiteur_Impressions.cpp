// The prints of a debtor file: the fixed documents with their print log,
// and the free print through the report picker.
#include "casework/U_Debiteur.h"

#include "casework/ImpressionModele.h"
#include "casework/ImpressionStore.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_Data1.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
namespace Store = tulm::casework::ImpressionStore;

namespace {

bool vide(const Dataset& d)
{
    return !d.isActive() || d.isEmpty() || d.recNo() < 0;
}

} // namespace

void TF_Debiteur::imprimerDocument(const QString& document)
{
    if (vide(Data1->Debiteur))
        return;
    // A template missing or faulty is said by the engine: nothing is
    // previewed and nothing logged.
    if (!tulm::casework::imprimerChemin(this, Store::cheminModele(document), Store::donnees(*Data1)))
        return;
    Store::journaliserDebiteurCourant(*Data1, document);
}

void TF_Debiteur::Imprimer_ContratClick()
{
    imprimerDocument(Store::Contrat);
}

void TF_Debiteur::Imprimer_EchenceClick()
{
    imprimerDocument(Store::Echeances);
}

void TF_Debiteur::Imprimer_Paiement_EchenceClick()
{
    // The receipt of the current instalment, once it is settled.
    if (vide(Debiteur_Echeance))
        return;
    if (!Debiteur_Echeance.value(u"regler"_s).toBool()) {
        tulm::widgets::Messages::information(u"Paiement non Regler"_s);
        return;
    }
    imprimerDocument(Store::RecuEcheance);
}

void TF_Debiteur::Imprimer_PaiementClick()
{
    // The receipt of the current payment.
    if (!vide(Debiteur_Paiement))
        imprimerDocument(Store::RecuPaiement);
}

void TF_Debiteur::Imprimer_Facture_Facturation_ClientClick()
{
    // The current invoice.
    if (!vide(Data1->Debiteur_Facture_Client))
        imprimerDocument(Store::Facture);
}

void TF_Debiteur::ImprimerClick()
{
    if (!Data1->Debiteur_Imprimer)
        return;
    TF_Appel_Rapport choix(this);
    if (tulm::widgets::ModalRunner::run(choix) != QDialog::Accepted || choix.cheminChoisi().isEmpty())
        return;
    tulm::casework::imprimerChemin(this, choix.cheminChoisi(), Store::donnees(*Data1));
}
