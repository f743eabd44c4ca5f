/*
 * Records each message, question and file choice in m_said, and takes replies from two queues
 * filled beforehand: one for yes/no questions, one for paths. The public overrides only pick a
 * Kind; answer and chooseFile do the recording and dequeuing for them. Since the queues are
 * separate, reply order matters within a queue, not between the two.
 */
#include "widgets/ScriptedMessages.h"

#include <stdexcept>

namespace tulm::widgets {

namespace {
[[noreturn]] void unscripted(const char* what, const QString& text)
{
    const QString message = QString::fromLatin1(what) + QStringLiteral(" sans réponse prévue : ") + text;
    throw std::logic_error(message.toStdString());
}
} // namespace

void ScriptedMessages::inform(const QString& text)
{
    m_said.append({Inform, text});
}

void ScriptedMessages::warn(const QString& text)
{
    m_said.append({Warn, text});
}

void ScriptedMessages::error(const QString& text)
{
    m_said.append({Error, text});
}

bool ScriptedMessages::answer(const Said& said)
{
    // Recorded before the queue is checked, so said() holds the question even when unscripted
    // throws.
    m_said.append(said);
    if (m_confirms.isEmpty())
        unscripted("Question", said.text);
    return m_confirms.dequeue();
}

bool ScriptedMessages::confirm(const QString& text)
{
    return answer({Confirm, text});
}

bool ScriptedMessages::confirmWarning(const QString& text)
{
    return answer({WarnConfirm, text});
}

bool ScriptedMessages::confirmInformation(const QString& title, const QString& text)
{
    return answer({InfoConfirm, text, title});
}

QString ScriptedMessages::chooseFile(Kind kind, const QString& caption)
{
    m_said.append({kind, caption});
    if (m_files.isEmpty())
        unscripted("Choix de fichier", caption);
    return m_files.dequeue();
}

QString ScriptedMessages::chooseOpenFile(const QString& caption, const QString&, const QString&)
{
    // The starting folder and the filter are dropped: just the caption is recorded.
    return chooseFile(OpenFile, caption);
}

QString ScriptedMessages::chooseSaveFile(const QString& caption, const QString&, const QString&)
{
    return chooseFile(SaveFile, caption);
}

QString ScriptedMessages::chooseFolder(const QString& caption, const QString&)
{
    return chooseFile(Folder, caption);
}

char* toString(const ScriptedMessages::Said& said)
{
    // Indexed by Kind, so the order must follow the enum: WarnConfirm is 7 and gives "warning
    // question".
    static const char* const names[] = {"inform", "warn", "error", "confirm", "open file", "save file", "folder",
                                         "warning question", "information question"};
    QByteArray text = QByteArray(names[said.kind]);
    if (!said.title.isEmpty())
        text += " (" + said.title.toUtf8() + ")";
    text += ": " + said.text.toUtf8();
    // QTest releases the returned string with delete[], which matches the new[] inside qstrdup.
    return qstrdup(text.constData());
}

} // namespace tulm::widgets
