/*
 * Saves a whole database to one archive file and rebuilds a database from such a file, through
 * SQLite's backup API for one engine and the PostgreSQL command-line tools for the other. Both
 * directions check the database name first. SQLite copies, and PostgreSQL dumps, go to a temporary
 * file beside the destination and are renamed into place once complete; a PostgreSQL restore
 * instead drops and recreates the target before loading it. Errors from the engine work are
 * rethrown with the database or archive named.
 */
#include "db/Archive.h"

#include "db/Error.h"
#include "db/SqliteHandle.h"
#include "db/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tulm::db {

namespace {

// Copies the database file `from` into the new file `to` by SQLite's online
// backup (one step, from one snapshot of the source). The copy keeps its
// journal beside it only while it is written: it is one self-contained file.
void copySqlite(const QString& from, Origin origin, const QString& to)
{
    QFile::remove(to);
    SqliteHandle source(from, SQLITE_OPEN_READONLY, origin);
    SqliteHandle target(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup)
        throw Error(target.message());
    int rc = SQLITE_OK;
    // A step of -1 copies all pages in one call and ends in SQLITE_DONE. Only a busy or locked
    // database is retried, with 200 pauses of 50 ms, so about 10 seconds of sleep at most.
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(50);
    }
    // Frees the backup whatever the outcome, and before the target runs its next statement; the
    // verdict is the rc kept from the last step.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw Error(QString::fromUtf8(sqlite3_errstr(rc)));
    // The copied pages carry the source's journal mode, which Connection sets to WAL, so the copy
    // has to be switched back.
    target.exec(QStringLiteral("pragma journal_mode=delete"));
}

void removeSqliteFiles(const QString& file)
{
    // A leftover -wal or -journal could be applied to the next database file given the same name.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(file);
}

// The new file `part` takes the place of `file`.
void replaceWith(const QString& part, const QString& file)
{
    removeSqliteFiles(file);
    // QFile::rename does not overwrite, so a file that could not be removed counts as a failure.
    if (QFileInfo::exists(file) || !QFile::rename(part, file)) {
        QFile::remove(part);
        throw Error(QStringLiteral("Le fichier « %1 » ne peut pas être remplacé.").arg(file));
    }
}

QStringList postgresConnectionArguments(const ConnectionParams& p)
{
    // With --no-password the tool fails instead of waiting for a prompt nobody would answer.
    QStringList args{QStringLiteral("--no-password"), QStringLiteral("--host=") + p.host,
                     QStringLiteral("--port=") + QString::number(p.port)};
    if (!p.user.isEmpty())
        args << QStringLiteral("--username=") + p.user;
    args << QStringLiteral("--dbname=") + p.database;
    return args;
}

void requireFolderOf(const QString& file)
{
    const QFileInfo info(file);
    if (!info.absoluteDir().exists())
        throw Error(QStringLiteral("Le dossier « %1 » n'existe pas : créez-le avant de sauvegarder.")
                        .arg(QDir::toNativeSeparators(info.absolutePath())));
}

} // namespace

void backupDatabase(const ConnectionParams& source, const QString& file)
{
    checkDatabaseName(source.database);
    requireFolderOf(file);
    // Written beside the archive, then put in its place: a failed backup
    // leaves the previous archive of that name as it was.
    const QString part = file + QStringLiteral(".part");
    try {
        if (source.engine == Engine::Sqlite) {
            if (!QFileInfo::exists(source.sqliteFile()))
                throw Error(QStringLiteral("La base « %1 » n'existe pas.").arg(source.database));
            copySqlite(source.sqliteFile(), Origin::Own, part);
        } else {
            QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--file=") + part};
            args << postgresConnectionArguments(source);
            runTool(QStringLiteral("pg_dump"), args, postgresToolEnvironment(source.password));
        }
    } catch (const Error& e) {
        QFile::remove(part);
        throw Error(QStringLiteral("La sauvegarde de « %1 » a échoué : %2").arg(source.database, e.message()));
    }
    // Needed because QFile::rename refuses an existing destination.
    QFile::remove(file);
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        throw Error(QStringLiteral("L'archive « %1 » ne peut pas être écrite.").arg(QDir::toNativeSeparators(file)));
    }
}

void restoreDatabase(const ConnectionParams& target, const QString& file)
{
    checkDatabaseName(target.database);
    // Tested before anything is dropped, so a mistyped path does not cost the target its data.
    if (!QFileInfo(file).isFile())
        throw Error(QStringLiteral("L'archive « %1 » est introuvable.").arg(QDir::toNativeSeparators(file)));
    try {
        if (target.engine == Engine::Sqlite) {
            // In the same folder, the final rename stays within one file system; the suffix also
            // keeps the file out of listDatabases, which matches *.db.
            const QString part = target.sqliteFile() + QStringLiteral(".restore");
            try {
                copySqlite(file, Origin::Outside, part);
            } catch (...) {
                removeSqliteFiles(part);
                throw;
            }
            replaceWith(part, target.sqliteFile());
            // The restored database holds what the archive held: whoever
            // opens it works on data from outside.
            treatAsOutside(target.sqliteFile());
            return;
        }
        Connection::dropDatabase(target);
        Connection::createDatabase(target);
        // Roles named in the archive need not exist on this server. The load is one transaction,
        // so a failure leaves the newly created database empty.
        QStringList args{QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                         QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction")};
        // The -- ends the options: an archive name starting with a dash is still read as a file.
        args << postgresConnectionArguments(target) << QStringLiteral("--") << file;
        runTool(QStringLiteral("pg_restore"), args, postgresToolEnvironment(target.password));
    } catch (const Error& e) {
        throw Error(QStringLiteral("La restauration de l'archive « %1 » a échoué : %2")
                        .arg(QFileInfo(file).fileName(), e.message()));
    }
}

} // namespace tulm::db
