#pragma once

#include <QObject>

#include <initializer_list>

namespace tulm::core {

// Called first thing in a window's destructor. Qt destroys a window's child
// widgets only after the window's own members are gone; a child that emits a
// signal or gets an event while it goes (a focused editor losing its focus, a
// list cleared, a dataset written by its editor) would otherwise run the
// window's slots and event filter on a half-destroyed object. From here on
// nothing of the children, nor of the given outside senders (the data
// module's datasets the window shows), reaches the window.
inline void DetacherFenetre(QObject* fenetre, std::initializer_list<const QObject*> autres = {})
{
    for (QObject* enfant : fenetre->findChildren<QObject*>()) {
        QObject::disconnect(enfant, nullptr, fenetre, nullptr);
        enfant->removeEventFilter(fenetre);
    }
    for (const QObject* autre : autres)
        QObject::disconnect(autre, nullptr, fenetre, nullptr);
}

} // namespace tulm::core
