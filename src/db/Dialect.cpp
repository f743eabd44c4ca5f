#include "db/Dialect.h"

#include "db/Money.h"
#include "db/PgRows.h"
#include "db/SqliteRows.h"

#include <QDate>
#include <QSqlDatabase>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace tulm::db {

QString engineName(Engine engine)
{
    return engine == Engine::Postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
}

Engine engineFromName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == u"postgresql" || n == u"postgres" || n == u"pg")
        return Engine::Postgres;
    return Engine::Sqlite;
}

namespace {

// Reads n decimal digits at s[pos]; -1 when one is not a digit.
int digitsAt(const QString& s, qsizetype pos, int n)
{
    if (pos + n > s.size())
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// The stored forms are fixed ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss.zzz",
// "HH:mm:ss.zzz"): they are read digit by digit, which costs far less than
// the general parser when a dataset reads many thousands of rows. Anything
// else goes through QDate/QTime's own parser.
QDate parseDate(const QString& s)
{
    if (s.size() >= 10 && s[4] == u'-' && s[7] == u'-') {
        const int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
        if (y >= 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    return QDate::fromString(s.left(10), QString::fromLatin1(DateFormat));
}

// "HH:mm[:ss[.zzz]]" at s[pos], nothing else after it; invalid otherwise.
QTime timeAt(const QString& s, qsizetype pos)
{
    const qsizetype n = s.size() - pos;
    if (n < 5 || s[pos + 2] != u':')
        return {};
    const int h = digitsAt(s, pos, 2), mi = digitsAt(s, pos + 3, 2);
    int sec = 0, ms = 0;
    if (n >= 8) {
        if (s[pos + 5] != u':' || (sec = digitsAt(s, pos + 6, 2)) < 0)
            return {};
        if (n > 8) {
            if (s[pos + 8] != u'.' || n < 10)
                return {};
            // Fractions of any length: milliseconds, truncated.
            const int digits = int(std::min<qsizetype>(n - 9, 3));
            ms = digitsAt(s, pos + 9, digits);
            for (int k = digits; k < 3; ++k)
                ms *= 10;
            for (qsizetype k = pos + 9 + digits; k < s.size(); ++k)
                if (!s[k].isDigit())
                    return {};
        }
    } else if (n != 5) {
        return {};
    }
    if (h < 0 || mi < 0 || ms < 0)
        return {};
    return QTime(h, mi, sec, ms);
}

QDateTime parseDateTime(const QString& text)
{
    QString s = text.trimmed();
    if (s.size() >= 11 && s[10] == u'T')
        s[10] = u' ';
    if (s.size() == 10)
        return QDateTime(parseDate(s), QTime(0, 0));
    if (s.size() >= 16 && s[10] == u' ') {
        const QDate d = parseDate(s);
        const QTime t = timeAt(s, 11);
        if (d.isValid() && t.isValid())
            return QDateTime(d, t);
    }
    QDateTime dt = QDateTime::fromString(s.left(23), QString::fromLatin1(DateTimeFormat));
    if (!dt.isValid())
        dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s.left(16), QStringLiteral("yyyy-MM-dd HH:mm"));
    return dt;
}

QTime parseTime(const QString& text)
{
    const QString s = text.trimmed();
    const QTime fast = timeAt(s, 0);
    if (fast.isValid())
        return fast;
    QTime t = QTime::fromString(s.left(12), QStringLiteral("HH:mm:ss.zzz"));
    if (!t.isValid())
        t = QTime::fromString(s.left(8), QString::fromLatin1(TimeFormat));
    if (!t.isValid())
        t = QTime::fromString(s.left(5), QStringLiteral("HH:mm"));
    return t;
}

// A date-time as the wall-clock time it shows, without any time-zone shift.
QDateTime wallClock(const QDateTime& dt)
{
    if (!dt.isValid())
        return dt;
    if (dt.timeSpec() == Qt::LocalTime)
        return dt;
    // The driver may hand a timestamp-without-zone back as UTC; the value
    // stored is the server's wall-clock time, so keep its fields as they are.
    const QDateTime utc = dt.toUTC();
    return QDateTime(utc.date(), utc.time(), Qt::LocalTime);
}

} // namespace

QVariant Dialect::toDb(const QVariant& value, Type type) const
{
    if (!value.isValid() || value.isNull())
        return QVariant(); // an unset value is a NULL
    switch (type) {
    case Type::Money:
        if (value.metaType() == QMetaType::fromType<Money>())
            return QVariant::fromValue<qlonglong>(value.value<Money>().raw());
        if (value.metaType().id() == QMetaType::QString) {
            const auto m = Money::parse(value.toString());
            return m ? QVariant::fromValue<qlonglong>(m->raw()) : QVariant();
        }
        // Integers are whole units of currency.
        return QVariant::fromValue<qlonglong>(value.toLongLong() * Money::Scale);
    case Type::Date: {
        QDate d = value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().date()
                  : value.metaType().id() == QMetaType::QString ? parseDate(value.toString())
                                                                : value.toDate();
        return d.isValid() ? QVariant(d.toString(QString::fromLatin1(DateFormat))) : QVariant();
    }
    case Type::DateTime: {
        QDateTime dt = value.metaType().id() == QMetaType::QDate  ? QDateTime(value.toDate(), QTime(0, 0))
                       : value.metaType().id() == QMetaType::QString ? parseDateTime(value.toString())
                                                                     : wallClock(value.toDateTime());
        return dt.isValid() ? QVariant(dt.toString(QString::fromLatin1(DateTimeFormat))) : QVariant();
    }
    case Type::Time: {
        QTime t = value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().time()
                  : value.metaType().id() == QMetaType::QString ? parseTime(value.toString())
                                                                : value.toTime();
        return t.isValid() ? QVariant(t.toString(QStringLiteral("HH:mm:ss.zzz"))) : QVariant();
    }
    case Type::Bool:
        return QVariant(value.toBool());
    case Type::Integer:
        return QVariant(value.toInt());
    case Type::BigInt:
        return QVariant(value.toLongLong());
    case Type::Real:
        return QVariant(value.toDouble());
    case Type::Text:
    case Type::Memo:
        return QVariant(value.toString());
    case Type::Blob:
        return QVariant(value.toByteArray());
    }
    return value;
}

QVariant Dialect::fromDb(const QVariant& value, Type type) const
{
    if (value.isNull())
        return QVariant();
    switch (type) {
    case Type::Money:
        return QVariant::fromValue(Money::fromRaw(value.toLongLong()));
    case Type::Date:
        if (value.metaType().id() == QMetaType::QString)
            return parseDate(value.toString());
        if (value.metaType().id() == QMetaType::QDateTime)
            return wallClock(value.toDateTime()).date();
        return value.toDate();
    case Type::DateTime:
        if (value.metaType().id() == QMetaType::QString)
            return parseDateTime(value.toString());
        if (value.metaType().id() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        return wallClock(value.toDateTime());
    case Type::Time:
        if (value.metaType().id() == QMetaType::QString)
            return parseTime(value.toString());
        return value.toTime();
    case Type::Bool:
        return QVariant(value.toBool());
    case Type::Integer:
        return QVariant(value.toInt());
    case Type::BigInt:
        return QVariant(value.toLongLong());
    case Type::Real:
        return QVariant(value.toDouble());
    case Type::Text:
    case Type::Memo:
        return QVariant(value.toString());
    case Type::Blob:
        return QVariant(value.toByteArray());
    }
    return value;
}

std::unique_ptr<RowSource> Dialect::rows(QSqlQuery& query) const
{
    return std::make_unique<DriverRows>(query);
}

std::unique_ptr<RowSource> Dialect::rowsAgain(const QSqlDatabase&, const QString&, const QSqlRecord&, bool& again) const
{
    again = false;
    return nullptr;
}

void Dialect::settleReads(const QSqlDatabase&) const {}

QString Dialect::limit(const QString& select, int n) const
{
    return select + QStringLiteral(" limit ") + QString::number(n);
}

QString Dialect::concat(const QStringList& parts) const
{
    return u'(' + parts.join(QStringLiteral(" || ")) + u')';
}

namespace {

QString typeName(Type type, int size, bool postgres)
{
    switch (type) {
    // On SQLite a lone "INTEGER" primary key becomes the row id, which fills
    // in a number instead of refusing a missing one: "INT" and "BIGINT" keep
    // integer affinity without that.
    case Type::Integer: return postgres ? QStringLiteral("INTEGER") : QStringLiteral("INT");
    case Type::BigInt: return QStringLiteral("BIGINT");
    case Type::Money: return QStringLiteral("BIGINT");
    case Type::Text: return postgres ? QStringLiteral("VARCHAR(%1)").arg(size) : QStringLiteral("TEXT");
    case Type::Memo: return QStringLiteral("TEXT");
    case Type::Bool: return postgres ? QStringLiteral("BOOLEAN") : QStringLiteral("INTEGER");
    case Type::Date: return postgres ? QStringLiteral("DATE") : QStringLiteral("TEXT");
    case Type::DateTime: return postgres ? QStringLiteral("TIMESTAMP(3)") : QStringLiteral("TEXT");
    case Type::Time: return postgres ? QStringLiteral("TIME(3)") : QStringLiteral("TEXT");
    case Type::Real: return postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    case Type::Blob: return postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

class SqliteDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::Sqlite; }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    bool identityInline() const override { return true; }

    QString columnDefinition(const Column& c, bool identityIsPrimaryKey) const override
    {
        if (c.isIdentity() && identityIsPrimaryKey)
            return c.name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
        QString def = c.name + u' ' + typeName(c.type, c.size, false);
        if (c.isRequired())
            def += QStringLiteral(" NOT NULL");
        return def;
    }

    QString currentTimestampSql() const override
    {
        return QStringLiteral("select strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')");
    }
    QString listDatabasesSql() const override { return {}; }

    QString likeInsensitive(const QString& expression, const QString& parameter) const override
    {
        // SQLite's LIKE ignores the case of ASCII letters only; lower() on
        // both sides keeps the comparison the same for accented text.
        return QStringLiteral("lower(%1) like lower(%2)").arg(expression, parameter);
    }

    QString insertLockSql() const override { return {}; }
    bool preparesPlainReads() const override { return true; }
    QString refreshStatisticsSql(const QString&) const override { return {}; }

    std::unique_ptr<RowSource> rows(QSqlQuery& query) const override
    {
        // The driver reads each text as UTF-16, which SQLite converts from
        // its UTF-8 for it: read straight from the statement where it may be.
        if (auto direct = SqliteRows::of(query))
            return direct;
        return Dialect::rows(query);
    }

    bool isUniqueViolation(const QSqlError& e) const override
    {
        const QString code = e.nativeErrorCode();
        // SQLITE_CONSTRAINT_UNIQUE (2067) and SQLITE_CONSTRAINT_PRIMARYKEY (1555).
        return code == u"2067" || code == u"1555" || e.databaseText().contains(u"UNIQUE constraint failed");
    }
    bool isConnectionError(const QSqlError& e) const override
    {
        return e.type() == QSqlError::ConnectionError;
    }

    // A database file has no server to lose: a failed statement, whatever
    // type the driver gives its error, leaves the connection as it was.
    bool isSessionLost(const QSqlDatabase&, const QSqlError&) const override { return false; }

    QString nullSafeEquals(const QString& expression, const QString& parameter) const override
    {
        return QStringLiteral("%1 is %2").arg(expression, parameter);
    }

    bool isBusy(const QSqlError& e) const override
    {
        // SQLITE_BUSY (5) and SQLITE_LOCKED (6), with their extended codes,
        // once the busy time-out has run out.
        bool ok = false;
        const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
        return ok && (code == 5 || code == 6);
    }

    // Dates are ISO text: strftime reads both the date and the date-time forms.
    QString yearOf(const QString& expression) const override
    {
        return QStringLiteral("cast(strftime('%Y', %1) as integer)").arg(expression);
    }
    QString monthOf(const QString& expression) const override
    {
        return QStringLiteral("cast(strftime('%m', %1) as integer)").arg(expression);
    }
};

class PostgresDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::Postgres; }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    bool identityInline() const override { return false; }

    QString columnDefinition(const Column& c, bool) const override
    {
        QString def = c.name + u' ' + typeName(c.type, c.size, true);
        if (c.isIdentity())
            def += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
        if (c.isRequired())
            def += QStringLiteral(" NOT NULL");
        return def;
    }

    QString currentTimestampSql() const override { return QStringLiteral("select LOCALTIMESTAMP(3)"); }
    QString listDatabasesSql() const override
    {
        return QStringLiteral("select datname from pg_database where not datistemplate order by datname");
    }

    QString likeInsensitive(const QString& expression, const QString& parameter) const override
    {
        return QStringLiteral("%1 ilike %2").arg(expression, parameter);
    }

    bool preparesPlainReads() const override { return false; }

    std::unique_ptr<RowSource> rows(QSqlQuery& query) const override
    {
        // The driver decodes each value anew, its column's type included:
        // read straight from libpq's rows where it may be.
        if (auto direct = PgRows::of(query))
            return direct;
        return Dialect::rows(query);
    }
    std::unique_ptr<RowSource> rowsAgain(const QSqlDatabase& database, const QString& select,
                                         const QSqlRecord& columns, bool& again) const override
    {
        // A query read in single-row mode costs a result of libpq's for each
        // row; sent by COPY, a row is one line of text.
        return PgCopyRows::start(database, select, columns, again);
    }
    void settleReads(const QSqlDatabase& database) const override { PgOpenRead::settle(database.driver()); }
    QString refreshStatisticsSql(const QString& table) const override { return QStringLiteral("analyze ") + table; }
    QString insertLockSql() const override
    {
        // A transaction-level advisory lock keyed by the table name (the
        // first key sets these locks apart from any other use).
        return QStringLiteral("select pg_advisory_xact_lock(7411, hashtext(lower(:t)))");
    }

    bool isUniqueViolation(const QSqlError& e) const override
    {
        return e.nativeErrorCode() == u"23505";
    }
    bool isConnectionError(const QSqlError& e) const override
    {
        const QString code = e.nativeErrorCode();
        return e.type() == QSqlError::ConnectionError || code.startsWith(u"08") || code == u"57P01";
    }

    bool isSessionLost(const QSqlDatabase& database, const QSqlError& e) const override
    {
        // The driver closes a connection it finds bad after a statement.
        if (!database.isOpen())
            return true;
        // libpq marks its connection bad once the server is gone; a driver
        // calling another libpq leaves only its error to tell.
        if (const std::optional<bool> lost = PgRows::connectionLost(database.driver()))
            return *lost;
        return isConnectionError(e);
    }

    QString nullSafeEquals(const QString& expression, const QString& parameter) const override
    {
        return QStringLiteral("%1 is not distinct from %2").arg(expression, parameter);
    }

    // A writer waits for the lock it needs until the other transaction ends.
    bool isBusy(const QSqlError&) const override { return false; }

    QString yearOf(const QString& expression) const override
    {
        return QStringLiteral("cast(extract(year from %1) as integer)").arg(expression);
    }
    QString monthOf(const QString& expression) const override
    {
        return QStringLiteral("cast(extract(month from %1) as integer)").arg(expression);
    }
};

} // namespace

std::unique_ptr<Dialect> Dialect::create(Engine engine)
{
    if (engine == Engine::Postgres)
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

} // namespace tulm::db
