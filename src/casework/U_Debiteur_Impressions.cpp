// The prints of a debtor file: the fixed documents with their print log,
// and the free print through the report picker.
#include "casework/U_Debiteur.h"

#include "casework/ImpressionModele.h"
#include "casework/ImpressionStore.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_Data1.h"
#include "report/ReportData.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::report::ReportDataset;
using tulm::report::RowRange;
namespace Store = tulm::casework::ImpressionStore;

namespace {

bool vide(const Dataset& d)
{
    return !d.isActive() || d.isEmpty() || d.recNo() < 0;
}

} // namespace

tulm::report::ReportDataRegistry TF_Debiteur::donneesImpression() const
{
    tulm::report::ReportDataRegistry r;
    r.add(ReportDataset::fromDataset(u"B_Client"_s, Data1->Client, RowRange::CurrentRow));
    r.add(ReportDataset::fromDataset(u"B_Debiteur"_s, Data1->Debiteur, RowRange::CurrentRow));
    // The lists of the file, each on its current row for a band that asks so.
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Paiement"_s, Debiteur_Paiement));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Echeance"_s, Debiteur_Echeance));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_SMS"_s, Data1->Debiteur_SMS));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Facture_Client"_s, Data1->Debiteur_Facture_Client));
    return r;
}

void TF_Debiteur::imprimerDocument(const QString& document)
{
    if (vide(Data1->Debiteur))
        return;
    // A template missing or faulty is said by the engine: nothing is
    // previewed and nothing logged.
    if (!tulm::casework::imprimerChemin(this, Store::cheminModele(document), donneesImpression()))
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
    tulm::casework::imprimerChemin(this, choix.cheminChoisi(), donneesImpression());
}
