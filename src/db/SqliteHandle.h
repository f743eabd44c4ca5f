#pragma once

#include "db/Error.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace tulm::db {

// An SQLite handle of our own on a database file, beside the Qt driver's:
// for the online backup and the rebuild of a damaged file, which the driver
// does not offer.
class SqliteHandle {
public:
    SqliteHandle(const QString& file, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            throw Error(QStringLiteral("Le fichier « %1 » ne peut pas être ouvert : %2").arg(file, message()));
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~SqliteHandle() { sqlite3_close_v2(m_db); }
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    sqlite3* get() const { return m_db; }
    QString message() const { return QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory"); }
    void exec(const QString& sql)
    {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw Error(message(), Error::Kind::Other, sql);
    }

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement of a SqliteHandle.
class SqliteStatement {
public:
    SqliteStatement(const SqliteHandle& db, const QString& sql)
    {
        if (sqlite3_prepare_v2(db.get(), sql.toUtf8().constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
            throw Error(db.message(), Error::Kind::Other, sql);
    }
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    int step() { return sqlite3_step(m_stmt); }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace tulm::db
