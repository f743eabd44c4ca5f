#pragma once

#include <QString>
#include <QStringList>

namespace tulm::core {

// Where the report templates live.
//
// The office's templates (made or changed with the designer) are kept in the
// office folder: the folder the setting Dossier_Modeles names (the office's
// file share BASE as mounted on this workstation), or, when it is not set,
// the folder "Modeles" of the data folder. Never under the program's folder,
// which a new installation or a rebuild replaces. While the setting's folder
// lists no template (a share not mounted), the data folder's is listed instead.
//
// The templates shipped with the program lie in BASE beside the program file;
// one is offered while the office has no template of the same name. Saving a
// changed shipped template writes the office's own copy; the shipped file is
// never written nor deleted.
//
// Template names come from a folder listing, a list widget or a caller: they
// are outside input, so a name is only ever a plain file name and every path
// given out is checked, links resolved, to lie inside its folder.
class ReportFolders {
public:
    static inline const QString Extension = QStringLiteral(".trep");

    // The setting's folder (empty when not set).
    static QString sharedFolder();
    // The office's folder the templates are listed from: the setting's
    // folder while it lists at least one template, else the workstation's
    // own folder (a share not mounted or empty lists the local one instead).
    static QString officeFolder();
    // The workstation's own template folder: "Modeles" in the data folder.
    static QString dataTemplatesFolder();
    // BASE beside the program file; tests may put another folder in its
    // place (an empty folder restores the program's own).
    static QString localFolder();
    static void setLocalFolder(const QString& folder);

    // The folder templates are saved in: the setting's folder, else the
    // data folder's, created when missing. Empty when it cannot be used (a
    // shared folder not mounted is never created in its place).
    static QString newTemplateFolder();

    // The names offered: the office's templates and the shipped ones the
    // office has no template of the same name for, sorted case-insensitively.
    static QStringList templates();
    // The template offered under name: the office's own, else the shipped
    // one; empty when neither exists or the name is not a plain template name.
    static QString templatePath(const QString& name);
    // The file a fixed print (contract, receipts, schedule, invoice, cheque
    // remittance...) reads for `document` (a name without extension): the
    // office's own version, else the shipped one. When neither exists, the
    // shipped file's path, so that what is missing can be named.
    static QString fixedTemplatePath(const QString& document);
    // True when the template offered under name is a shipped one.
    static bool isShipped(const QString& name);

    // The templates of one folder: plain file names ending in ".trep" that
    // resolve inside it, sorted case-insensitively.
    static QStringList templates(const QString& folder);
    // The canonical full path of an existing template `name` of folder;
    // empty for a name with a path separator or "..", a missing file, or a
    // file (or link) that leads out of the folder.
    static QString templatePath(const QString& folder, const QString& name);
};

} // namespace tulm::core
