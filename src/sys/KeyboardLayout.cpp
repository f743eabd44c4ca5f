/*
 * Switches the X11 keyboard to the user's Arabic or French layout, if one is configured.
 * activateLayout reads the group names from the server, findLayoutGroup picks the first that
 * matches, and its index is the group number to lock. Outside X11 nothing changes and the answer
 * is false.
 */
#include "sys/KeyboardLayout.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QString>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
// Xlib last: its macros (None, Bool, KeyPress, FocusIn, ...) would break Qt headers.
#include <X11/XKBlib.h>
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef FontChange
#undef CursorShape
#undef Unsorted
#endif

namespace tulm::sys {

namespace {

bool nameMatches(const QString& name, Layout layout)
{
    // Splitting on non-letters compares whole words: "French (AZERTY)" yields "french" and
    // matches, while "Marathi" does not match through the "ara" inside it.
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
    const QStringList words = name.toLower().split(nonLetters, Qt::SkipEmptyParts);
    const QStringList wanted = layout == Layout::Arabic
        ? QStringList{QStringLiteral("arabic"), QStringLiteral("ara")}
        : QStringList{QStringLiteral("french"), QStringLiteral("fra"), QStringLiteral("fr")};
    for (const QString& word : words) {
        if (wanted.contains(word))
            return true;
    }
    return false;
}

#if QT_CONFIG(xcb)
// Names of the keyboard groups the user configured, in group order.
QStringList configuredGroupNames(Display* display)
{
    QStringList names;
    XkbDescPtr desc = XkbAllocKeyboard();
    if (!desc)
        return names;
    if (XkbGetNames(display, XkbGroupNamesMask, desc) == Success && desc->names) {
        for (int i = 0; i < XkbNumKbdGroups && desc->names->groups[i] != None; ++i) {
            char* atomName = XGetAtomName(display, desc->names->groups[i]);
            // An unreadable name still takes a place in the list, since dropping it would shift
            // later indexes away from their group numbers.
            names << (atomName ? QString::fromUtf8(atomName) : QString());
            if (atomName)
                XFree(atomName);
        }
    }
    XkbFreeKeyboard(desc, 0, True);
    return names;
}

// The connection belongs to Qt, so callers must not close it. Null means no application object yet
// or another platform, such as Wayland.
Display* x11Display()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}
#endif

} // namespace

int findLayoutGroup(const QStringList& groupNames, Layout layout)
{
    for (int i = 0; i < groupNames.size(); ++i) {
        if (nameMatches(groupNames.at(i), layout))
            return i;
    }
    return -1;
}

bool activateLayout(Layout layout)
{
#if QT_CONFIG(xcb)
    Display* display = x11Display();
    if (!display)
        return false;
    const int group = findLayoutGroup(configuredGroupNames(display), layout);
    if (group < 0)
        return false;
    // Success means the request was queued, not that the server has applied it. The lock acts on
    // the core keyboard, so other applications see the new group too.
    if (!XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(group)))
        return false;
    // Xlib buffers requests; without the flush the switch could wait until later X traffic.
    XFlush(display);
    return true;
#else
    return false;
#endif
}

} // namespace tulm::sys
