/*
 * The engine is read from the environment, and serverParams() turns it into connection parameters
 * that the rest builds on. TestDatabase adds a unique name, creates the database, opens it and
 * drops it at the end; ExtraDatabases does the same for a list of names on a given server. Errors
 * are thrown while setting up but swallowed while cleaning up.
 */
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>

#include <atomic>
#include <stdexcept>

namespace tulm::test {

db::Engine TestDatabase::engine()
{
    return db::engineFromName(qEnvironmentVariable("TULM_TEST_ENGINE", QStringLiteral("sqlite")));
}

TestDatabase::TestDatabase(const QString& connectionName)
{
    // The process id separates test programs running at once on one server, the counter the
    // databases within one program: process 4321 makes tulm_test_4321_1, then tulm_test_4321_2.
    static std::atomic<int> counter{0};
    m_params = serverParams(m_dir.path());
    m_params.database = QStringLiteral("tulm_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    db::Connection::createDatabase(m_params);
    m_connection = std::make_unique<db::Connection>(connectionName);
    m_connection->open(m_params);
}

db::ConnectionParams TestDatabase::serverParams(const QString& dataFolder)
{
    db::ConnectionParams p;
    p.engine = engine();
    if (p.engine == db::Engine::Postgres) {
        // Host and user have defaults but the port has none, so a missing or empty variable stops
        // the test here.
        if (qEnvironmentVariableIsEmpty("TULM_PG_PORT"))
            throw std::runtime_error("TULM_PG_PORT is not set: start the test cluster with scripts/pg-test");
        p.host = qEnvironmentVariable("TULM_PG_HOST", QStringLiteral("127.0.0.1"));
        p.port = qEnvironmentVariableIntValue("TULM_PG_PORT");
        p.user = qEnvironmentVariable("TULM_PG_USER", QStringLiteral("postgres"));
    } else {
        p.dataFolder = dataFolder;
    }
    return p;
}

TestDatabase::~TestDatabase()
{
    // Closed before the drop: PostgreSQL refuses to drop a database that still has sessions.
    m_connection.reset();
    try {
        db::Connection::dropDatabase(m_params);
    } catch (...) {
    }
}

std::unique_ptr<db::Connection> TestDatabase::openAnother(const QString& connectionName)
{
    auto c = std::make_unique<db::Connection>(connectionName);
    c->open(m_params);
    return c;
}

QStringList TestDatabase::tables()
{
    QStringList out;
    for (const QString& t : m_connection->database().tables())
        out << t.toLower();
    return out;
}

// In process 4321 on PostgreSQL, "Archive" becomes "Archive_p4321". On SQLite the tag stays empty,
// so names are unchanged and ours() keeps every name.
ExtraDatabases::ExtraDatabases(const db::ConnectionParams& base) : m_base(base)
{
    if (base.engine == db::Engine::Postgres)
        m_tag = QStringLiteral("_p%1").arg(QCoreApplication::applicationPid());
}

ExtraDatabases::~ExtraDatabases()
{
    for (const QString& n : m_created) {
        // One try for each name, so a failed drop does not keep the others from being dropped.
        try {
            db::Connection::dropDatabase(with(n));
        } catch (...) {
        }
    }
}

QStringList ExtraDatabases::names(const QStringList& bases) const
{
    QStringList out;
    for (const QString& b : bases)
        out << name(b);
    return out;
}

void ExtraDatabases::create(const QStringList& bases)
{
    for (const QString& b : bases) {
        const db::ConnectionParams p = with(name(b));
        if (db::Connection::databaseExists(p))
            db::Connection::dropDatabase(p);
        db::Connection::createDatabase(p);
        // Noted only once created, so the destructor does not try to drop a database whose
        // creation failed.
        m_created << name(b);
    }
}

QStringList ExtraDatabases::ours(const QStringList& names) const
{
    QStringList out;
    for (const QString& n : names)
        if (n.endsWith(m_tag))
            out << n;
    return out;
}

db::ConnectionParams ExtraDatabases::with(const QString& database) const
{
    db::ConnectionParams p = m_base;
    p.database = database;
    return p;
}

QString screenshotFolder()
{
    QString dir = qEnvironmentVariable("TULM_SCREENSHOTS");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("tulm-test-screenshots"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace tulm::test
