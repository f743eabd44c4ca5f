#include "db/PgRows.h"

#include "db/DriverLibrary.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <libpq-fe.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tulm::db {

namespace {

constexpr Oid NumericOid = 1700;

// The driver's handles name their type by libpq's structure (pg_conn*,
// pg_result*), or by its typedef where the metatype was declared with it.
template <typename T>
T* pointerIn(const QVariant& handle, const char* structName, const char* typedefName)
{
    const char* name = handle.typeName();
    if (qstrcmp(name, structName) != 0 && qstrcmp(name, typedefName) != 0)
        return nullptr;
    return *static_cast<T* const*>(handle.constData());
}

// A real as the driver reads it: C-locale digits, or PostgreSQL's words for
// the values that have none; anything else is no value.
QVariant realOf(const char* text, int length, bool numeric, QSql::NumericalPrecisionPolicy precision)
{
    if (numeric && precision == QSql::HighPrecision)
        return QVariant(QString::fromLatin1(text, length));
    bool ok = false;
    double value = QByteArray::fromRawData(text, length).toDouble(&ok);
    if (!ok) {
        if (qstricmp(text, "NaN") == 0)
            value = std::numeric_limits<double>::quiet_NaN();
        else if (qstricmp(text, "Infinity") == 0)
            value = std::numeric_limits<double>::infinity();
        else if (qstricmp(text, "-Infinity") == 0)
            value = -std::numeric_limits<double>::infinity();
        else
            return QVariant();
    }
    if (numeric && precision == QSql::LowPrecisionInt64)
        return QVariant(qlonglong(value));
    if (numeric && precision == QSql::LowPrecisionInt32)
        return QVariant(int(value));
    return QVariant(value);
}

// A timestamp as the driver reads it: with its zone when the server gave
// one, else as UTC (the driver sets the session's zone to UTC).
QVariant dateTimeOf(const char* text, int length)
{
    const QLatin1StringView all(text, length);
    const QLatin1StringView time = all.size() > 11 ? all.sliced(11) : QLatin1StringView();
    if (time.contains(u'-') || time.contains(u'+') || time.endsWith(u'Z'))
        return QVariant(QDateTime::fromString(all, Qt::ISODate));
    return QVariant(QDateTime::fromString(all.toString() + u'Z', Qt::ISODate));
}

} // namespace

bool PgRows::sharesLibrary(const QSqlDriver* driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return false;
    // A result and a connection belong to the libpq that made them (their
    // layout is that library's own). Every PostgreSQL driver of the process
    // comes from the same plugin: looked at once.
    static const bool shared =
        driverCallsOurLibrary(driver, "PQgetResult", reinterpret_cast<const void*>(&PQgetResult));
    return shared;
}

std::unique_ptr<PgRows> PgRows::of(QSqlQuery& query)
{
    if (!query.isActive() || !query.isSelect() || !query.isForwardOnly() || query.at() != QSql::BeforeFirstRow
        || !query.result() || !query.driver())
        return nullptr;
    if (!sharesLibrary(query.driver()))
        return nullptr;
    pg_conn* connection = pointerIn<pg_conn>(query.driver()->handle(), "pg_conn*", "PGconn*");
    pg_result* first = pointerIn<pg_result>(query.result()->handle(), "pg_result*", "PGresult*");
    // In single-row mode the first row stands alone in its result; a query
    // with no row has already ended (the driver reads that itself).
    if (!connection || !first || PQresultStatus(first) != PGRES_SINGLE_TUPLE || PQntuples(first) != 1)
        return nullptr;
    return std::unique_ptr<PgRows>(new PgRows(query, connection, first));
}

PgRows::PgRows(QSqlQuery& query, pg_conn* connection, pg_result* first)
    : m_query(query), m_connection(connection), m_first(first), m_precision(query.numericalPrecisionPolicy())
{
    // The driver's own type for each column.
    const QSqlRecord record = query.record();
    const int columns = PQnfields(first);
    m_types.resize(size_t(columns), QMetaType::QString);
    m_numeric.resize(size_t(columns), 0);
    for (int i = 0; i < columns; ++i) {
        if (i < record.count())
            m_types[size_t(i)] = record.field(i).metaType().id();
        m_numeric[size_t(i)] = PQftype(first, i) == NumericOid;
    }
}

PgRows::~PgRows()
{
    if (!m_done)
        finish();
}

bool PgRows::next()
{
    if (m_done)
        return false;
    if (!m_started) {
        m_started = true;
        m_row = m_first;
        return true;
    }
    if (m_row != m_first)
        PQclear(m_row);
    m_row = nullptr;
    pg_result* result = PQgetResult(m_connection);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) {
        m_row = result;
        return true;
    }
    if (status != PGRES_TUPLES_OK) {
        // As the driver reports a row it could not get.
        const QString code = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
        QString message = QString::fromUtf8(PQerrorMessage(m_connection));
        if (result)
            message += QStringLiteral("(%1)").arg(code);
        m_error = QSqlError(QStringLiteral("QPSQL: ") + QCoreApplication::translate("QPSQLResult", "Unable to get result"), message,
                            QSqlError::StatementError, code);
    }
    if (result)
        PQclear(result);
    finish();
    return false;
}

void PgRows::finish()
{
    if (m_row && m_row != m_first)
        PQclear(m_row);
    m_row = nullptr;
    // Whatever the query still has to give, as the driver discards it.
    while (pg_result* rest = PQgetResult(m_connection))
        PQclear(rest);
    m_done = true;
    m_query.finish();
}

QVariant PgRows::value(int column) const
{
    if (!m_row || column < 0 || column >= int(m_types.size()))
        return QVariant();
    const int type = m_types[size_t(column)];
    if (PQgetisnull(m_row, 0, column))
        return QVariant(QMetaType(type), nullptr);
    const char* text = PQgetvalue(m_row, 0, column);
    const int length = PQgetlength(m_row, 0, column);
    switch (type) {
    case QMetaType::QString:
        return QVariant(QString::fromUtf8(text, length));
    case QMetaType::Int:
        return QVariant(std::atoi(text));
    case QMetaType::LongLong:
        // The driver reads a positive one as unsigned.
        if (text[0] == '-')
            return QVariant(QByteArray::fromRawData(text, length).toLongLong());
        return QVariant(QByteArray::fromRawData(text, length).toULongLong());
    case QMetaType::Bool:
        return QVariant(text[0] == 't');
    case QMetaType::Double:
        return realOf(text, length, m_numeric[size_t(column)], m_precision);
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(text, length), Qt::ISODate));
    case QMetaType::QDateTime:
        return dateTimeOf(text, length);
    case QMetaType::QByteArray: {
        size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray value(reinterpret_cast<const char*>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(value);
    }
    default:
        return QVariant();
    }
}

} // namespace tulm::db
