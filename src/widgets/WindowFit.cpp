/*
 * Keeps top-level windows inside the usable part of their screen. An event filter on the
 * application calls fitToScreen() as a window is shown; that measures the frame, asks
 * fittedGeometry() or centredGeometry() for a place, and resizes and moves the window. The two
 * geometry functions work on plain rectangles and touch no widget.
 */
#include "widgets/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tulm::widgets {

QRect fittedGeometry(const QRect& wanted, const QRect& available, int margin)
{
    const QRect area = available.adjusted(margin, margin, -margin, -margin);
    if (area.isEmpty())
        return available;
    // Bounding the size to the area keeps the lower limit of the clamps below from exceeding the
    // upper one, which std::clamp requires.
    const QSize size = wanted.size().boundedTo(area.size()).expandedTo(QSize(1, 1));
    QRect out(wanted.topLeft(), size);
    if (!area.intersects(wanted) || !wanted.isValid()) {
        out.moveCenter(area.center());
        return out;
    }
    // Pulled inside the area, the least distance.
    out.moveLeft(std::clamp(out.left(), area.left(), area.right() - size.width() + 1));
    // QRect::bottom() is top + height - 1, hence the + 1. With an area from 16 to 1063 and a
    // height of 400, the top may go down to 664, and the last row is then 1063.
    out.moveTop(std::clamp(out.top(), area.top(), area.bottom() - size.height() + 1));
    return out;
}

QRect centredGeometry(const QSize& size, const QRect& owner, const QRect& available, int margin)
{
    QRect out(QPoint(0, 0), size);
    out.moveCenter(owner.isValid() ? owner.center() : available.center());
    return fittedGeometry(out, available, margin);
}

void fitToScreen(QWidget* window, int margin)
{
    if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen())
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame counts: the title bar and borders must fit too.
    const QRect frame = window->frameGeometry();
    // resize() takes the size without the frame while move() places the frame, so the frame's
    // share is taken off the size only.
    const QSize extra = frame.size() - window->geometry().size();
    const QRect available = screen->availableGeometry();
    QRect fitted;
    if (window->testAttribute(Qt::WA_Moved)) {
        // Placed by the program or by the user: kept there as far as it fits.
        fitted = fittedGeometry(frame, available, margin);
    } else {
        // Never placed: centred over the window it belongs to, else on the screen.
        const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        const QRect owner = parent && parent->isVisible() ? parent->frameGeometry() : QRect();
        fitted = centredGeometry(fittedGeometry(frame, available, margin).size(), owner, available, margin);
    }
    if (fitted == frame)
        return;
    window->resize(fitted.size() - extra);
    // move() also sets WA_Moved, so a later show keeps this place instead of centring again.
    window->move(fitted.topLeft());
}

namespace {

class WindowFitter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Spontaneous shows come from the window system, as when a minimised window is restored,
        // and leave the geometry alone.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog))
                fitToScreen(w);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void installWindowFitting(QCoreApplication* application)
{
    // The name marks the fitter among the application's children, so a second call finds it and
    // installs nothing. The application owns the fitter.
    const QString name = QStringLiteral("tulmWindowFitter");
    if (!application || application->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* fitter = new WindowFitter(application);
    fitter->setObjectName(name);
    application->installEventFilter(fitter);
}

} // namespace tulm::widgets
