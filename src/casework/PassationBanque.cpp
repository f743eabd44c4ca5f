/*
 * Opens the bank-debtor window modally on a chosen debtor or cheque, handing the search over
 * through the shared Data1 module.
 */
#include "casework/PassationBanque.h"

#include "casework/U_Debiteur_Banque.h"
#include "core/U_Data1.h"
#include "widgets/ModalRunner.h"

using namespace Qt::StringLiterals;

namespace tulm::casework {

namespace {

bool ouvrir(QWidget* owner, const QString& champ, const QVariant& cle, const QVariant& numDebiteurBanque,
            const QString* nCheque)
{
    db::Dataset& client = Data1->Client;
    const bool ouvert = client.isActive();
    client.open();
    // Its destructor runs on every return, including the failed cheque search, so the flag is
    // cleared and Client is closed only if this call opened it. Being declared before the window,
    // it acts after the window is destroyed.
    struct Retour {
        db::Dataset& client;
        bool ouvert;
        ~Retour()
        {
            Data1->Rech_Debiteur_Banque = false;
            if (!ouvert)
                client.close();
        }
    } retour{client, ouvert};
    // nCheque tells the two callers apart: an unknown client stops only the cheque route.
    if (!client.locate(champ, cle) && nCheque)
        return false;
    Data1->Rech_Debiteur_Banque = true;
    Data1->Num_Debiteur_Banque_Rech = numDebiteurBanque.toString();
    if (nCheque)
        Data1->N_Cheque1 = *nCheque;
    TF_Debiteur_Banque fenetre(owner);
    widgets::ModalRunner::run(fenetre);
    return true;
}

} // namespace

void ouvrirDebiteurBanque(QWidget* owner, const QVariant& numClient, const QVariant& numDebiteurBanque)
{
    ouvrir(owner, u"Num_Client"_s, numClient, numDebiteurBanque, nullptr);
}

bool ouvrirChequeBanque(QWidget* owner, const QString& codeClient, const QVariant& numDebiteurBanque,
                        const QString& nCheque)
{
    return ouvrir(owner, u"Num_Code"_s, codeClient, numDebiteurBanque, &nCheque);
}

} // namespace tulm::casework
