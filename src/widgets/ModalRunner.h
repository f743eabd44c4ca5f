#pragma once

#include "widgets/ServiceSlot.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

namespace tulm::widgets {

// Every modal form of the program runs through this service. The application
// uses the interactive version (QDialog::exec); tests install a
// ScriptedModalRunner, so that nothing in a test ever blocks on a dialog.
class ModalRunner {
public:
    virtual ~ModalRunner() = default;

    // Shows the dialog modally and returns its result (QDialog::DialogCode or
    // the value given to done()).
    virtual int exec(QDialog& dialog) = 0;

    // Runs the dialog on the installed service.
    static int run(QDialog& dialog) { return instance().exec(dialog); }

    // The service in use; the interactive one until something is installed.
    static ModalRunner& instance();
    // Installs a service (not owned); nullptr goes back to the interactive one.
    static void install(ModalRunner* runner);
};

// The test double: a handler per dialog objectName gets the real dialog,
// shown (offscreen in tests), drives it like a user (fills widgets, clicks
// buttons) and returns the result. A dialog without a handler throws
// std::logic_error. If the dialog closed itself, its own result must be the
// one the handler returned; if it is still open, it is closed with that result.
class ScriptedModalRunner final : public ModalRunner {
public:
    using Handler = std::function<int(QDialog&)>;

    // Registers (or replaces) the handler of the dialogs named objectName.
    void on(const QString& objectName, Handler handler);

    int exec(QDialog& dialog) override;

    // The objectNames of the dialogs run so far, in order.
    const QStringList& ran() const { return m_ran; }

private:
    QHash<QString, Handler> m_handlers;
    QStringList m_ran;
};

// Installs a ModalRunner for the lifetime of the scope and puts the previous
// one back afterwards.
using ScopedModalRunner = ScopedInstall<ModalRunner>;

} // namespace tulm::widgets
