#pragma once

#include "db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace tulm::db {

// Consistency check and repair of one database, per engine.
//
// SQLite: the check is integrity_check plus foreign_key_check; the repair
// rebuilds the database from what can be read (SQLite's recovery), puts the
// rebuilt file in place and keeps the damaged one beside it under a dated
// name, never deleted. The damaged file is data from outside: of each table,
// index, view and trigger definition it stores, only one statement of that
// kind is run, and ATTACH and DETACH are refused throughout.
// PostgreSQL: the check runs the amcheck extension (heap and B-tree checks)
// where the role may, else reads every table; the repair rebuilds the
// indexes and vacuums.

// What the check finds on the database `c` is connected to; empty when
// nothing is wrong. Notes that are not damage (a check the role may not
// run) go to `notes`.
QStringList checkDatabase(Connection& c, QStringList* notes = nullptr);

// The rows of one table on both sides of the rebuild of a damaged SQLite file.
struct TableRows {
    QString table;
    qint64 before = -1; // rows the damaged file counted (by the table or an index); -1 when it could not
    qint64 read = 0;    // rows read from the damaged file
    qint64 after = 0;   // rows of the rebuilt table
    // The parts of the table that could not be read span this many rowids
    // (so at most that many rows were lost there); -1 when one of them runs
    // to the end of the table.
    qint64 unreadSpan = 0;

    // Rows counted or read in the damaged file that the rebuilt table lacks.
    qint64 knownLost() const { return std::max<qint64>(0, std::max(before, read) - after); }
    // Whether the rebuilt table may lack rows of the damaged one.
    bool lostRows() const { return knownLost() > 0 || (before < 0 && unreadSpan != 0); }
};

struct RepairReport {
    QStringList found;     // what the check found before the repair
    QStringList remaining; // what it still finds afterwards
    QStringList notes;
    QStringList refused;   // SQLite: stored definitions, or parts of them, not run
    std::vector<TableRows> tables; // SQLite: every table of a rebuild
    QString keptCopy;      // SQLite: where the damaged file was kept

    bool lostRows() const
    {
        return std::any_of(tables.begin(), tables.end(), [](const TableRows& t) { return t.lostRows(); });
    }
    // Nothing left to repair, nothing lost, nothing refused.
    bool succeeded() const { return remaining.isEmpty() && refused.isEmpty() && !lostRows(); }
};

// The server's identifier of the session of `c` (PostgreSQL); -1 on SQLite.
qint64 sessionId(Connection& c);

// Ends the other sessions on the database `c` is connected to, except those
// whose identifiers `keep` lists, and waits a few seconds for them to be
// gone (PostgreSQL; nothing on SQLite, which has no server). Throws Error.
void endOtherSessions(Connection& c, const QList<qint64>& keep = {});

// Checks and repairs the database `c` is connected to. The connection is
// closed for the swap of a rebuilt SQLite file and opened again afterwards
// (its after-connect handlers run). On SQLite the connection works guarded
// as on a file from outside (SqliteHandle.h) from then on. Throws Error when
// a step cannot run.
RepairReport repairDatabase(Connection& c);

} // namespace tulm::db
