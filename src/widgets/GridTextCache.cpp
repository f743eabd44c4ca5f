#include "widgets/GridTextCache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <climits>

namespace tulm::widgets {

namespace {

// The width a text line treats as no limit: a line this wide is never
// aligned, only placed at its start.
constexpr int NoLimit = INT_MAX / 256;

// Cut versions kept per text (a column's width, under one alignment).
constexpr std::size_t CutsPerText = 4;

// Lays the text out as one line of the given width, its glyphs kept for
// drawing (a layout otherwise drops them and shapes the text again to draw).
std::unique_ptr<QTextLayout> layOut(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                                    Qt::Alignment alignment, qreal width)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(direction);
    option.setAlignment(alignment);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(width);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

} // namespace

GridTextCache::GridTextCache(int capacity) : m_lines(capacity) {}

GridTextCache::~GridTextCache() = default;

void GridTextCache::clear()
{
    m_lines.clear();
}

GridTextCache::Line& GridTextCache::line(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    Key key{text, font, direction};
    if (Line* found = m_lines.object(key))
        return *found;
    auto* made = new Line;
    made->layout = layOut(text, font, direction, Qt::AlignLeft, NoLimit);
    const QTextLine laid = made->layout->lineAt(0);
    made->naturalWidth = laid.naturalTextWidth();
    made->advance = qRound(laid.horizontalAdvance() * 64);
    made->height = laid.height();
    made->boxHeight = made->layout->boundingRect().size().toSize().height();
    m_lines.insert(std::move(key), made);
    return *made;
}

QSize GridTextCache::measure(const QString& text, const QFont& font)
{
    // Unless told otherwise, a layout takes the direction of the text's
    // first letter that has one.
    const Line& l = line(text, font, text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    return {qCeil(l.naturalWidth), qCeil(l.height)};
}

void GridTextCache::draw(QPainter* painter, const QString& text, const QFont& font, Qt::LayoutDirection direction,
                         Qt::Alignment alignment, Qt::TextElideMode elide, const QRect& room)
{
    Line& l = line(text, font, direction);
    const Qt::Alignment visual = QStyle::visualAlignment(direction, alignment);
    // The room's vertical alignment places the line; the horizontal one is
    // the line's own.
    const QPoint at(room.x(), QStyle::alignedRect(direction, alignment, QSize(0, l.boxHeight), room).top());
    if (l.naturalWidth > room.width()) {
        auto cut = std::find_if(l.cuts.begin(), l.cuts.end(),
                                [&](const Cut& c) { return c.width == room.width() && c.alignment == visual; });
        if (cut == l.cuts.end()) {
            if (l.cuts.size() >= CutsPerText)
                l.cuts.erase(l.cuts.begin());
            l.cuts.push_back({room.width(), visual,
                              layOut(QFontMetrics(font).elidedText(text, elide, room.width()), font, direction, visual,
                                     room.width())});
            cut = l.cuts.end() - 1;
        } else if (cut != l.cuts.end() - 1) {
            std::rotate(cut, cut + 1, l.cuts.end());
            cut = l.cuts.end() - 1;
        }
        cut->layout->draw(painter, at);
        return;
    }
    // A line laid out at the room's width would start where what the room
    // leaves beside its advance puts it (halved when centred, in the
    // layout's 64ths of a pixel): the same place, to the 64th.
    const int spare = room.width() * 64 - l.advance;
    int offset = 0;
    if (visual & Qt::AlignRight)
        offset = spare;
    else if (visual & Qt::AlignHCenter)
        offset = spare / 2;
    l.layout->draw(painter, QPointF(at.x() + offset / 64.0, at.y()));
}

} // namespace tulm::widgets
