/*
 * Puts SQLite connections to registered files in guarded mode as they open. treatAsOutside()
 * records a file and installs a process-wide open hook; the hook looks up each new connection's
 * main file in that mutex-protected set and calls guardOutsideFile() on a match. Register a file
 * before opening it, as the hook does not reach connections already open.
 */
#include "db/SqliteHandle.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <mutex>

namespace tulm::db {

namespace {

// One spelling per file: links and relative parts resolved.
QString fileKey(const QString& file)
{
    const QFileInfo info(file);
    // Empty when the file does not exist; the absolute path then serves as the key.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

struct OutsideFiles {
    QMutex mutex;
    QSet<QString> files;
};

OutsideFiles& outsideFiles()
{
    static OutsideFiles registry;
    return registry;
}

bool isOutside(const char* file)
{
    if (!file || !*file)
        return false; // in memory or temporary
    OutsideFiles& r = outsideFiles();
    const QMutexLocker lock(&r.mutex);
    // The empty test spares the file system lookup while nothing is registered.
    return !r.files.isEmpty() && r.files.contains(fileKey(QString::fromUtf8(file)));
}

// Runs as every SQLite connection of the process opens.
int guardOnOpen(sqlite3* db, char**, const sqlite3_api_routines*)
{
    if (isOutside(sqlite3_db_filename(db, "main")))
        guardOutsideFile(db);
    return SQLITE_OK;
}

} // namespace

int denyAttach(void*, int action, const char*, const char*, const char*, const char*)
{
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

void guardOutsideFile(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_set_authorizer(db, &denyAttach, nullptr);
}

bool isGuarded(sqlite3* db)
{
    // Starting from the unguarded values makes a query that sets nothing count as not guarded.
    int defensive = 0;
    int trusted = 1;
    // A value of -1 reads the setting without changing it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
    return defensive == 1 && trusted == 0;
}

void treatAsOutside(const QString& file)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // SQLite declares the parameter as a function without arguments but calls it with the
        // three of guardOnOpen, hence the cast.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&guardOnOpen));
    });
    OutsideFiles& r = outsideFiles();
    const QMutexLocker lock(&r.mutex);
    r.files.insert(fileKey(file));
}

sqlite3* sqliteHandleOf(const QSqlDatabase& database)
{
    if (!database.isValid() || !database.driver())
        return nullptr;
    const QVariant handle = database.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer itself, so its data is the address of a pointer; the type name
    // was checked before this cast.
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace tulm::db
