#pragma once

#include <QRect>

class QCoreApplication;
class QWidget;

namespace tulm::widgets {

// Room kept free around a window fitted to the screen (panels, the frame).
constexpr int ScreenMargin = 16;

// Where a window whose frame asks for `wanted` opens on a screen whose
// available area is `available`: never larger than that area less `margin`
// on every side; left where it is when it fits there, otherwise moved (and
// centred when it came from outside the area) to fit.
QRect fittedGeometry(const QRect& wanted, const QRect& available, int margin = ScreenMargin);

// Where a window of frame size `size` opens when nothing placed it: centred
// over its owner's frame (invalid: none) or else over the available area,
// then fitted to that area.
QRect centredGeometry(const QSize& size, const QRect& owner, const QRect& available, int margin = ScreenMargin);

// Shrinks and moves a top-level window so that its frame fits the available
// area of its screen (a maximised window is left to the window system). A
// window that neither the program nor the user placed is centred as
// centredGeometry() says.
void fitToScreen(QWidget* window, int margin = ScreenMargin);

// From now on every window and dialog of the application is fitted to its
// screen as it is shown (the program's Application does this at start-up).
void installWindowFitting(QCoreApplication* application);

} // namespace tulm::widgets
