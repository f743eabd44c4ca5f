#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace tulm::db {
class Connection;
class Dataset;
} // namespace tulm::db
namespace tulm::widgets {
struct GridFilter;
}

// The agents' commissions: the commission rows a user may see, the payout of
// a selection and taking the paid mark off again, on the connection given
// (the data module's C1 in the program). Values are always bound.
namespace tulm::backoffice::CommissionStore {

// "admin" sees every payment; any other user only the payments of the
// debtor files he owns.
bool voitTout(const QString& utilisateur);

// The commission list of `utilisateur` (read-only dataset).
void definirListe(db::Dataset& d, const QString& utilisateur);
// The list narrowed by a grid's filter, its values bound: exactly the rows a
// grid over definirListe's rows shows under that filter.
void definirListeFiltree(db::Dataset& d, const QString& utilisateur, const widgets::GridFilter& filtre);
// The payments whose commission can be paid to `agent` (the owner of their
// debtor files): settled and not yet paid. An empty name has none.
void definirCandidats(db::Dataset& d, const QString& agent);

// One payment: its debtor's keys and its number within the debtor.
struct Cle {
    QVariant numClient, numDebiteur, n;
    friend bool operator==(const Cle&, const Cle&) = default;
};
Cle cle(const db::Dataset& d, int bufferRow);

// Marks the commissions of the payments given paid on `date`, in one
// transaction: every one of them or none. A payment is marked only while it
// is still settled and unpaid; one that is not (another workstation paid it,
// or it was deleted or unsettled meanwhile) undoes the whole payout. Throws
// (and writes nothing) on an invalid date, such a payment or any database
// error. An empty selection writes nothing.
void payer(db::Connection& c, const QList<Cle>& paiements, const QDate& date);

// The payment's commission is unpaid again; its payout date stays.
void decocher(db::Connection& c, const Cle& paiement);

} // namespace tulm::backoffice::CommissionStore
