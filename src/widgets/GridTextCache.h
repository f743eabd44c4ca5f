#pragma once

#include <QCache>
#include <QFont>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QRect;
class QTextLayout;

namespace tulm::widgets {

// One-line texts of a grid's cells, laid out once. Sizing the columns and
// painting the cells lay out the same texts, and every repaint of the rows
// on screen (a move of the cursor) would lay them out again: shaping the
// text is the main cost of both. A text is kept by its characters, font and
// paragraph direction, laid out with no width limit; measured or drawn in a
// cell, it gives what the style's own layout at the cell's width gives (the
// same width, the same position of every glyph). A line depends on nothing
// but its key, so a re-read of the rows keeps the lines still shown; the
// least recently used are dropped beyond the capacity (some 2.5 KB each).
class GridTextCache {
public:
    explicit GridTextCache(int capacity = 300);
    ~GridTextCache();
    GridTextCache(const GridTextCache&) = delete;
    GridTextCache& operator=(const GridTextCache&) = delete;

    // The size the style gives a cell's one line of text before its margins:
    // the natural width and the line's height, rounded up. The direction is
    // the text's own, as the style measures it.
    QSize measure(const QString& text, const QFont& font);

    // Draws one line of text in `room` as the style draws a cell's text: laid
    // out in the paragraph direction, placed by `alignment` (logical, as a
    // model gives it), and cut short by `elide` when wider than the room.
    // The alignment must not be justified (see `canDraw`).
    void draw(QPainter* painter, const QString& text, const QFont& font, Qt::LayoutDirection direction,
              Qt::Alignment alignment, Qt::TextElideMode elide, const QRect& room);
    static bool canDraw(Qt::Alignment alignment) { return !(alignment & Qt::AlignJustify); }

    void clear();
    int count() const { return int(m_lines.size()); }
    int capacity() const { return int(m_lines.maxCost()); }

private:
    struct Key {
        QString text;
        QFont font;
        Qt::LayoutDirection direction;
        bool operator==(const Key& other) const
        {
            return direction == other.direction && text == other.text && font == other.font;
        }
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.text, key.font, int(key.direction)); }

    // The text cut short to a cell's width, laid out there.
    struct Cut {
        int width;
        Qt::Alignment alignment;
        std::unique_ptr<QTextLayout> layout;
    };
    struct Line {
        std::unique_ptr<QTextLayout> layout;
        qreal naturalWidth = 0; // with the last glyph's overhang
        int advance = 0;        // in 64ths of a pixel, as the layout places the line
        qreal height = 0;       // of the line
        int boxHeight = 0;      // of the layout's bounding box, rounded
        std::vector<Cut> cuts;  // the most recent last
    };
    Line& line(const QString& text, const QFont& font, Qt::LayoutDirection direction);

    QCache<Key, Line> m_lines;
};

} // namespace tulm::widgets
