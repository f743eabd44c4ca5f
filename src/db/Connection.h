#pragma once

#include "db/Dialect.h"
#include "db/Error.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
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
    // Handlers run after a lost session was opened again (see ensureSession),
    // while `context` lives.
    void onAfterReconnect(QObject* context, std::function<void()> handler);

    // A lost session: the driver found the server gone (it restarted, or
    // closed the connection) as a statement failed. That statement raised
    // Error (Kind::SessionLost) saying so in French, and whether the write
    // under way was recorded; every statement raises it again until the
    // transaction under way has been rolled back, and the next one after
    // that opens the session again (ensureSession).
    bool isSessionLost() const { return m_lost; }
    // Before a statement: a lost session, once no transaction is left open,
    // is opened again with the same account (prepared statements forgotten,
    // to be prepared again at their next use; the session's settings made
    // again), then the after-reconnect handlers run; throws Error when the
    // server still cannot be reached (the next statement tries again).
    void ensureSession();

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

    // Raises the error of a failed query as Error, with its kind; a session
    // the driver finds lost is noted (see isSessionLost). The text is the
    // engine's, or failureText's when the engine gave none.
    [[noreturn]] void raise(const QSqlError& error, const QString& statement);
    // Raises the error of a failed query and keeps the query until the
    // transaction ends: PostgreSQL refuses to free a prepared statement
    // while the transaction is aborted, so it is freed after the rollback.
    [[noreturn]] void fail(QSqlQuery& query, const QString& statement);
    // The same with an error the query's rows gave as they were read.
    [[noreturn]] void fail(QSqlQuery& query, const QSqlError& error, const QString& statement);

    // Before a statement runs: the rows of a read still taking them from the
    // connection are all taken first (Dialect::settleReads). Every statement
    // this class and Statement run does it; a QSqlQuery run on the database
    // directly must do it first.
    void settleReads() const;

    // Prepared statements kept for reuse (see Statement): how many, and
    // dropping them all (done on close, and after a statement that changes
    // the schema: a table read by a kept statement may no longer be the same).
    int preparedCount() const { return m_preparedCount; }
    void forgetStatements();

    // How many prepared statements are kept at most; the least recently
    // used idle one goes first.
    static constexpr int MaxPrepared = 100;
    // A kept statement that read more rows than this in one buffered result
    // is not kept: the driver would hold its rows until the next use.
    static constexpr int MaxKeptRows = 1000;

private:
    friend class Statement;
    struct Prepared {
        QString sql;
        QSqlQuery query;
        bool inUse = false;
        bool kept = true; // false once dropped from the cache
        quint64 lastUse = 0;
    };
    std::shared_ptr<Prepared> lend(const QString& sql, bool forwardOnly);
    void giveBack(const std::shared_ptr<Prepared>& statement);
    void drop(const std::shared_ptr<Prepared>& statement);
    void evictIdle();
    void startSession();
    // The error every statement of a lost session raises.
    Error sessionLost(const QString& statement) const;

    QString m_name;
    ConnectionParams m_params;
    std::unique_ptr<Dialect> m_dialect;
    int m_depth = 0;
    std::vector<std::function<void()>> m_afterConnect;
    std::vector<std::function<void()>> m_afterDisconnect;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_afterReconnect;
    bool m_opened = false; // from a successful open to close, even when the driver found the session lost
    bool m_lost = false;
    std::function<QDateTime()> m_clock;
    // Failed statements, and prepared ones dropped while a transaction is
    // open, kept until it ends (it may be aborted: the server would refuse
    // to free them).
    std::vector<QSqlQuery> m_failed;
    QHash<QString, std::vector<std::shared_ptr<Prepared>>> m_prepared; // by SQL text
    int m_preparedCount = 0;
    quint64 m_uses = 0;
};

// A prepared statement of a connection, lent for one use. The first use of
// a SQL text prepares it; later uses of the same text reuse the prepared
// statement (PostgreSQL then sends only its EXECUTE) until the connection
// closes. A text already in use (a read still open when the same statement
// runs again) is lent a statement of its own. Bound values are cleared when
// it is lent; its result ends when it is given back (destruction).
class Statement {
public:
    Statement(Connection& connection, const QString& sql, bool forwardOnly = true); // throws Error
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    QSqlQuery& query() { return m_prepared->query; }
    const QString& text() const { return m_prepared->sql; }
    void exec(); // throws Error
    // Raises the statement's last error as Error. The statement stays
    // prepared for its next use: nothing needs freeing in a failed transaction.
    [[noreturn]] void fail();

private:
    Connection& m_connection;
    std::shared_ptr<Connection::Prepared> m_prepared;
};

// Binds program values converted for the connection's engine: QDate,
// QDateTime, QTime, Money and bool values are stored the same way a Dataset
// stores them. Use it for every statement a form runs itself. Its statement
// is one the connection keeps prepared (Statement); by default it reads its
// whole result at exec, so other statements may run while its rows are read.
class Query {
public:
    explicit Query(Connection& connection, const QString& sql = {});

    void prepare(const QString& sql);
    Query& bind(const QString& name, const QVariant& value);
    Query& bind(const QString& name, const QVariant& value, Type type);
    void exec(); // throws Error
    bool next() { return sql().next(); }

    QVariant value(int index) const { return current().value(index); }
    QVariant value(const QString& name) const { return current().value(name); }
    QVariant value(const QString& name, Type type) const;
    QVariant value(int index, Type type) const;

    // The statement's query; before prepare, a blank query whose forward-only
    // setting the prepared statement takes.
    QSqlQuery& sql() { return m_statement ? m_statement->query() : m_blank; }
    Connection& connection() { return m_connection; }

private:
    const QSqlQuery& current() const { return m_statement ? m_statement->query() : m_blank; }

    Connection& m_connection;
    QSqlQuery m_blank;
    std::unique_ptr<Statement> m_statement;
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

// What a failed statement did to the data when the session was lost during it.
enum class LostWrite {
    None,        // a read outside any transaction: nothing was being written
    NotRecorded, // inside a transaction the server dropped: nothing of it is in
    Unknown,     // a commit, or a write outside a transaction, whose answer never came
};
LostWrite lostWriteOf(const QString& statement, int transactionDepth);
// What the user is told when the session to the server was lost.
QString sessionLostText(LostWrite write);

// The type a program value is stored as when no column type is known.
Type typeOfValue(const QVariant& value);

} // namespace tulm::db
