#pragma once

#include "db/RowSource.h"
#include "db/Schema.h"

#include <QSqlError>
#include <QString>
#include <QVariant>

#include <memory>

class QSqlDatabase;
class QSqlRecord;

namespace tulm::db {

enum class Engine { Sqlite, Postgres };

QString engineName(Engine engine);             // "sqlite", "postgresql"
Engine engineFromName(const QString& name);    // unknown names give Sqlite

// What differs between the database engines: column types, how values are
// stored, the server clock, listing and creating databases, error codes.
// Identifiers are never quoted: PostgreSQL folds them to lower case and
// SQLite compares them without case, so the same SQL text serves both.
class Dialect {
public:
    virtual ~Dialect() = default;

    static std::unique_ptr<Dialect> create(Engine engine);

    virtual Engine engine() const = 0;
    virtual QString driverName() const = 0; // Qt SQL driver

    // Column definition inside CREATE TABLE (name, type, NOT NULL, identity).
    virtual QString columnDefinition(const Column& column, bool identityIsPrimaryKey) const = 0;
    // Whether the identity column must carry the PRIMARY KEY inline (SQLite).
    virtual bool identityInline() const = 0;

    // Converts a program value (QDate, QDateTime, QTime, Money, bool, ...) to
    // what is bound for a column of the given type, and back.
    virtual QVariant toDb(const QVariant& value, Type type) const;
    virtual QVariant fromDb(const QVariant& value, Type type) const;

    // SQL returning the server's current local date and time, one column.
    virtual QString currentTimestampSql() const = 0;
    // SQL listing the databases of the server (PostgreSQL); empty for SQLite.
    virtual QString listDatabasesSql() const = 0;

    // "select ... limit n" for a select statement.
    QString limit(const QString& select, int n) const;
    // Text concatenation of SQL expressions.
    QString concat(const QStringList& parts) const;
    // Case-insensitive "expression like :param" (the parameter holds the pattern).
    virtual QString likeInsensitive(const QString& expression, const QString& parameter) const = 0;

    // SQL taking a lock, held until the transaction ends, that makes the
    // workstations insert into one table (parameter :t, its name) one after
    // the other, so that "largest + 1" numbering read inside the insert's
    // transaction does not collide; empty when the engine already serialises
    // writers (SQLite's "begin immediate").
    virtual QString insertLockSql() const = 0;

    virtual bool isUniqueViolation(const QSqlError& error) const = 0;
    virtual bool isConnectionError(const QSqlError& error) const = 0;
    // Whether the session of a connection that was opened is gone, told by
    // the driver's own status after `error` (not by the error's text alone):
    // the server closed it or restarted, and no statement can run on it
    // until it is opened again.
    virtual bool isSessionLost(const QSqlDatabase& database, const QSqlError& error) const = 0;

    // "expression equals parameter" where NULL equals NULL (and nothing else).
    virtual QString nullSafeEquals(const QString& expression, const QString& parameter) const = 0;
    // Whether a statement gave up waiting for another connection's lock.
    virtual bool isBusy(const QSqlError& error) const = 0;

    // The calendar year, and the month (1 to 12), of a date or date-time
    // expression, as integer expressions; NULL for NULL.
    virtual QString yearOf(const QString& expression) const = 0;
    virtual QString monthOf(const QString& expression) const = 0;

    // Whether a SELECT without parameters is better run prepared. PostgreSQL
    // runs a prepared statement's EXECUTE to its end into a store of its own
    // before it sends the first row (about three times the plain read of a
    // long list), so a plain SELECT is sent as it is there.
    virtual bool preparesPlainReads() const = 0;
    // The statement that reads a table's statistics again, so that the plans
    // of kept statements made while it was nearly empty are remade; empty
    // when the engine needs none.
    virtual QString refreshStatisticsSql(const QString& table) const = 0;

    // The rows of an executed SELECT, read through the driver unless the
    // engine's own library gives the same values for less.
    virtual std::unique_ptr<RowSource> rows(QSqlQuery& query) const;

    // The rows of a SELECT without parameters read again, whose columns
    // (`columns`, the record of its last read through the driver) are known,
    // when the engine has a cheaper way to send them than the query's own;
    // null to read the query as ever, `again` false when that way will not do
    // for this SELECT.
    virtual std::unique_ptr<RowSource> rowsAgain(const QSqlDatabase& database, const QString& select,
                                                 const QSqlRecord& columns, bool& again) const;

    // Before another statement runs on the connection: a read of rows or
    // rowsAgain still taking its rows from it takes them all first (it gives
    // them as before), so that the statement finds the connection free.
    virtual void settleReads(const QSqlDatabase& database) const;
};

// Formats for dates on engines that keep them as text.
inline constexpr const char* DateFormat = "yyyy-MM-dd";
inline constexpr const char* DateTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";
inline constexpr const char* TimeFormat = "HH:mm:ss";

} // namespace tulm::db
