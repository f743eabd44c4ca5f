#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tulm::core {

// Archive files: "<name>__YYYY-MM-DD__HH-MM.zqbak" in "<archive folder>/<database>/".
inline constexpr QStringView ArchiveExtension = u".zqbak";

// The database an archive is opened as, on the server of the live one.
QString ArchiveDatabaseName();
// Tests only: another name (an empty one restores "TULM_DUDAREDUDIDO_ARCHIVE").
void setArchiveDatabaseName(const QString& name);

// A name typed for an archive, made safe for a file name: folder separators,
// ".." and control characters taken out, blanks trimmed. Empty when nothing
// usable is left.
QString cleanArchiveName(const QString& typed);

// The archive file name for a name typed at `now` (the workstation's clock):
// ARCHIVE at 5 March 2026 09:07 gives "ARCHIVE__2026-03-05__09-07.zqbak".
QString archiveFileName(const QString& name, const QDateTime& now);

// The workstation's archive folder: the setting Dossier_Archive, else the
// folder ARCHIVE of the data folder.
QString archiveRoot();
// The folder of one database's archives.
QString archiveFolder(const QString& database);
// The folder a backup of `database` goes to. The default one (no
// Dossier_Archive set) is made when missing, so that a new office's first
// backup works; a folder the setting names is never made in its place.
QString backupFolder(const QString& database);

// What a folder holds under "*.zqbak", in the order the file system gives:
// the files' names without the extension, and the folders' names.
struct ArchiveListing {
    QStringList archives;
    QStringList folders;
};
ArchiveListing listArchives(const QString& folder);

// The caption of the archive banner for an archive file (any folder).
QString archiveBanner(const QString& file);

} // namespace tulm::core
