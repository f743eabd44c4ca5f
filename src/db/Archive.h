#pragma once

#include "db/Connection.h"

#include <QString>

namespace tulm::db {

// Full backups of a database into one archive file, and their restore into
// another database of the same server.
//
// SQLite: the online backup of SQLite, a consistent copy taken while other
// connections keep working (the archive is a database file of its own).
// PostgreSQL: pg_dump in its compressed custom format and pg_restore, run
// with their arguments as a list and the password in their environment only.

// Writes the database `source` names to `file`, replacing what the file held.
// The file's folder must exist. Throws Error.
void backupDatabase(const ConnectionParams& source, const QString& file);

// Makes the database `target` names again from an archive file: the database
// is dropped (other connections to it are ended) and created from the file.
// Throws Error; the target is then missing or incomplete, never half-swapped
// on SQLite (the old file stays until the restored copy is whole). On SQLite
// every later connection to the restored file runs guarded (SqliteHandle.h:
// treatAsOutside): an archive is a file from outside.
void restoreDatabase(const ConnectionParams& target, const QString& file);

} // namespace tulm::db
