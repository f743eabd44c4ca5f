#pragma once

#include "widgets/Messages.h"
#include "widgets/ServiceSlot.h"

#include <QByteArray>
#include <QList>
#include <QQueue>

namespace tulm::widgets {

// The test double of Messages: records every call and answers questions and
// file choices from a script. A question the test did not script throws
// std::logic_error with its text. (Inside an event handler the application
// turns that into an error message, which then shows up in said().)
class ScriptedMessages final : public Messages {
public:
    enum Kind { Inform, Warn, Error, Confirm, OpenFile, SaveFile, Folder, WarnConfirm, InfoConfirm };
    struct Said {
        Kind kind;
        QString text;  // the message, the question, or the file dialog's caption
        QString title = {}; // the box's own title, when it has one (InfoConfirm)
        friend bool operator==(const Said&, const Said&) = default;
    };

    void inform(const QString& text) override;
    void warn(const QString& text) override;
    void error(const QString& text) override;
    bool confirm(const QString& text) override;
    bool confirmWarning(const QString& text) override; // said as WarnConfirm, answered like confirm
    bool confirmInformation(const QString& title, const QString& text) override; // said as InfoConfirm
    QString chooseOpenFile(const QString& caption, const QString& folder, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& suggestedPath, const QString& filter) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;

    // Next answers, in order. An empty path answers a file choice as a cancel.
    void answerConfirm(bool yes) { m_confirms.enqueue(yes); }
    void answerFile(const QString& path) { m_files.enqueue(path); }

    const QList<Said>& said() const { return m_said; }
    // Scripted answers not used yet.
    qsizetype pendingAnswers() const { return m_confirms.size() + m_files.size(); }

private:
    bool answer(const Said& said);
    QString chooseFile(Kind kind, const QString& caption);

    QList<Said> m_said;
    QQueue<bool> m_confirms;
    QQueue<QString> m_files;
};

// Lets QCOMPARE print the entries it compares.
char* toString(const ScriptedMessages::Said& said);

// Installs a Messages service for the lifetime of the scope and puts the
// previous one back afterwards.
using ScopedMessages = ScopedInstall<Messages>;

} // namespace tulm::widgets
