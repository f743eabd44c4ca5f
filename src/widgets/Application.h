#pragma once

#include <QApplication>

#include <functional>

namespace tulm::widgets {

// The application object. An exception that escapes an event handler ends
// that one action, not the program: Abort silently, any other exception with
// the default error box (Messages::error) showing its message.
//
// Qt's widget code is built without exception support, so an exception that
// crosses it skips its clean-ups; this override is the last safety net.
// Handlers wired by the program itself go through runGuarded, which stops the
// exception before it reaches Qt.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs an action with the same policy as Application::notify: Abort is
// swallowed, std::exception shows its what() through Messages::error,
// anything else shows "Erreur inattendue". Returns true when the action ran
// to its end.
bool runGuarded(const std::function<void()>& action);

} // namespace tulm::widgets
