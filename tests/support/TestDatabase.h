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
    // The server of the engine the test runs on, without a database: the
    // private PostgreSQL cluster, or the given folder for SQLite.
    static db::ConnectionParams serverParams(const QString& dataFolder);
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

// Further databases made for one test on the server of `base` and dropped
// after it. On the shared PostgreSQL cluster their names carry a mark of this
// process (tag) and only marked names count as the test's own; in a SQLite
// folder of the test's own the names stay exact.
class ExtraDatabases {
public:
    explicit ExtraDatabases(const db::ConnectionParams& base);
    ~ExtraDatabases();

    QString name(const QString& base) const { return base + m_tag; }
    QStringList names(const QStringList& bases) const;
    // Creates each database (dropping one left over by an interrupted run).
    void create(const QStringList& bases);
    // The names of a listing that this test created or marked, in order.
    QStringList ours(const QStringList& names) const;
    const QString& tag() const { return m_tag; }

private:
    db::ConnectionParams with(const QString& database) const;

    db::ConnectionParams m_base;
    QString m_tag;
    QStringList m_created;
};

// Folder for screenshots of the windows a test opens (build/test-screenshots).
QString screenshotFolder();

} // namespace tulm::test
