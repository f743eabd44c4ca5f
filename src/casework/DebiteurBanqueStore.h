#pragma once

#include <QString>
#include <QVariant>

namespace tulm::db {
class Connection;
}

// What the bank-debtor window reads and writes besides its datasets, on the
// connection given. Values are always bound.
namespace tulm::casework::DebiteurBanqueStore {

// Whether a cheque of the bank debtor is settled.
bool chequeRegle(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteurBanque);

// Deletes every cheque of the bank debtor, inside the caller's transaction.
void supprimerCheques(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteurBanque);

// Whether a bank debtor of any client already has this bank account.
bool compteExiste(db::Connection& c, const QVariant& compteBancaire);

} // namespace tulm::casework::DebiteurBanqueStore
