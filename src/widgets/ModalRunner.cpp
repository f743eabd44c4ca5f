/*
 * Runs modal dialogs either for real or through scripted handlers. The scripted runner looks up a
 * handler by the dialog's object name, shows the dialog without blocking, lets the handler drive
 * it, then checks that dialog and handler agree on the result.
 */
#include "widgets/ModalRunner.h"

#include <QDialog>

#include <stdexcept>

namespace tulm::widgets {

namespace {

class InteractiveModalRunner final : public ModalRunner {
public:
    int exec(QDialog& dialog) override { return dialog.exec(); }
};

using Slot = ServiceSlot<ModalRunner, InteractiveModalRunner>;

[[noreturn]] void scriptError(const QString& message)
{
    throw std::logic_error(message.toStdString());
}

} // namespace

ModalRunner& ModalRunner::instance()
{
    return Slot::get();
}

void ModalRunner::install(ModalRunner* runner)
{
    Slot::set(runner);
}

void ScriptedModalRunner::on(const QString& objectName, Handler handler)
{
    m_handlers.insert(objectName, std::move(handler));
}

int ScriptedModalRunner::exec(QDialog& dialog)
{
    const QString name = dialog.objectName();
    // Recorded before the look-up, so a dialog without a handler still appears in ran().
    m_ran.append(name);
    // A copy: the handler may register others while it runs.
    const Handler handler = m_handlers.value(name);
    if (!handler) {
        scriptError(QStringLiteral("Fenêtre modale inattendue : \"%1\" (%2)")
                        .arg(name, QString::fromLatin1(dialog.metaObject()->className())));
    }
    // Like exec(): a fresh result, then the dialog shown as a modal window.
    struct ModalWhileRunning {
        // Must stay declared before wasModal, whose initialiser reads the attribute through this
        // reference. The destructor restores the attribute on every exit, exceptions included.
        QDialog& dialog;
        const bool wasModal = dialog.testAttribute(Qt::WA_ShowModal);
        explicit ModalWhileRunning(QDialog& d) : dialog(d) { dialog.setAttribute(Qt::WA_ShowModal, true); }
        ~ModalWhileRunning() { dialog.setAttribute(Qt::WA_ShowModal, wasModal); }
    } modal(dialog);
    dialog.setResult(0);
    dialog.show();
    int result = 0;
    try {
        result = handler(dialog);
    } catch (...) {
        // Closes the dialog before the exception leaves, so a failed handler does not leave it on
        // screen.
        dialog.done(QDialog::Rejected);
        throw;
    }
    if (dialog.isVisible()) {
        // If the handler clicked a button that accepted the dialog, it is already hidden with
        // result 1: a handler returning 1 passes, one returning 0 reaches the error below.
        dialog.done(result);
    } else if (dialog.result() != result) {
        scriptError(QStringLiteral("La fenêtre \"%1\" s'est fermée avec le résultat %2, le script attendait %3")
                        .arg(name)
                        .arg(dialog.result())
                        .arg(result));
    }
    return result;
}

} // namespace tulm::widgets
