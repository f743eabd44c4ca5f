#include "db/PgRows.h"

#include "db/DriverLibrary.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <libpq-fe.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <tuple>
#include <unordered_map>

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

// A value as the driver decodes the text PostgreSQL sends for it, by the
// driver's type for its column; the text ends with a NUL at `length`.
QVariant valueOf(int type, bool numeric, QSql::NumericalPrecisionPolicy precision, const char* text, int length)
{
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
        return realOf(text, length, numeric, precision);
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

// An error reading a row, in the driver's words for a row it could not get.
QSqlError rowError(const QString& message, const QString& code = {})
{
    return QSqlError(QStringLiteral("QPSQL: ") + QCoreApplication::translate("QPSQLResult", "Unable to get result"),
                     message, QSqlError::StatementError, code);
}

// The error of a query that failed, as the driver reports it.
QSqlError rowError(pg_conn* connection, pg_result* result)
{
    const QString code = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    QString message = QString::fromUtf8(PQerrorMessage(connection));
    if (result)
        message += QStringLiteral("(%1)").arg(code);
    return rowError(message, code);
}

// The read open on each connection. A connection is used by one thread at
// a time, but the program's connections may live on several threads.
std::mutex openReadsMutex;
std::unordered_map<pg_conn*, PgOpenRead*>& openReads()
{
    static std::unordered_map<pg_conn*, PgOpenRead*> reads;
    return reads;
}

PgOpenRead* openReadOf(pg_conn* connection)
{
    const std::lock_guard lock(openReadsMutex);
    const auto it = openReads().find(connection);
    return it == openReads().end() ? nullptr : it->second;
}

} // namespace

// --- reads open on a connection ---------------------------------------------------

void PgOpenRead::settle(const QSqlDriver* driver)
{
    if (!PgRows::sharesLibrary(driver))
        return;
    pg_conn* connection = pointerIn<pg_conn>(driver->handle(), "pg_conn*", "PGconn*");
    if (!connection)
        return;
    if (PgOpenRead* read = openReadOf(connection))
        read->keepRest();
}

PgOpenRead::~PgOpenRead()
{
    closed();
}

void PgOpenRead::opened(pg_conn* connection)
{
    closed();
    const std::lock_guard lock(openReadsMutex);
    m_open = connection;
    openReads()[connection] = this;
}

void PgOpenRead::closed()
{
    if (!m_open)
        return;
    const std::lock_guard lock(openReadsMutex);
    const auto it = openReads().find(m_open);
    if (it != openReads().end() && it->second == this)
        openReads().erase(it);
    m_open = nullptr;
}

// --- rows of a query read in single-row mode -------------------------------------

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

std::optional<bool> PgRows::connectionLost(const QSqlDriver* driver)
{
    if (!sharesLibrary(driver))
        return std::nullopt;
    pg_conn* connection = pointerIn<pg_conn>(driver->handle(), "pg_conn*", "PGconn*");
    if (!connection)
        return std::nullopt;
    return PQstatus(connection) == CONNECTION_BAD;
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
    opened(connection);
}

PgRows::~PgRows()
{
    if (!m_done)
        finish();
}

void PgRows::keepRest()
{
    if (m_done || m_kept)
        return;
    // The first row is the driver's: freed when its query runs again. A
    // copy of it takes its place.
    pg_result* first = PQcopyResult(m_first, PG_COPYRES_ATTRS | PG_COPYRES_TUPLES);
    if (!m_started) {
        m_started = true;
        if (first)
            m_rest.push_back(first);
    } else if (m_row == m_first) {
        m_row = first;
    } else {
        PQclear(first);
    }
    m_first = nullptr;
    // Every row left, then the query's end: its error, as it would have
    // been read when reached (no end at all is one too).
    for (;;) {
        pg_result* result = PQgetResult(m_connection);
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_SINGLE_TUPLE) {
            m_rest.push_back(result);
            continue;
        }
        if (status != PGRES_TUPLES_OK)
            m_restError = rowError(m_connection, result);
        if (result)
            PQclear(result);
        while (pg_result* more = PQgetResult(m_connection))
            PQclear(more);
        break;
    }
    m_kept = true;
    closed();
    // The query's rows are now all here: the driver has no more of them.
    m_query.finish();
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
    if (m_kept) {
        // Taken before another statement ran: the rows, then the end.
        if (!m_rest.empty()) {
            m_row = m_rest.front();
            m_rest.pop_front();
            return true;
        }
        m_error = m_restError;
        finish();
        return false;
    }
    pg_result* result = PQgetResult(m_connection);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) {
        m_row = result;
        return true;
    }
    if (status != PGRES_TUPLES_OK)
        m_error = rowError(m_connection, result);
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
    for (pg_result* kept : m_rest)
        PQclear(kept);
    m_rest.clear();
    // Whatever the query still has to give, as the driver discards it.
    if (!m_kept)
        while (pg_result* rest = PQgetResult(m_connection))
            PQclear(rest);
    closed();
    m_done = true;
    if (!m_kept)
        m_query.finish();
}

QVariant PgRows::value(int column) const
{
    if (!m_row || column < 0 || column >= int(m_types.size()))
        return QVariant();
    const int type = m_types[size_t(column)];
    if (PQgetisnull(m_row, 0, column))
        return QVariant(QMetaType(type), nullptr);
    return valueOf(type, m_numeric[size_t(column)], m_precision, PQgetvalue(m_row, 0, column),
                   PQgetlength(m_row, 0, column));
}

// --- rows sent by COPY --------------------------------------------------------

std::unique_ptr<PgCopyRows> PgCopyRows::start(const QSqlDatabase& database, const QString& select,
                                              const QSqlRecord& columns, bool& again)
{
    again = true;
    const QSqlDriver* driver = database.driver();
    if (columns.isEmpty() || !PgRows::sharesLibrary(driver))
        return nullptr;
    pg_conn* connection = pointerIn<pg_conn>(driver->handle(), "pg_conn*", "PGconn*");
    // Idle: no command under way, no transaction open.
    if (!connection || PQstatus(connection) != CONNECTION_OK || PQtransactionStatus(connection) != PQTRANS_IDLE)
        return nullptr;
    QString inner = select.trimmed();
    while (inner.endsWith(u';'))
        inner = inner.chopped(1).trimmed();
    // The closing parenthesis on a line of its own: a comment ending the
    // statement must not take it.
    const QByteArray copy = "copy (" + inner.toUtf8() + "\n) to stdout";
    if (!PQsendQuery(connection, copy.constData()))
        return nullptr;
    pg_result* begun = PQgetResult(connection);
    const bool copying = begun && PQresultStatus(begun) == PGRES_COPY_OUT;
    PQclear(begun);
    if (!copying) {
        while (pg_result* rest = PQgetResult(connection))
            PQclear(rest);
        again = false;
        return nullptr;
    }
    std::unique_ptr<PgCopyRows> rows(new PgCopyRows(connection, columns, database.numericalPrecisionPolicy()));
    rows->m_waiting = rows->fetch();
    // A first line of another shape: the COPY is already ended (fetch).
    if (rows->m_mismatch)
        return nullptr;
    return rows;
}

PgCopyRows::PgCopyRows(pg_conn* connection, const QSqlRecord& columns, QSql::NumericalPrecisionPolicy precision)
    : m_connection(connection), m_precision(precision)
{
    const int count = columns.count();
    m_types.resize(size_t(count));
    m_numeric.resize(size_t(count));
    m_values.resize(size_t(count));
    m_lengths.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QSqlField field = columns.field(i);
        m_types[size_t(i)] = field.metaType().id();
        m_numeric[size_t(i)] = field.typeID() == int(NumericOid);
    }
    opened(connection);
}

PgCopyRows::~PgCopyRows()
{
    finish();
}

bool PgCopyRows::next()
{
    if (m_waiting) {
        m_waiting = false;
        return true;
    }
    return !m_done && fetch();
}

bool PgCopyRows::fetch()
{
    if (m_line) {
        PQfreemem(m_line);
        m_line = nullptr;
    }
    char* line = nullptr;
    int length = -1;
    if (!m_kept) {
        length = PQgetCopyData(m_connection, &line, 0);
    } else if (!m_rest.empty()) {
        std::tie(line, length) = m_rest.front();
        m_rest.pop_front();
    }
    if (length > 0) {
        m_line = line;
        if (split(line, length))
            return true;
        m_mismatch = true;
        m_error = rowError(QStringLiteral("Une ligne lue n'a pas le nombre de colonnes attendu."));
        finish();
        return false;
    }
    // The end of the COPY, or its failure: the command's own result says
    // which.
    if (m_kept) {
        m_error = m_restError;
        finish();
        return false;
    }
    pg_result* result = PQgetResult(m_connection);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK)
        m_error = rowError(m_connection, result);
    PQclear(result);
    finish();
    return false;
}

// One line of COPY's text format: the values separated by tabs, the line
// ended by a newline, a NULL written \N, and in a value a backslash, a tab,
// a newline and the other control characters it escapes written with a
// backslash. Each value is left in place, its escapes undone, ended by a NUL
// as libpq ends a value.
bool PgCopyRows::split(char* line, int length)
{
    char* const end = line + length - (length > 0 && line[length - 1] == '\n' ? 1 : 0);
    char* at = line;
    const size_t count = m_types.size();
    for (size_t column = 0; column < count; ++column) {
        if (at > end)
            return false;
        char* stop = static_cast<char*>(std::memchr(at, '\t', size_t(end - at)));
        if (!stop)
            stop = end;
        if (stop - at == 2 && at[0] == '\\' && at[1] == 'N') {
            m_values[column] = nullptr;
        } else {
            char* out = static_cast<char*>(std::memchr(at, '\\', size_t(stop - at)));
            if (out) {
                for (const char* in = out; in < stop; ++in) {
                    char c = *in;
                    if (c == '\\' && in + 1 < stop) {
                        switch (*++in) {
                        case 'b': c = '\b'; break;
                        case 'f': c = '\f'; break;
                        case 'n': c = '\n'; break;
                        case 'r': c = '\r'; break;
                        case 't': c = '\t'; break;
                        case 'v': c = '\v'; break;
                        default: c = *in; break;
                        }
                    }
                    *out++ = c;
                }
            } else {
                out = stop;
            }
            *out = '\0';
            m_values[column] = at;
            m_lengths[column] = int(out - at);
        }
        at = stop + 1;
    }
    // Every value taken, and nothing after the last one.
    return at == end + 1;
}

void PgCopyRows::finish()
{
    if (m_line) {
        PQfreemem(m_line);
        m_line = nullptr;
    }
    for (const auto& [kept, length] : m_rest)
        PQfreemem(kept);
    m_rest.clear();
    if (m_done)
        return;
    m_done = true;
    closed();
    if (m_kept)
        return;
    // Whatever the COPY still has to give, as a query's rows are discarded.
    char* line = nullptr;
    while (PQgetCopyData(m_connection, &line, 0) > 0)
        PQfreemem(line);
    while (pg_result* rest = PQgetResult(m_connection))
        PQclear(rest);
}

void PgCopyRows::keepRest()
{
    if (m_done || m_kept)
        return;
    // Every line left, then the command's end: its error, as it would have
    // been read when reached.
    char* line = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(m_connection, &line, 0)) > 0)
        m_rest.emplace_back(line, length);
    pg_result* result = PQgetResult(m_connection);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK)
        m_restError = rowError(m_connection, result);
    PQclear(result);
    while (pg_result* rest = PQgetResult(m_connection))
        PQclear(rest);
    m_kept = true;
    closed();
}

QVariant PgCopyRows::value(int column) const
{
    if (!m_line || column < 0 || column >= int(m_types.size()))
        return QVariant();
    const int type = m_types[size_t(column)];
    const char* text = m_values[size_t(column)];
    if (!text)
        return QVariant(QMetaType(type), nullptr);
    return valueOf(type, m_numeric[size_t(column)], m_precision, text, m_lengths[size_t(column)]);
}

} // namespace tulm::db
