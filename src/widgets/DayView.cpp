/*
 * Draws one day's appointments over a column of half-hour cells and turns mouse gestures into
 * selections, moves and resizes, with a month calendar beside it to choose the day. Small helpers
 * convert between cells, times and pixels, and painting and hit testing share them so that a click
 * lands on what is drawn. Column positions are cached, so code that changes the day or the
 * appointments must set m_columnsDirty. A drag runs from press through moves to release, edits the
 * grid's own list meanwhile, and is announced by eventChanged only at release.
 */
#include "widgets/DayView.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextCharFormat>

#include <algorithm>

namespace tulm::widgets {

// Red goes in the lowest byte: QColor(255, 128, 0) gives 255 + 128 * 256 = 33023, or 0x0080FF.
// Alpha is dropped, so a translucent colour comes back opaque.
int colorToLabel(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// Bits above the low 24 are masked off; 0x0080FF gives back red 255, green 128, blue 0.
QColor labelToColor(int label)
{
    return QColor(label & 0xFF, (label >> 8) & 0xFF, (label >> 16) & 0xFF);
}

DayGrid::DayGrid(QWidget* parent) : QWidget(parent), m_date(QDate::currentDate())
{
    // Without tracking, moves arrive only while a button is held, and the resize cursor would not
    // appear on hover.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent must cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    selectRange(slotStart(0), slotStart(1));
}

// 28 cells of 24 pixels and one more pixel make 673. minimumSizeHint returns the same size, so a
// scroll area scrolls the grid instead of squeezing the cells.
QSize DayGrid::sizeHint() const
{
    return {RulerWidth + 300, SlotCount * SlotHeight + 1};
}

void DayGrid::setDate(const QDate& date)
{
    if (!date.isValid() || date == m_date)
        return;
    // The selected cells keep their times on the new day.
    const QTime from = m_selStart.time();
    const QTime to = m_selEnd.time();
    // A range may end on a later day: 19:00 to 01:00 has days = 1 and still ends the day after the
    // new date.
    const int days = int(m_selStart.date().daysTo(m_selEnd.date()));
    // The day, the selected id and the dirty flag change before selectRange, because its signal
    // lets listeners read the grid at once.
    m_date = date;
    m_selectedId = -1;
    m_columnsDirty = true;
    selectRange(QDateTime(date, from), QDateTime(date.addDays(days), to));
    update();
}

void DayGrid::setEvents(const QList<CalendarEvent>& events)
{
    m_events = events;
    m_columnsDirty = true;
    // A selected appointment missing from the new list is deselected, but the selected times stay
    // and selectionChanged is not emitted.
    if (m_selectedId >= 0) {
        const auto it = std::find_if(m_events.cbegin(), m_events.cend(),
                                     [this](const CalendarEvent& e) { return e.id == m_selectedId; });
        if (it == m_events.cend())
            m_selectedId = -1;
    }
    update();
}

// Only the start date counts, so an appointment running over from the day before is left out. The
// stable sort keeps the list's order among equal starts, which keeps their columns steady.
QList<CalendarEvent> DayGrid::dayEvents() const
{
    QList<CalendarEvent> out;
    for (const CalendarEvent& e : m_events)
        if (e.start.date() == m_date)
            out << e;
    std::stable_sort(out.begin(), out.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
    return out;
}

// Leaves m_selectedId alone: callers set it first, so that listeners to selectionChanged see an id
// and a range that agree.
void DayGrid::selectRange(const QDateTime& start, const QDateTime& end)
{
    m_selStart = start;
    m_selEnd = end;
    update();
    Q_EMIT selectionChanged();
}

// An unknown id changes nothing and emits nothing.
void DayGrid::selectEvent(qint64 id)
{
    for (const CalendarEvent& e : m_events) {
        if (e.id == id) {
            m_selectedId = id;
            // An appointment's own range, so that editing it keeps its times.
            selectRange(e.start, e.finish);
            return;
        }
    }
}

// Slot 1 gives 06:30. SlotCount is accepted too and gives 20:00, which callers need as the
// exclusive end of the last cell.
QDateTime DayGrid::slotStart(int slot) const
{
    return QDateTime(m_date, QTime(FirstHour, 0)).addSecs(qint64(slot) * SlotMinutes * 60);
}

QRect DayGrid::slotRect(int slot) const
{
    return QRect(RulerWidth, slot * SlotHeight, width() - RulerWidth, SlotHeight);
}

// A minute is 24 / 30 of a pixel, so 07:15 gives 75 * 24 / 30 = 60. Times before 06:00 come out
// negative and late ones exceed the last cell; eventRect clamps them.
int DayGrid::yOf(const QTime& time) const
{
    const int minutes = (time.hour() - FirstHour) * 60 + time.minute();
    return minutes * SlotHeight / SlotMinutes;
}

int DayGrid::slotAt(int y) const
{
    return std::clamp(y / SlotHeight, 0, SlotCount - 1);
}

// Fills the cache from const callers, hence the mutable members. Appointments must come sorted by
// start, since each one takes the first column that is free at that moment. With 09:00-10:00,
// 09:30-11:00 and 10:00-10:30, the third reuses column 0 and all three get a column count of 2.
void DayGrid::layoutColumns() const
{
    if (!m_columnsDirty)
        return;
    m_columnsDirty = false;
    m_columns.clear();
    // Overlapping appointments share the width: each group of appointments
    // that overlap one another is laid out in columns.
    const QList<CalendarEvent> day = dayEvents();
    QList<QDateTime> columnEnds;
    QList<qint64> group;
    QDateTime groupEnd;
    // The column count is known only when the group ends, so it is written back to its members
    // here; until then they hold 1.
    const auto closeGroup = [&] {
        for (qint64 id : group)
            m_columns[id].second = int(columnEnds.size());
        group.clear();
        columnEnds.clear();
    };
    for (const CalendarEvent& e : day) {
        // Counts at least one minute, so an end at or before the start still occupies its column.
        const QDateTime end = std::max(e.finish, e.start.addSecs(60));
        // Ends are exclusive: an appointment starting exactly at groupEnd opens a new group and
        // gets the full width again.
        if (!group.isEmpty() && e.start >= groupEnd)
            closeGroup();
        int column = 0;
        while (column < columnEnds.size() && columnEnds[column] > e.start)
            ++column;
        if (column == columnEnds.size())
            columnEnds << end;
        else
            columnEnds[column] = end;
        m_columns[e.id] = {column, 1};
        group << e.id;
        groupEnd = group.size() == 1 ? end : std::max(groupEnd, end);
    }
    // The loop closes a group only when a later one begins, so the last is closed here; on an
    // empty day this does nothing.
    closeGroup();
}

QRect DayGrid::eventRect(const CalendarEvent& event) const
{
    layoutColumns();
    // An id that is not laid out for this day falls back to the full width.
    const auto [column, columns] = m_columns.value(event.id, {0, 1});
    const int top = std::clamp(yOf(event.start.time()), 0, SlotCount * SlotHeight);
    int bottom = event.finish.date() > m_date ? SlotCount * SlotHeight
                                              : std::clamp(yOf(event.finish.time()), 0, SlotCount * SlotHeight);
    // An end before the start is drawn as a thin appointment at its start.
    if (bottom - top < MinimumEventHeight)
        bottom = top + MinimumEventHeight;
    const int area = width() - RulerWidth - 8;
    // At a width of 364 the area is 292; with two columns w is 146, so column 1 starts at 66 + 146
    // = 212. The 10-pixel floor keeps crowded columns visible, though they may then run past the
    // right edge.
    const int w = std::max(area / std::max(columns, 1), 10);
    return QRect(RulerWidth + 2 + column * w, top, w - 2, bottom - top);
}

// The date is tested first because eventRect places by time of day, and an appointment of another
// day would otherwise be hit at the same hours.
int DayGrid::eventAt(const QPoint& pos) const
{
    // The last drawn is on top.
    for (int i = int(m_events.size()) - 1; i >= 0; --i)
        if (m_events[i].start.date() == m_date && eventRect(m_events[i]).contains(pos))
            return i;
    return -1;
}

void DayGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.window());
    p.fillRect(QRect(RulerWidth, 0, width() - RulerWidth, SlotCount * SlotHeight), pal.base());
    p.fillRect(QRect(0, 0, RulerWidth, height()), pal.window());

    // The selected cells.
    if (m_selectedId < 0 && m_selStart.date() == m_date) {
        // Cells are highlighted only while no appointment is selected, as that one gets a thicker
        // frame instead. An empty range still shows as a 2-pixel band.
        const int top = yOf(m_selStart.time());
        const int bottom = m_selEnd.date() > m_date ? SlotCount * SlotHeight : yOf(m_selEnd.time());
        p.fillRect(QRect(RulerWidth, top, width() - RulerWidth, std::max(bottom - top, 2)),
                   pal.highlight().color().lighter(160));
    }

    // The ruler: each hour in large figures, its half hour in minutes.
    QFont hourFont = font();
    hourFont.setPointSizeF(hourFont.pointSizeF() * 1.4);
    for (int slot = 0; slot < SlotCount; ++slot) {
        const QRect cell = slotRect(slot);
        const QTime t = slotStart(slot).time();
        const bool hour = t.minute() == 0;
        p.setPen(pal.mid().color());
        // Hour lines cross the whole ruler, half-hour lines begin at its middle, beside the hour
        // figure that spans both cells.
        p.drawLine(hour ? 0 : RulerWidth / 2, cell.top(), width(), cell.top());
        p.setPen(pal.windowText().color());
        if (hour) {
            p.setFont(hourFont);
            p.drawText(QRect(0, cell.top(), RulerWidth / 2 + 6, SlotHeight * 2), Qt::AlignRight | Qt::AlignTop,
                       QString::number(t.hour()));
        }
        p.setFont(font());
        p.drawText(QRect(RulerWidth / 2 + 8, cell.top(), RulerWidth / 2 - 12, SlotHeight),
                   Qt::AlignRight | Qt::AlignTop, QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0')));
    }
    p.setPen(pal.mid().color());
    p.drawLine(RulerWidth, 0, RulerWidth, height());

    // The appointments.
    for (const CalendarEvent& e : m_events) {
        if (e.start.date() != m_date)
            continue;
        const QRect r = eventRect(e);
        p.fillRect(r, e.color.isValid() ? e.color : QColor(Qt::yellow));
        p.setPen(e.id == m_selectedId ? QPen(pal.highlight().color(), 2) : QPen(pal.dark().color()));
        // drawRect with a thin pen covers one pixel more than the rectangle's size, hence the -1.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   e.start.toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') + e.caption);
    }
}

void DayGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int i = eventAt(pos);
    if (i >= 0) {
        const CalendarEvent& e = m_events[i];
        selectEvent(e.id);
        // Moves are computed from these press-time values and not from the previous step, so
        // rounding to cells never adds up during a drag.
        m_dragIndex = i;
        m_pressY = pos.y();
        m_origStart = e.start;
        m_origFinish = e.finish;
        // QRect::bottom() is the last row inside the box: with bottom 95, rows 91 to 95 resize and
        // those above move.
        m_drag = eventRect(e).bottom() - pos.y() < EdgeGrip ? Drag::Resize : Drag::Move;
        return;
    }
    m_selectedId = -1;
    m_drag = Drag::Select;
    m_anchorSlot = slotAt(pos.y());
    selectRange(slotStart(m_anchorSlot), slotStart(m_anchorSlot + 1));
}

void DayGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::None) {
        const int i = eventAt(pos);
        setCursor(i >= 0 && eventRect(m_events[i]).bottom() - pos.y() < EdgeGrip ? Qt::SizeVerCursor
                                                                                 : Qt::ArrowCursor);
        return;
    }
    if (m_drag == Drag::Select) {
        const int slot = slotAt(pos.y());
        // The anchor cell stays selected whichever way the pointer goes: anchor 4 and pointer in 2
        // select cells 2 to 4, 07:00 to 08:30.
        const int from = std::min(slot, m_anchorSlot);
        const int to = std::max(slot, m_anchorSlot);
        selectRange(slotStart(from), slotStart(to + 1));
        return;
    }
    if (m_dragIndex < 0 || m_dragIndex >= m_events.size())
        return;
    CalendarEvent& e = m_events[m_dragIndex];
    // Whole cells: an appointment moves, or ends, on the half hours.
    const int cells = int(std::lround(double(pos.y() - m_pressY) / SlotHeight));
    // Both ends shift by the same step, so the duration holds. 30 pixels down is 1.25 cells,
    // rounded to 1, and 09:10 becomes 09:40.
    if (m_drag == Drag::Move) {
        e.start = m_origStart.addSecs(qint64(cells) * SlotMinutes * 60);
        e.finish = m_origFinish.addSecs(qint64(cells) * SlotMinutes * 60);
    } else {
        // Half a cell is added to pick the nearest line: y = 100 gives 112 / 24 = 4, 08:00, and y
        // = 110 gives cell 5, 08:30. The end stays at least one cell after the start.
        const QDateTime end = slotStart(slotAt(pos.y() + SlotHeight / 2));
        e.finish = std::max(end, e.start.addSecs(SlotMinutes * 60));
    }
    m_columnsDirty = true;
    update();
}

void DayGrid::mouseReleaseEvent(QMouseEvent*)
{
    // The drag is over before any signal goes out, so a handler finds the grid idle.
    const Drag drag = std::exchange(m_drag, Drag::None);
    if ((drag != Drag::Move && drag != Drag::Resize) || m_dragIndex < 0 || m_dragIndex >= m_events.size())
        return;
    // A copy, so that a selectionChanged handler replacing the list cannot alter what eventChanged
    // reports.
    const CalendarEvent e = m_events[m_dragIndex];
    m_dragIndex = -1;
    // A plain click, or a drag brought back to where it began, is not reported as a change.
    if (e.start == m_origStart && e.finish == m_origFinish)
        return;
    selectRange(e.start, e.finish);
    Q_EMIT eventChanged(e.id, e.start, e.finish);
}

void DayGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int i = eventAt(pos);
    if (i >= 0)
        selectEvent(m_events[i].id);
    else if (m_selectedId >= 0 || pos.y() < yOf(m_selStart.time()) || pos.y() >= yOf(m_selEnd.time())) {
        // A double click outside the selected cells selects the cell under it.
        m_selectedId = -1;
        const int slot = slotAt(pos.y());
        selectRange(slotStart(slot), slotStart(slot + 1));
    }
    // The button is still down here; without this, moving before the release could start changing
    // the selection.
    m_drag = Drag::None;
    Q_EMIT doubleClicked();
}

DayView::DayView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    m_navigator = new QCalendarWidget(this);
    m_navigator->setObjectName(QStringLiteral("Navigateur"));
    // Month and day names in French, whatever the program's number locale.
    m_navigator->setLocale(QLocale(QLocale::French, QLocale::France));
    m_navigator->setFirstDayOfWeek(Qt::Sunday);
    m_navigator->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_navigator->setGridVisible(false);
    QTextCharFormat friday = m_navigator->weekdayTextFormat(Qt::Friday);
    friday.setBackground(QColor(224, 224, 224));
    friday.setForeground(QColor(128, 128, 128));
    m_navigator->setWeekdayTextFormat(Qt::Friday, friday);
    // Saturday and Sunday are working days.
    m_navigator->setWeekdayTextFormat(Qt::Saturday, m_navigator->weekdayTextFormat(Qt::Monday));
    // Qt colours weekend days differently by default, so Monday's format is copied over them.
    m_navigator->setWeekdayTextFormat(Qt::Sunday, m_navigator->weekdayTextFormat(Qt::Monday));
    auto* scroll = new QScrollArea(this);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    m_grid = new DayGrid;
    m_grid->setObjectName(QStringLiteral("Jour"));
    scroll->setWidget(m_grid);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_navigator, 0, Qt::AlignTop);
    layout->addWidget(scroll, 1);
    // Done before connecting, as the grid already holds this date.
    m_navigator->setSelectedDate(m_grid->date());
    connect(m_navigator, &QCalendarWidget::selectionChanged, this,
            [this] { m_grid->setDate(m_navigator->selectedDate()); });
}

// A change in the navigator already reaches the grid through its signal, and the second call then
// returns early. It matters when the navigator had the date and emits nothing.
void DayView::setDate(const QDate& date)
{
    m_navigator->setSelectedDate(date);
    m_grid->setDate(date);
}

} // namespace tulm::widgets
