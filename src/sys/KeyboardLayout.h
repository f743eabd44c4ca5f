#pragma once

#include <QStringList>

namespace tulm::sys {

enum class Layout { Arabic, French };

// Index of the first keyboard group whose name stands for the layout, or -1.
// A name matches on a whole word, case-insensitive: "Arabic" or "ara" for
// Arabic, "French", "fra" or "fr" for French ("Arabic (Morocco)",
// "French (Switzerland)", "fr"); "Marathi" or "Afrikaans" do not.
int findLayoutGroup(const QStringList& groupNames, Layout layout);

// Switches the desktop keyboard to the layout when the user has configured it
// among their own layouts; never adds or changes a layout. Works on X11 (the
// "xcb" platform) only: elsewhere, with no display, or when no configured
// layout matches, it does nothing and returns false. Returns true when the
// keyboard was switched. Right-to-left editing is the widgets' own setting
// (Qt::RightToLeft), independent of this switch.
bool activateLayout(Layout layout);

} // namespace tulm::sys
