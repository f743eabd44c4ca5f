#pragma once

#include "db/Money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class TData1;

// The rules of a bank debtor and its cheque plan: the plan itself, the
// reminder of a remitted cheque and what a user may do on a bank debtor.
// Pure: the bank-debtor window applies them, the tests check them as tables.
namespace tulm::casework {

using tulm::db::Money;

// The number of cheques typed: digits only (blanks around them allowed), a
// whole number of at least 1; nothing otherwise.
std::optional<int> nombreCheques(const QString& texte);

// One cheque of a plan.
struct ChequePrevu {
    int Num = 0;
    QDate date_ech;
    Money Somme;
    friend bool operator==(const ChequePrevu&, const ChequePrevu&) = default;
};

// The plan of n cheques for a purchase of `total` made on `dateAchat`: each
// cheque is total / n rounded to the cent (half to even), the same for every
// cheque (none takes the difference); cheque i falls due on the 5th of the
// month i months after the purchase month. Empty when n < 1 or the purchase
// date is not valid.
QList<ChequePrevu> planCheques(Money total, int n, const QDate& dateAchat);

// The reminder of a cheque: seven calendar days after its remittance to the
// bank; none (an invalid date) while it has not been remitted.
QDate dateRappelCheque(const QDate& dateRemise);

// What a user may do on one bank debtor. Every command also needs its own
// right; a bank debtor the user does not own (and the user is not "admin")
// is read-only: only "Ajouter" and "Documents" remain.
struct RegleDebiteurBanque {
    bool ajouter = false;
    bool modifier = false;           // also the identity groups, the memo and the cheque grid
    bool supprimer = false;
    bool documents = false;
    bool echeancesCree = false;
    bool echeancesAjouter = false;   // shown per its right; it has nothing to do
    bool imprimerRemise = false;
    bool imprimer = false;
    bool suiviPar = false;           // reassigning the bank debtor to another agent
    bool dateAchat = false;          // editing the purchase date

    friend bool operator==(const RegleDebiteurBanque&, const RegleDebiteurBanque&) = default;
};

// `proprietaire`: the logged-in user follows the bank debtor or is "admin"
// (see estProprietaire); a bank debtor not saved yet is the user's own.
RegleDebiteurBanque regleDebiteurBanque(bool proprietaire, const TData1& droits);

} // namespace tulm::casework
