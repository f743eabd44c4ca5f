#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace tulm::core {

// Readable codes of clients, debtors and invoices: a letter, the year on four
// digits and the month on two, then the number. The date-based codes throw
// std::invalid_argument (French message) when the date is missing.

// "C" + yyyyMM of the contract date + "00" + Num_Client: C2021030057.
QString codeClient(const QDate& contrat, qint64 numClient);

// "P" + yyyyMM of the contract date + "00" + Num_Debiteur (a debtor being prepared).
QString codeDebiteurProvisoire(const QDate& contrat, qint64 numDebiteur);

// "D" + yyyyMM of the contract date + "00" + number (a confirmed debtor); the
// number is one above largestCodeNumber() of every debtor code.
QString codeDebiteurConfirme(const QDate& contrat, qint64 number);

// The largest number part of debtor codes (from the eighth character on, the
// "00" separator included, provisional and confirmed alike); 0 when there is
// none. A code whose number part is not a whole number is refused with
// std::invalid_argument naming the code, since guessing could reuse a number.
qint64 largestCodeNumber(const QStringList& codes);

// "F" + yyyyMM of the server date + "-" + running number on six digits with
// leading zeros (more digits are written in full): F202701-000042.
QString numeroFacture(const QDate& serverDate, qint64 running);

// Running number of the next invoice, given every existing Num_Facture: one
// above the largest running part (from the ninth character on) among those
// that are all digits, compared as numbers; 1 when there is none. Other
// invoice numbers are left out rather than restarting the sequence.
qint64 nextInvoiceRunning(const QStringList& existingNumbers);

} // namespace tulm::core
