/*
 * Looks for report templates in two places, the office folder first and the folder of the shipped
 * templates second. Lookups and listings both go through the two-argument templatePath, the one
 * check that turns a name into a full path, and templates(folder) keeps just the names that pass
 * it. Listings are not cached, so a share that is mounted or lost during the run changes the
 * answer of the next call.
 */
#include "core/ReportFolders.h"

#include "sys/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tulm::core {

namespace {

QString s_localFolder;

bool isPlainName(const QString& name)
{
    // Two dots are refused anywhere in the name, so "a..b.trep" is turned down as well as
    // "../b.trep".
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u".."_s)
        && name != u"."_s;
}

void sortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names equal but for their case fall back to the exact comparison, so "Bail.trep" comes
        // before "bail.trep" whatever order the folder listing gave.
        return c != 0 ? c < 0 : a < b;
    });
}

} // namespace

QString ReportFolders::sharedFolder()
{
    return sys::Settings().value(sys::keys::Dossier_Modeles).trimmed();
}

QString ReportFolders::dataTemplatesFolder()
{
    return QDir(sys::Settings().value(sys::keys::Data_Folder)).filePath(u"Modeles"_s);
}

QString ReportFolders::officeFolder()
{
    // A share that lists no template (not mounted, or still empty) gives
    // way to this workstation's own folder.
    const QString shared = sharedFolder();
    if (!shared.isEmpty() && !templates(shared).isEmpty())
        return shared;
    return dataTemplatesFolder();
}

QString ReportFolders::localFolder()
{
    if (!s_localFolder.isEmpty())
        return s_localFolder;
    return QCoreApplication::applicationDirPath() + u"/BASE"_s;
}

void ReportFolders::setLocalFolder(const QString& folder)
{
    s_localFolder = folder;
}

QString ReportFolders::newTemplateFolder()
{
    const QString shared = sharedFolder();
    // Unlike in officeFolder(), a mounted share is taken here even while it lists no template; the
    // first one saved there makes officeFolder() switch to the share.
    if (!shared.isEmpty())
        return QFileInfo(shared).isDir() ? shared : QString();
    const QString own = dataTemplatesFolder();
    return QFileInfo(own).isDir() || QDir().mkpath(own) ? own : QString();
}

QStringList ReportFolders::templates()
{
    QStringList names = templates(officeFolder());
    for (const QString& shipped : templates(localFolder())) {
        // Case is ignored: an office "contrat.trep" keeps the shipped "Contrat.trep" off the list.
        const bool own = std::any_of(names.begin(), names.end(),
                                     [&](const QString& n) { return n.compare(shipped, Qt::CaseInsensitive) == 0; });
        if (!own)
            names << shipped;
    }
    sortNames(names);
    return names;
}

QString ReportFolders::templatePath(const QString& name)
{
    const QString own = templatePath(officeFolder(), name);
    return own.isEmpty() ? templatePath(localFolder(), name) : own;
}

QString ReportFolders::fixedTemplatePath(const QString& document)
{
    const QString name = document + Extension;
    const QString path = templatePath(name);
    return path.isEmpty() ? QDir(localFolder()).filePath(name) : path;
}

bool ReportFolders::isShipped(const QString& name)
{
    return templatePath(officeFolder(), name).isEmpty() && !templatePath(localFolder(), name).isEmpty();
}

QStringList ReportFolders::templates(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    QStringList out;
    const QStringList names = dir.entryList({u"*"_s + Extension}, QDir::Files | QDir::Readable, QDir::NoSort);
    for (const QString& name : names)
        if (!templatePath(folder, name).isEmpty())
            out << name;
    sortNames(out);
    return out;
}

QString ReportFolders::templatePath(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isPlainName(name) || !name.endsWith(Extension, Qt::CaseInsensitive))
        return {};
    // canonicalFilePath() gives an empty string for a folder that does not exist.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return {};
    const QFileInfo file(QDir(root).filePath(name));
    const QString resolved = file.canonicalFilePath(); // links followed to where they really lead
    // The added slash ends the match at a folder boundary: with root "/x/BASE", the file
    // "/x/BASE2/a.trep" is refused.
    if (resolved.isEmpty() || !QFileInfo(resolved).isFile() || !resolved.startsWith(root + u'/'))
        return {};
    return resolved;
}

} // namespace tulm::core
