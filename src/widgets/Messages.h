#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tulm::widgets {

// Every message box, question and file dialog of the program goes through
// this service. The application installs the interactive version; tests
// install ScriptedMessages, which records what was said and answers from a
// script, so that nothing in a test ever blocks on a real dialog.
class Messages {
public:
    virtual ~Messages() = default;

    virtual void inform(const QString& text) = 0;  // information box, OK button
    virtual void warn(const QString& text) = 0;    // warning box, OK button
    virtual void error(const QString& text) = 0;   // error box, OK button
    virtual bool confirm(const QString& text) = 0; // question, Yes / No; true on Yes
    // The same question in a warning box, for an action that may lose data.
    virtual bool confirmWarning(const QString& text) { return confirm(text); }
    // The same question in an information box with a title of its own.
    virtual bool confirmInformation(const QString& /*title*/, const QString& text) { return confirm(text); }

    // File dialogs; an empty result means the user cancelled.
    virtual QString chooseOpenFile(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QString chooseSaveFile(const QString& caption, const QString& suggestedPath, const QString& filter) = 0;
    virtual QString chooseFolder(const QString& caption, const QString& folder) = 0;

    // The service in use. Before anything is installed, an interactive
    // service is created on first use.
    static Messages& instance();
    // Installs a service (not owned); nullptr goes back to the interactive one.
    static void install(Messages* messages);

    // Shortcuts on the installed service.
    static void information(const QString& text) { instance().inform(text); }
    static void warning(const QString& text) { instance().warn(text); }
    static void critical(const QString& text) { instance().error(text); }
    static bool question(const QString& text) { return instance().confirm(text); }
    static bool warningQuestion(const QString& text) { return instance().confirmWarning(text); }
    // The deletion question of every window, "Confirmez la Suppression ?",
    // asked twice unless once is enough; true only after a yes to each.
    static bool confirmDeletion(bool twice = true)
    {
        const QString text = QStringLiteral("Confirmez la Suppression ?");
        return question(text) && (!twice || question(text));
    }
};

} // namespace tulm::widgets
