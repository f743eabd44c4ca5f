#pragma once

#include "db/Connection.h"

#include <QString>
#include <QStringList>

namespace tulm::db {

// Consistency check and repair of one database, per engine.
//
// SQLite: the check is integrity_check plus foreign_key_check; the repair
// rebuilds the database from what can be read (SQLite's recovery), puts the
// rebuilt file in place and keeps the damaged one beside it under a dated
// name, never deleted.
// PostgreSQL: the check runs the amcheck extension (heap and B-tree checks)
// where the role may, else reads every table; the repair rebuilds the
// indexes and vacuums.

// What the check finds on the database `c` is connected to; empty when
// nothing is wrong. Notes that are not damage (a check the role may not
// run) go to `notes`.
QStringList checkDatabase(Connection& c, QStringList* notes = nullptr);

struct RepairReport {
    QStringList found;     // what the check found before the repair
    QStringList remaining; // what it still finds afterwards
    QStringList notes;
    QString keptCopy;      // SQLite: where the damaged file was kept
    bool succeeded() const { return remaining.isEmpty(); }
};

// Ends the other sessions on the database `c` is connected to (PostgreSQL;
// nothing on SQLite, which has no server). Throws Error.
void endOtherSessions(Connection& c);

// Checks and repairs the database `c` is connected to. The connection is
// closed for the swap of a rebuilt SQLite file and opened again afterwards
// (its after-connect handlers run). Throws Error when a step cannot run.
RepairReport repairDatabase(Connection& c);

} // namespace tulm::db
