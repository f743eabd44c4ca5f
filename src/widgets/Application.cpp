#include "widgets/Application.h"

#include "widgets/Abort.h"
#include "widgets/Messages.h"
#include "widgets/WindowFit.h"

#include <QLoggingCategory>
#include <QThread>

#include <exception>

Q_LOGGING_CATEGORY(lcApplication, "tulm.widgets.application")

namespace tulm::widgets {

namespace {

// Shows the error on the user-interface thread; from another thread the
// message is handed over and shown there. An error without text still says
// that the action failed.
void showError(const QString& given)
{
    const QString text = given.trimmed().isEmpty()
                             ? QStringLiteral("Erreur inattendue : l'opération n'a pas pu être faite, "
                                              "et aucune raison n'en a été donnée.")
                             : given;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [text] { showError(text); }, Qt::QueuedConnection);
        return;
    }
    try {
        Messages::critical(text);
    } catch (...) {
        // The error box itself failed: nothing is left to show it with.
        qCCritical(lcApplication) << "could not show an error:" << text;
    }
}

// The policy of runGuarded, without a std::function per event for notify.
template <typename Action>
bool guarded(Action&& action)
{
    try {
        action();
        return true;
    } catch (const Abort&) {
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("Erreur inattendue"));
    }
    return false;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    installWindowFitting(this);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // An event whose handler failed did reach it: report it as handled, so
    // that the sender does not treat it as unwanted and pass it on.
    bool handled = true;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

bool runGuarded(const std::function<void()>& action)
{
    return guarded(action);
}

} // namespace tulm::widgets
