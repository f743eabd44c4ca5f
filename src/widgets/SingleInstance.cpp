#include "widgets/SingleInstance.h"

#include <QEvent>

namespace tulm::widgets {

InstanceWatch::InstanceWatch(QWidget* window, std::function<void(bool)> changed)
    : QObject(window), m_window(window), m_changed(std::move(changed))
{
    window->installEventFilter(this);
}

bool InstanceWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Spontaneous shows and hides come from the window system (a window
    // minimised and restored): the window stays open through them.
    if (watched == m_window && !event->spontaneous()) {
        if (event->type() == QEvent::Show)
            m_changed(true);
        else if (event->type() == QEvent::Hide)
            m_changed(false);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tulm::widgets
