#pragma once

#include <QVariant>

namespace tulm::db {
class Connection;
}

// What the black-list window writes besides its dataset: the two bulk
// imports, each one statement run by the server, and the duplicate question.
namespace tulm::casework::ListeNoirStore {

// Every debtor of the agency whose name, first name and company are not on
// the black list yet ("Debiteur" as source). Returns the rows added.
int importerDebiteurs(db::Connection& c);

// Every row of the verification queue whose name and first name are not on
// the black list yet ("Control" as source). Returns the rows added.
int importerControle(db::Connection& c);

// Whether the black list already has this name and first name.
bool nomExiste(db::Connection& c, const QVariant& nom, const QVariant& prenom);

} // namespace tulm::casework::ListeNoirStore
