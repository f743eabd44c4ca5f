#pragma once

#include <QString>

#include <optional>

namespace tulm::db {
class Connection;
}

// The transfer of debtor files from one agent to another.
namespace tulm::casework::TransfertStore {

// The number of files to move as typed: a whole number of at least 0
// (digits only, blanks around them allowed); nothing otherwise, so that a
// negative or misspelt count never reaches the database.
std::optional<int> nombreTransfert(const QString& texte);

// The number of debtor files an agent follows.
qlonglong nombreDebiteurs(db::Connection& c, const QString& agent);

// Gives the n lowest-numbered debtor files `depuis` still has to `vers`, in
// one transaction (nothing else of them changes); returns how many moved:
// fewer than n only when `depuis` has no more. Files another workstation
// transfers at the same time are not counted: the next ones are taken
// instead. Bank debtors and every other table keep their owner.
qlonglong transferer(db::Connection& c, const QString& depuis, const QString& vers, int n);

// What the user is told once `deplaces` of the `demandes` files asked have
// moved from `depuis`: "Transfert TERMINER" when all of them did, otherwise
// how many moved of how many.
QString compteRendu(const QString& depuis, qlonglong deplaces, int demandes);

} // namespace tulm::casework::TransfertStore
