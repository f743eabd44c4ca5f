/*
 * Takes over a query's SQLite statement after the Qt driver has executed it, and reads the
 * remaining rows directly. of() accepts only a statement standing on its unread first row; next()
 * hands out that row before stepping further, and value() reads the current one. The query is held
 * by reference and must outlive the reader, and nothing else may step it meanwhile.
 */
#include "db/SqliteRows.h"

#include "db/DriverLibrary.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlResult>

#include <sqlite3.h>

namespace tulm::db {

bool SqliteRows::sharesLibrary(const QSqlDriver* driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::SQLite)
        return false;
    // A statement belongs to the SQLite library that prepared it. Every
    // SQLite driver of the process comes from the same plugin: looked at once.
    static const bool shared =
        driverCallsOurLibrary(driver, "sqlite3_step", reinterpret_cast<const void*>(&sqlite3_step));
    return shared;
}

std::unique_ptr<SqliteRows> SqliteRows::of(QSqlQuery& query)
{
    // at() must still be before the first row: once the caller has moved the query, the first row
    // would be given out twice.
    if (!query.isActive() || !query.isSelect() || query.at() != QSql::BeforeFirstRow || !query.result())
        return nullptr;
    // The driver reads reals as integers under these policies.
    const QSql::NumericalPrecisionPolicy precision = query.numericalPrecisionPolicy();
    if (precision == QSql::LowPrecisionInt32 || precision == QSql::LowPrecisionInt64)
        return nullptr;
    if (!sharesLibrary(query.driver()))
        return nullptr;
    const QVariant handle = query.result()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    sqlite3_stmt* statement = *static_cast<sqlite3_stmt* const*>(handle.constData());
    // Busy means stepped but neither finished nor reset, and a positive data count means a row is
    // there to read.
    if (!statement || !sqlite3_stmt_busy(statement) || sqlite3_data_count(statement) <= 0)
        return nullptr;
    return std::unique_ptr<SqliteRows>(new SqliteRows(query, statement));
}

bool SqliteRows::next()
{
    // Without this, another sqlite3_step on the finished statement would run the query again from
    // its start.
    if (m_done)
        return false;
    if (m_onFirst) {
        m_onFirst = false;
        return true;
    }
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    // The message is read before finish() below, while the connection still holds that of the
    // failed step.
    if (rc != SQLITE_DONE) {
        // As the driver reports a failed step.
        m_error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                            QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))),
                            QSqlError::ConnectionError, QString::number(rc));
    }
    m_done = true;
    m_query.finish();
    return false;
}

QVariant SqliteRows::value(int column) const
{
    // The type is that of the value in this row, not of the declared column, so it may vary
    // between rows. It is asked before any read, since a converting read can change it.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(m_statement, column)));
    }
    default: {
        // The text first, then its length in bytes, as SQLite asks.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        // Passing the length keeps text that contains zero characters whole.
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)));
    }
    }
}

} // namespace tulm::db
