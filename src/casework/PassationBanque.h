#pragma once

#include <QString>
#include <QVariant>

class QWidget;

// How the bank-debtor lists open a bank debtor: through the data module's
// search hand-over (Rech_Debiteur_Banque, Num_Debiteur_Banque_Rech,
// N_Cheque1), with the bank debtor's client current in Client, the window
// TF_Debiteur_Banque shown modally; afterwards the hand-over is cleared and
// Client left open or closed as it was found.
namespace tulm::casework {

// The bank debtor numbered numDebiteurBanque of the client numbered
// numClient; N_Cheque1 keeps its previous value.
void ouvrirDebiteurBanque(QWidget* owner, const QVariant& numClient, const QVariant& numDebiteurBanque);

// The same, on the cheque nCheque, the client found by its code; nothing
// (false) when no client has that code.
bool ouvrirChequeBanque(QWidget* owner, const QString& codeClient, const QVariant& numDebiteurBanque,
                        const QString& nCheque);

} // namespace tulm::casework
