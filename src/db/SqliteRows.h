#pragma once

#include "db/RowSource.h"

#include <memory>

struct sqlite3_stmt;
class QSqlDriver;

namespace tulm::db {

// The rows of a query the Qt SQLite driver has executed, read straight from
// its statement. The driver asks SQLite for every text in UTF-16, which
// SQLite converts from the UTF-8 it stores one character at a time into a
// buffer of its own; here the UTF-8 bytes are decoded once into the QString.
// The values are those the driver gives: integers as qlonglong, reals as
// double, texts as QString, blobs as QByteArray, NULL as a null QVariant.
//
// The driver prepares, binds, executes (stepping to the first row to learn
// the columns) and reports errors as ever; only the stepping over the rows
// and the reading of their values are done here. Once the last row is read,
// or a step failed, the query is finished: the statement is reset and ready
// for its next use.
class SqliteRows final : public RowSource {
public:
    // Null when the rows must be read through the driver: the driver calls
    // another SQLite library than this program (see sharesLibrary), the
    // statement is not positioned on its first row (an empty result, which
    // the driver has already reset, a row already read, or a driver that
    // does not step at execution), or the query reads reals as integers.
    static std::unique_ptr<SqliteRows> of(QSqlQuery& query);

    // Whether the driver's SQLite functions are the ones this program calls.
    static bool sharesLibrary(const QSqlDriver* driver);

    bool next() override;
    QVariant value(int column) const override;
    QSqlError error() const override { return m_error; }

private:
    SqliteRows(QSqlQuery& query, sqlite3_stmt* statement) : m_query(query), m_statement(statement) {}

    QSqlQuery& m_query;
    sqlite3_stmt* m_statement;
    bool m_onFirst = true; // the driver's own step left the statement on the first row
    bool m_done = false;
    QSqlError m_error;
};

} // namespace tulm::db
