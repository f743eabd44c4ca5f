#pragma once

#include <QString>
#include <QStringList>

namespace tulm::core {

// Where the report templates live. The office keeps them on its file share
// BASE, mounted on each workstation at the folder the setting
// Dossier_Modeles names; while that folder holds no template (not set, not
// mounted, empty) the folder BASE beside the program is used instead.
//
// Template names come from a folder listing, a list widget or a caller: they
// are outside input, so a name is only ever a plain file name and every path
// given out is checked, links resolved, to lie inside the folder.
class ReportFolders {
public:
    static inline const QString Extension = QStringLiteral(".trep");

    // The setting's folder (empty when not set).
    static QString sharedFolder();
    // BASE beside the program file; tests may put another folder in its
    // place (an empty folder restores the program's own).
    static QString localFolder();
    static void setLocalFolder(const QString& folder);

    // The folder the template windows list: the shared one when it holds at
    // least one template, else the local one.
    static QString templateFolder();
    // The folder a new template is saved in: the shared one whenever it is
    // reachable (so that every workstation sees it), else the local one,
    // created when missing. Empty when neither can be used.
    static QString newTemplateFolder();

    // The templates of a folder: plain file names ending in ".trep" that
    // resolve inside it, sorted case-insensitively.
    static QStringList templates(const QString& folder);
    // The canonical full path of an existing template `name` of folder;
    // empty for a name with a path separator or "..", a missing file, or a
    // file (or link) that leads out of the folder.
    static QString templatePath(const QString& folder, const QString& name);
};

} // namespace tulm::core
