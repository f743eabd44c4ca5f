#pragma once

#include "casework/Calculs.h"
#include "db/Money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tulm::db {
class Connection;
}

// What the debtor file reads and writes besides its datasets, one function
// per question, on the connection given (the data module's C1 in the
// program). Values are always bound; table and column names are the
// program's own.
namespace tulm::casework::DebiteurStore {

// What the debtor still owes: its total claim as stored less the amounts of
// its settled payments, summed as exact Money (zero when it has none).
Money resteAPayer(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur);

// Whether a debtor of any client already has exactly this name and first name.
bool nomExiste(db::Connection& c, const QVariant& nom, const QVariant& prenom);

// Deletes everything of a debtor's file but its own row (payments,
// instalments, procedures, lawyer assignments and their steps, invoices,
// texts, prints, notes), inside the caller's transaction.
void supprimerPieces(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur);

// Deletes every instalment of a debtor, inside the caller's transaction.
void supprimerEcheances(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur);

// The fee brackets, in the order of De.
QList<TrancheHonoraires> tranchesHonoraires(db::Connection& c);

// The pick lists of the record: natures of claims, and the users who may follow a file.
QStringList naturesCreance(db::Connection& c);
QStringList utilisateurs(db::Connection& c);

} // namespace tulm::casework::DebiteurStore
