/*
 * Fetches a standard icon, from a cache keyed by pixmap when the widget uses the application's
 * style, otherwise straight from its own style.
 */
#include "widgets/IconesStandard.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace tulm::widgets {

QIcon iconeStandard(const QWidget* w, QStyle::StandardPixmap pixmap)
{
    QStyle* style = w->style();
    if (style != QApplication::style())
        return style->standardIcon(pixmap, nullptr, w);

    static QPointer<QStyle> styleGarde;
    static QHash<int, QIcon> icones;
    // The QPointer turns null when its style is destroyed, so a new style at the same address
    // still empties the cache.
    if (styleGarde != style) { // first call, or the application changed its style
        icones.clear();
        styleGarde = style;
    }
    auto it = icones.constFind(pixmap);
    if (it == icones.constEnd())
        it = icones.insert(pixmap, style->standardIcon(pixmap, nullptr, w));
    return *it;
}

} // namespace tulm::widgets
