#pragma once

#include "db/Connection.h"

#include <QMap>
#include <QStringList>

namespace tulm::test {

// An index as the database's catalogue holds it (names in lower case).
struct StoredIndex {
    QString table;
    QStringList columns;
    bool unique = false;

    bool operator==(const StoredIndex&) const = default;
};

// The indexes made by "create index" (not those that back a primary key or a
// UNIQUE constraint), by lower-case name: sqlite_master on SQLite,
// pg_indexes on PostgreSQL.
QMap<QString, StoredIndex> storedIndexes(db::Connection& connection);

// The engine's plan of a select, one line per step: EXPLAIN QUERY PLAN on
// SQLite, EXPLAIN on PostgreSQL. The select carries its values as literals
// (PostgreSQL cannot prepare an EXPLAIN).
QStringList queryPlan(db::Connection& connection, const QString& select);

// Whether every table the plan reads is reached through an index condition
// (SQLite "SEARCH ... USING", PostgreSQL "Index Cond"), never by a scan.
// On PostgreSQL, run with enable_seqscan off so that the planner takes an
// index that exists even on a table of a few rows; it may then also walk an
// index whose leading column has no condition, which SQLite never does, so
// the SQLite run is the stricter one.
bool planSearchesByIndex(db::Engine engine, const QStringList& plan);

} // namespace tulm::test
