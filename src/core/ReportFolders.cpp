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
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u".."_s)
        && name != u"."_s;
}

} // namespace

QString ReportFolders::sharedFolder()
{
    return sys::Settings().value(sys::keys::Dossier_Modeles).trimmed();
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

QString ReportFolders::templateFolder()
{
    const QString shared = sharedFolder();
    if (!shared.isEmpty() && !templates(shared).isEmpty())
        return shared;
    return localFolder();
}

QString ReportFolders::newTemplateFolder()
{
    const QString shared = sharedFolder();
    if (!shared.isEmpty() && QFileInfo(shared).isDir())
        return shared;
    const QString local = localFolder();
    if (QDir().mkpath(local))
        return local;
    return {};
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
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

QString ReportFolders::templatePath(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isPlainName(name) || !name.endsWith(Extension, Qt::CaseInsensitive))
        return {};
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return {};
    const QFileInfo file(QDir(root).filePath(name));
    const QString resolved = file.canonicalFilePath(); // links followed to where they really lead
    if (resolved.isEmpty() || !QFileInfo(resolved).isFile() || !resolved.startsWith(root + u'/'))
        return {};
    return resolved;
}

} // namespace tulm::core
