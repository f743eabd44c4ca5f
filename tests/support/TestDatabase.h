#pragma once

#include "db/Connection.h"
#include "db/Schema.h"

#include <QTemporaryDir>

#include <memory>

namespace tulm::test {

// A fresh, empty database on the engine the test runs on (env
// TULM_TEST_ENGINE: "sqlite" (default) or "postgresql"). SQLite uses a file
// in a temporary folder; PostgreSQL a new database on the private cluster
// started by scripts/pg-test (TULM_PG_HOST/PORT/USER). Dropped on destruction.
class TestDatabase {
public:
    explicit TestDatabase(const QString& connectionName = QStringLiteral("C1"));
    ~TestDatabase();

    static db::Engine engine();
    db::Connection& connection() { return *m_connection; }
    const db::ConnectionParams& params() const { return m_params; }

    // A second connection to the same database (for concurrency tests).
    std::unique_ptr<db::Connection> openAnother(const QString& connectionName);
    // The table names that exist, lower-cased.
    QStringList tables();

private:
    QTemporaryDir m_dir;
    db::ConnectionParams m_params;
    std::unique_ptr<db::Connection> m_connection;
};

// Folder for screenshots of the windows a test opens (build/test-screenshots).
QString screenshotFolder();

} // namespace tulm::test
