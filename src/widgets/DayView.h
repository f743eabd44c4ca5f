#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QCalendarWidget;

namespace tulm::widgets {

// An appointment as the day view draws it.
struct CalendarEvent {
    qint64 id = 0;
    QDateTime start;
    QDateTime finish;
    QString caption;
    QColor color;
};

// Colours as the window system numbers them (0x00BBGGRR), the way
// appointments store them.
int colorToLabel(const QColor& color);
QColor labelToColor(int label);

// One day's working hours (06:00 to 20:00) in 30-minute cells under a ruler
// of hours and minutes, with the appointments of that day drawn over them.
// The user selects a range of cells or an appointment (which selects its
// range), moves an appointment by dragging it and changes its end by
// dragging its lower edge; the view only reports what the user did.
class DayGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstHour = 6;
    static constexpr int LastHour = 20;
    static constexpr int SlotMinutes = 30;
    static constexpr int SlotCount = (LastHour - FirstHour) * 60 / SlotMinutes;
    static constexpr int RulerWidth = 64;
    static constexpr int SlotHeight = 24;
    static constexpr int MinimumEventHeight = 8;
    static constexpr int EdgeGrip = 5; // pixels above an event's lower edge that resize it

    explicit DayGrid(QWidget* parent = nullptr);

    void setDate(const QDate& date);
    QDate date() const { return m_date; }
    // Every appointment the view may show; those of its day are drawn.
    void setEvents(const QList<CalendarEvent>& events);
    const QList<CalendarEvent>& events() const { return m_events; }
    // The appointments of the view's day, in the order they are drawn.
    QList<CalendarEvent> dayEvents() const;

    // The selected range: whole cells, or the selected appointment's own times.
    QDateTime selectionStart() const { return m_selStart; }
    QDateTime selectionEnd() const { return m_selEnd; }
    void selectRange(const QDateTime& start, const QDateTime& end);
    // The selected appointment's id, -1 when none.
    qint64 selectedEvent() const { return m_selectedId; }
    void selectEvent(qint64 id);

    // Geometry, for painting, the mouse and tests.
    QRect slotRect(int slot) const;
    QRect eventRect(const CalendarEvent& event) const;
    int yOf(const QTime& time) const;
    int slotAt(int y) const; // clamped to the cells

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void doubleClicked();
    void selectionChanged();
    // An appointment was moved or resized by the user.
    void eventChanged(qint64 id, const QDateTime& start, const QDateTime& finish);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Select, Move, Resize };
    int eventAt(const QPoint& pos) const; // index in m_events, -1 when none
    QDateTime slotStart(int slot) const;
    void layoutColumns() const;

    QDate m_date;
    QList<CalendarEvent> m_events;
    QDateTime m_selStart;
    QDateTime m_selEnd;
    qint64 m_selectedId = -1;
    Drag m_drag = Drag::None;
    int m_anchorSlot = 0;
    int m_pressY = 0;
    int m_dragIndex = -1;
    QDateTime m_origStart;
    QDateTime m_origFinish;
    mutable QHash<qint64, std::pair<int, int>> m_columns; // id -> (column, columns), for the day
    mutable bool m_columnsDirty = true;
};

// The day view with its date navigator beside it: weeks start on Sunday,
// Friday (the day off) is shaded, no week numbers.
class DayView : public QWidget {
    Q_OBJECT
public:
    explicit DayView(QWidget* parent = nullptr);
    DayGrid* grid() const { return m_grid; }
    QCalendarWidget* navigator() const { return m_navigator; }
    void setDate(const QDate& date);
    QDate date() const { return m_grid->date(); }

private:
    DayGrid* m_grid;
    QCalendarWidget* m_navigator;
};

} // namespace tulm::widgets
