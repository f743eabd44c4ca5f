/*
 * Turns a typed name, the clock and the workstation's settings into archive names and paths, and
 * lists what an archive folder holds. archiveFileName uses the name as given, so cleanArchiveName
 * has to run on a typed one first. backupFolder builds on archiveFolder, which builds on
 * archiveRoot, and the settings are read afresh at each call.
 */
#include "core/Archives.h"

#include "sys/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace tulm::core {

namespace {
QString& archiveNameOverride()
{
    // One string shared by the getter and the setter, built on first use and so independent of
    // start-up order.
    static QString name;
    return name;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

QString ArchiveDatabaseName()
{
    const QString& o = archiveNameOverride();
    return o.isEmpty() ? QStringLiteral("TULM_DUDAREDUDIDO_ARCHIVE") : o;
}

void setArchiveDatabaseName(const QString& name)
{
    archiveNameOverride() = name;
}

QString cleanArchiveName(const QString& typed)
{
    QString out;
    out.reserve(typed.size());
    // Single characters go first, since taking them out can bring dots together: "./." becomes
    // "..", which the loop below then removes.
    for (const QChar c : typed) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            continue;
        out += c;
    }
    // Taken out until none is left: "...." would otherwise leave "..".
    while (out.contains(u".."))
        out.replace(QStringLiteral(".."), QString());
    return out.trimmed();
}

QString archiveFileName(const QString& name, const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return name + QStringLiteral("__") + QString::number(d.year()) + u'-' + twoDigits(d.month()) + u'-' +
           twoDigits(d.day()) + QStringLiteral("__") + twoDigits(t.hour()) + u'-' + twoDigits(t.minute()) +
           ArchiveExtension;
}

QString archiveRoot()
{
    const sys::Settings settings;
    const QString configured = settings.value(sys::keys::Dossier_Archive);
    if (!configured.trimmed().isEmpty())
        return QDir::cleanPath(configured);
    return QDir(settings.value(sys::keys::Data_Folder)).filePath(QStringLiteral("ARCHIVE"));
}

QString archiveFolder(const QString& database)
{
    return QDir(archiveRoot()).filePath(database);
}

QString backupFolder(const QString& database)
{
    const QString folder = archiveFolder(database);
    if (sys::Settings().value(sys::keys::Dossier_Archive).trimmed().isEmpty())
        QDir().mkpath(folder); // a failure is said by the backup, which needs the folder
    return folder;
}

ArchiveListing listArchives(const QString& folder)
{
    ArchiveListing out;
    const QDir dir(folder);
    // With QDir::Dirs the pattern applies to folders too, so a folder appears only when its own
    // name ends in the extension.
    const QFileInfoList entries =
        dir.entryInfoList({u'*' + ArchiveExtension.toString()},
                          QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& e : entries) {
        if (e.isDir())
            out.folders << e.fileName();
        else
            out.archives << e.fileName().chopped(ArchiveExtension.size());
    }
    return out;
}

QString archiveBanner(const QString& file)
{
    QString name = QFileInfo(file).fileName();
    // Cuts six characters without looking at them, so the file must carry the extension.
    name.chop(ArchiveExtension.size());
    return QStringLiteral(" Archive ---> ") + name;
}

} // namespace tulm::core
