#pragma once

#include "db/Error.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

class QSqlDatabase;

namespace tulm::db {

// Where a database file comes from. A file the program did not make itself
// (an archive, a file to repair) is data from outside: SQL stored in it must
// never run beyond what SQLite itself reads of its schema.
enum class Origin { Own, Outside };

// Puts the connection `db` in the guarded mode of files from outside:
// SQLite's defensive mode, no trust in the functions and virtual tables its
// schema names (trusted_schema off), no extension loading, and ATTACH and
// DETACH refused. The authorizer that refuses them is the one of
// denyAttach below.
void guardOutsideFile(sqlite3* db);
// Whether `db` is in that mode.
bool isGuarded(sqlite3* db);
// The authorizer of a guarded connection: ATTACH and DETACH refused,
// anything else allowed. Another authorizer may call it first.
int denyAttach(void* unused, int action, const char*, const char*, const char*, const char*);

// Every connection opened to `file` from now on, whoever opens it (Qt's
// driver included), is guarded. The file is one this process restored from
// an archive: its content came from outside.
void treatAsOutside(const QString& file);

// The SQLite handle behind a Qt connection, or nullptr for another driver.
sqlite3* sqliteHandleOf(const QSqlDatabase& database);

// An SQLite handle of our own on a database file, beside the Qt driver's:
// for the online backup and the rebuild of a damaged file, which the driver
// does not offer. A file from outside is opened guarded.
class SqliteHandle {
public:
    SqliteHandle(const QString& file, int flags, Origin origin = Origin::Own)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            throw Error(QStringLiteral("Le fichier « %1 » ne peut pas être ouvert : %2").arg(file, message()));
        sqlite3_busy_timeout(m_db, 10000);
        if (origin == Origin::Outside)
            guardOutsideFile(m_db);
    }
    ~SqliteHandle() { sqlite3_close_v2(m_db); }
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    sqlite3* get() const { return m_db; }
    QString message() const { return QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory"); }
    // Runs statements of the program's own; never text read from a file.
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
