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
    static std::atomic<int> counter{0};
    m_params.engine = engine();
    m_params.database = QStringLiteral("tulm_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    if (m_params.engine == db::Engine::Postgres) {
        if (qEnvironmentVariableIsEmpty("TULM_PG_PORT"))
            throw std::runtime_error("TULM_PG_PORT is not set: start the test cluster with scripts/pg-test");
        m_params.host = qEnvironmentVariable("TULM_PG_HOST", QStringLiteral("127.0.0.1"));
        m_params.port = qEnvironmentVariableIntValue("TULM_PG_PORT");
        m_params.user = qEnvironmentVariable("TULM_PG_USER", QStringLiteral("postgres"));
    } else {
        m_params.dataFolder = m_dir.path();
    }
    db::Connection::createDatabase(m_params);
    m_connection = std::make_unique<db::Connection>(connectionName);
    m_connection->open(m_params);
}

TestDatabase::~TestDatabase()
{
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

QString screenshotFolder()
{
    QString dir = qEnvironmentVariable("TULM_SCREENSHOTS");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("tulm-test-screenshots"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace tulm::test
