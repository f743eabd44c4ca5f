/*
 * Implements the message service with real Qt dialogs and gives access to the service in use. The
 * interactive class sends its notices through one helper and its Yes / No questions through
 * another, and opens its file dialogs from a start path worked out here. All of them take their
 * parent from the same function, evaluated at the moment the dialog opens. The static accessors
 * only forward to the service slot.
 */
#include "widgets/Messages.h"

#include "widgets/ServiceSlot.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace tulm::widgets {

namespace {

// A modal dialog already open is preferred, so that a message raised from it appears above it and
// not behind it. With no active window the result is null and the dialog has no parent.
QWidget* dialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// Where a file dialog starts: the caller's folder or file when it names one
// with its folder, else the user's documents folder (never the folder the
// program happens to run in).
QString startIn(const QString& path)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty())
        return documents;
    // A bare "export.csv" becomes that name inside the documents folder, so the suggested file
    // name is kept.
    if (QFileInfo(path).isRelative())
        return QDir(documents).filePath(path);
    return path;
}

void showBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, dialogParent());
    box.exec();
}

// A Yes / No question; true on Yes.
bool ask(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // The buttons keep their standard roles and only their texts change, so the result can still
    // be compared with QMessageBox::Yes.
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, dialogParent());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the box counts as No, so true needs an explicit yes; Enter gives it by
    // default.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// The real dialogs, shown over the active window.
class InteractiveMessages final : public Messages {
public:
    void inform(const QString& text) override { showBox(QMessageBox::Information, QStringLiteral("Information"), text); }
    void warn(const QString& text) override { showBox(QMessageBox::Warning, QStringLiteral("Attention"), text); }
    void error(const QString& text) override { showBox(QMessageBox::Critical, QStringLiteral("Erreur"), text); }

    bool confirm(const QString& text) override
    {
        return ask(QMessageBox::Question, QStringLiteral("Confirmation"), text);
    }
    bool confirmWarning(const QString& text) override
    {
        return ask(QMessageBox::Warning, QStringLiteral("Attention"), text);
    }
    bool confirmInformation(const QString& title, const QString& text) override
    {
        return ask(QMessageBox::Information, title, text);
    }

    QString chooseOpenFile(const QString& caption, const QString& folder, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(dialogParent(), caption, startIn(folder), filter);
    }
    QString chooseSaveFile(const QString& caption, const QString& suggestedPath, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(dialogParent(), caption, startIn(suggestedPath), filter);
    }
    QString chooseFolder(const QString& caption, const QString& folder) override
    {
        return QFileDialog::getExistingDirectory(dialogParent(), caption, startIn(folder));
    }
};

using Slot = ServiceSlot<Messages, InteractiveMessages>;

} // namespace

Messages& Messages::instance()
{
    return Slot::get();
}

void Messages::install(Messages* messages)
{
    Slot::set(messages);
}

} // namespace tulm::widgets
