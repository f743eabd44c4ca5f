#pragma once

#include "db/Dialect.h"
#include "db/Error.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace tulm::db {

// Where a connection goes. With SQLite the "server" 127.0.0.1 stands for the
// local data folder and a database is the file <database>.db in it.
struct ConnectionParams {
    Engine engine = Engine::Sqlite;
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database;
    QString user;
    QString password;   // never written to a file or a log
    QString dataFolder; // SQLite only
    // SQLite only: how long a statement waits for another workstation's
    // write to end before it gives up (milliseconds).
    int sqliteBusyTimeout = 10000;
    int connectTimeoutSeconds = 10; // PostgreSQL: how long a server that does not answer is waited for

    QString sqliteFile() const;
};

// One named database connection ("C1" live, "C2" archive restore) with its
// dialect, nested transactions (savepoints inside an open transaction) and
// the server clock.
class Connection {
public:
    explicit Connection(const QString& name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& name() const { return m_name; }

    // Opens the connection; throws Error (Kind::Connection) when it fails.
    // The after-connect handlers run after a successful open.
    void open(const ConnectionParams& params);
    void close();
    bool isOpen() const;

    const ConnectionParams& params() const { return m_params; }
    const Dialect& dialect() const { return *m_dialect; }
    Engine engine() const { return m_dialect->engine(); }
    QSqlDatabase database() const;

    // Handlers run after every successful open and after every close.
    void onAfterConnect(std::function<void()> handler) { m_afterConnect.push_back(std::move(handler)); }
    void onAfterDisconnect(std::function<void()> handler) { m_afterDisconnect.push_back(std::move(handler)); }

    // Transactions nest: the outermost begin() starts a transaction, inner
    // ones set savepoints, so a failed inner step can be undone alone.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // Runs a statement with named parameters (":name"); throws Error.
    QSqlQuery exec(const QString& sql, const QVariantMap& params = {});
    // First column of the first row, or an invalid QVariant when no row.
    QVariant scalar(const QString& sql, const QVariantMap& params = {});

    // The server's local date and time (PostgreSQL: LOCALTIMESTAMP; SQLite:
    // the machine's local clock, which is the server's for an embedded file).
    QDateTime serverNow();
    // A clock override for tests; an invalid value restores the real clock.
    void setClockOverride(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Whether a database exists, and creating / dropping one (maintenance
    // connection to the server; SQLite works on files in the data folder).
    static bool databaseExists(const ConnectionParams& params);
    static void createDatabase(const ConnectionParams& params);
    static void dropDatabase(const ConnectionParams& params);
    static QStringList listDatabases(const ConnectionParams& params);

    // Raises the error of a failed query as Error, with its kind.
    [[noreturn]] void raise(const QSqlError& error, const QString& statement) const;
    // Raises the error of a failed query and keeps the query until the
    // transaction ends: PostgreSQL refuses to free a prepared statement
    // while the transaction is aborted, so it is freed after the rollback.
    [[noreturn]] void fail(QSqlQuery& query, const QString& statement);

private:
    QString m_name;
    ConnectionParams m_params;
    std::unique_ptr<Dialect> m_dialect;
    int m_depth = 0;
    std::vector<std::function<void()>> m_afterConnect;
    std::vector<std::function<void()>> m_afterDisconnect;
    std::function<QDateTime()> m_clock;
    std::vector<QSqlQuery> m_failed; // failed statements kept until the transaction ends
};

// Binds program values converted for the connection's engine: QDate,
// QDateTime, QTime, Money and bool values are stored the same way a Dataset
// stores them. Use it for every statement a form runs itself.
class Query {
public:
    explicit Query(Connection& connection, const QString& sql = {});

    void prepare(const QString& sql);
    Query& bind(const QString& name, const QVariant& value);
    Query& bind(const QString& name, const QVariant& value, Type type);
    void exec(); // throws Error
    bool next() { return m_query.next(); }

    QVariant value(int index) const { return m_query.value(index); }
    QVariant value(const QString& name) const { return m_query.value(name); }
    QVariant value(const QString& name, Type type) const;
    QVariant value(int index, Type type) const;

    QSqlQuery& sql() { return m_query; }
    Connection& connection() { return m_connection; }

private:
    Connection& m_connection;
    QSqlQuery m_query;
    QString m_text;
};

// Begins on construction, rolls back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Connection& c) : m_c(c) { m_c.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_c.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_c.commit();
        m_done = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& m_c;
    bool m_done = false;
};

// Throws Error (Kind::Connection) unless name is a plain database name
// (letters, digits, "_"; at most 63): what may reach the server or a file name.
void checkDatabaseName(const QString& name);

// The type a program value is stored as when no column type is known.
Type typeOfValue(const QVariant& value);

} // namespace tulm::db
