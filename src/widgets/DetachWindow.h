#pragma once

#include <QObject>

#include <initializer_list>

namespace tulm::widgets {

// Called first thing in a window's destructor. Qt destroys a window's child
// widgets only after the window's own members are gone; a child that emits a
// signal or gets an event while it goes (a focused editor losing its focus, a
// list cleared, a dataset written by its editor) would otherwise run the
// window's slots and event filter on a half-destroyed object. From here on
// nothing of the children, nor of the given outside senders (the
// application, the datasets the window shows), reaches the window.
inline void detachWindow(QObject* window, std::initializer_list<const QObject*> senders = {})
{
    for (QObject* child : window->findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, window, nullptr);
        child->removeEventFilter(window);
    }
    for (const QObject* sender : senders)
        if (sender)
            QObject::disconnect(sender, nullptr, window, nullptr);
}

} // namespace tulm::widgets
