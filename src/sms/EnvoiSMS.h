#pragma once

#include <QString>

namespace tulm::db {
class Dataset;
}

namespace tulm::sms {

// The "Send_Message_SMS" command of the record windows (debtor, client,
// lawyer, complaint): checks the phone of the current record and the text,
// finds the gateway and hands the text to it through F_Send_SMS. The record
// (kind and keys) is captured now: the history row goes to it once the
// gateway says the text was sent, whatever the user does meanwhile.
//   kind          "Debiteur", "Client", "Avocat" or "Reclamation"; another kind
//                 is sent all the same, with no history row
//   record        the window's dataset, on the record the text is about
//   phoneField    its phone column ("tel1", "Tel")
//   phoneMessage  what the user is told when the phone is not usable
//                 ("Charger le Mobil de Debiteur", ...)
void EnvoyerSMS(const QString& kind, tulm::db::Dataset& record, const QString& phoneField, const QString& message,
                const QString& phoneMessage);

// The phone as it goes to the modem: blanks, dots, dashes, slashes and
// brackets people type between the digits are left out.
QString telephoneNormalise(const QString& phone);

} // namespace tulm::sms
