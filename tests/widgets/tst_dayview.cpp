// The day view: colours as stored, cells and their selection, appointments
// selected with their own range, moved and resized on the half hours, an end
// before the start, and the date navigator.
#include "support/TestDatabase.h"
#include "widgets/DayView.h"

#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTextCharFormat>
#include <QtTest>

using tulm::widgets::CalendarEvent;
using tulm::widgets::DayGrid;
using tulm::widgets::DayView;

namespace {

// Fixed, so no result depends on the day the tests run; at() uses it unless given another date,
// and init() shows it in the view.
const QDate Jour(2026, 3, 15);

QDateTime at(int h, int m, const QDate& d = Jour)
{
    return QDateTime(d, QTime(h, m));
}

// The centre of the cell starting at h:m.
QPoint cell(const DayGrid& g, int h, int m)
{
    // The slot index is the number of minutes since FirstHour divided by SlotMinutes. With a day
    // from 06:00 in half hours, 10:00 gives 240 / 30 = 8 and 19:30 gives 810 / 30 = 27, the last
    // of the 28 slots. The division is whole, so a minute inside a slot finds that slot.
    return g.slotRect(((h - DayGrid::FirstHour) * 60 + m) / DayGrid::SlotMinutes).center();
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function and every data row, so each
// one gets a new view and no selection, event or date carries over.
class TestDayView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void labelColours_data();
    void labelColours();
    void selectCells();
    void selectEventTakesItsRange();
    void moveAndResize();
    void endBeforeStart();
    void overlapping();
    void navigator();

private:
    DayView* m_view = nullptr;
    DayGrid* g() const { return m_view->grid(); }
};

void TestDayView::init()
{
    m_view = new DayView;
    // The size is set before the window shows, so the cell and event rectangles read by the tests
    // belong to a settled layout.
    m_view->resize(900, 800);
    m_view->setDate(Jour);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestDayView::cleanup()
{
    // The view has no parent, so nothing else deletes it.
    delete m_view;
    m_view = nullptr;
}

void TestDayView::labelColours_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("label");
    QTest::newRow("yellow") << QColor(255, 255, 0) << 0x00FFFF;
    QTest::newRow("red") << QColor(255, 0, 0) << 0x0000FF;
    QTest::newRow("blue") << QColor(0, 0, 255) << 0xFF0000;
    // Red is in the low byte and blue in the high one, so 12 34 56 is stored as 0x563412. Three
    // different bytes make any swap show, which the yellow row cannot do for red and green.
    QTest::newRow("mixed") << QColor(0x12, 0x34, 0x56) << 0x563412;
}

void TestDayView::labelColours()
{
    QFETCH(QColor, colour);
    QFETCH(int, label);
    QCOMPARE(tulm::widgets::colorToLabel(colour), label);
    QCOMPARE(tulm::widgets::labelToColor(label), colour);
}

void TestDayView::selectCells()
{
    QCOMPARE(int(DayGrid::SlotCount), 28); // 06:00 to 20:00 in half hours
    QTest::mouseClick(g(), Qt::LeftButton, {}, cell(*g(), 10, 0));
    QCOMPARE(g()->selectionStart(), at(10, 0));
    // The end of a selection is the end of its last cell, not the start of it.
    QCOMPARE(g()->selectionEnd(), at(10, 30));
    // Dragged upwards over three cells.
    QTest::mousePress(g(), Qt::LeftButton, {}, cell(*g(), 11, 0));
    // Pressed at 11:00 and released at 10:00, the range still runs forwards: from the top of the
    // 10:00 cell to the end of the 11:00 one, 11:30.
    QTest::mouseMove(g(), cell(*g(), 10, 0));
    QTest::mouseRelease(g(), Qt::LeftButton, {}, cell(*g(), 10, 0));
    QCOMPARE(g()->selectionStart(), at(10, 0));
    QCOMPARE(g()->selectionEnd(), at(11, 30));
    QCOMPARE(g()->selectedEvent(), -1);
    // A double click on a cell selects it and says so.
    QSignalSpy dbl(g(), &DayGrid::doubleClicked);
    // The last cell of the day: its end, 20:00, is the lower limit of the grid.
    QTest::mouseDClick(g(), Qt::LeftButton, {}, cell(*g(), 19, 30));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(g()->selectionStart(), at(19, 30));
    QCOMPARE(g()->selectionEnd(), at(20, 0));
}

void TestDayView::selectEventTakesItsRange()
{
    // The second event has the same hours on the next day, so dayEvents() must filter by date to
    // hold just one.
    g()->setEvents({{7, at(14, 0), at(15, 15), QStringLiteral("Visite"), Qt::yellow},
                    {8, at(14, 0).addDays(1), at(15, 0).addDays(1), QStringLiteral("Demain"), Qt::red}});
    QCOMPARE(g()->dayEvents().size(), 1);
    QSignalSpy dbl(g(), &DayGrid::doubleClicked);
    // 14:30 falls inside the event. The cell alone would give 14:30 to 15:00, so the times checked
    // below can come only from the event.
    QTest::mouseDClick(g(), Qt::LeftButton, {}, cell(*g(), 14, 30));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(g()->selectedEvent(), 7);
    // Its own times, not the cells under it.
    QCOMPARE(g()->selectionStart(), at(14, 0));
    QCOMPARE(g()->selectionEnd(), at(15, 15));
}

void TestDayView::moveAndResize()
{
    // The start is off the half hours on purpose: a move adds whole cells to it and does not snap
    // it, so 09:15 becomes 10:15 and the 45 minutes of length put the end at 11:00.
    g()->setEvents({{7, at(9, 15), at(10, 0), QStringLiteral("RDV"), Qt::yellow}});
    QSignalSpy changed(g(), &DayGrid::eventChanged);
    const QRect r = g()->eventRect(g()->events().first());
    // Moved down by two cells: one hour later, same length.
    QTest::mousePress(g(), Qt::LeftButton, {}, r.center());
    QTest::mouseMove(g(), r.center() + QPoint(0, 2 * DayGrid::SlotHeight));
    QTest::mouseRelease(g(), Qt::LeftButton, {}, r.center() + QPoint(0, 2 * DayGrid::SlotHeight));
    // One signal for the whole drag, with the event's id, new start and new end as its arguments.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toLongLong(), 7);
    QCOMPARE(changed[0][1].toDateTime(), at(10, 15));
    QCOMPARE(changed[0][2].toDateTime(), at(11, 0));
    // Its lower edge dragged to 12:00.
    const QRect moved = g()->eventRect(g()->events().first());
    // Just inside the lower edge, where a press resizes; the press at the centre above moved the
    // event. The rectangle was read again because the grid has already taken over the new times.
    const QPoint edge(moved.center().x(), moved.bottom() - 1);
    QTest::mousePress(g(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(g(), QPoint(edge.x(), g()->yOf(QTime(12, 0))));
    QTest::mouseRelease(g(), Qt::LeftButton, {}, QPoint(edge.x(), g()->yOf(QTime(12, 0))));
    QCOMPARE(changed.count(), 2);
    // A resize leaves the start alone, even one that is off the half hours.
    QCOMPARE(changed[1][1].toDateTime(), at(10, 15));
    QCOMPARE(changed[1][2].toDateTime(), at(12, 0));
    // A click without moving changes nothing.
    QTest::mouseClick(g(), Qt::LeftButton, {}, g()->eventRect(g()->events().first()).center());
    QCOMPARE(changed.count(), 2);
}

void TestDayView::endBeforeStart()
{
    g()->setEvents({{3, at(11, 0), at(10, 0), QStringLiteral("A l'envers"), Qt::yellow}});
    const QRect r = g()->eventRect(g()->events().first());
    // The start decides the place, and the minimum height replaces the negative one that 11:00 to
    // 10:00 would give, so the event can still be seen and clicked.
    QCOMPARE(r.top(), g()->yOf(QTime(11, 0)));
    QCOMPARE(r.height(), int(DayGrid::MinimumEventHeight));
}

void TestDayView::overlapping()
{
    g()->setEvents({{1, at(9, 0), at(10, 0), QStringLiteral("A"), Qt::yellow},
                    {2, at(9, 30), at(10, 30), QStringLiteral("B"), Qt::red},
                    {3, at(11, 0), at(12, 0), QStringLiteral("C"), Qt::green}});
    const QList<CalendarEvent> ev = g()->events();
    const QRect a = g()->eventRect(ev[0]);
    const QRect b = g()->eventRect(ev[1]);
    const QRect c = g()->eventRect(ev[2]);
    // A and B share 09:30 to 10:00, so they stand side by side in equal widths.
    QVERIFY(!a.intersects(b));
    QCOMPARE(a.width(), b.width());
    // C overlaps nothing and takes the whole width, about twice that of A; the 10 pixels allow for
    // gaps between columns.
    QVERIFY(c.width() > 2 * a.width() - 10);
    QVERIFY(m_view->grab().save(tulm::test::screenshotFolder() + QStringLiteral("/day_view.png")));
}

void TestDayView::navigator()
{
    QCalendarWidget* nav = m_view->navigator();
    QCOMPARE(nav->firstDayOfWeek(), Qt::Sunday);
    // French month names even under the program's English number locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The navigator has a locale of its own, so changing the default does not reach it.
    QCOMPARE(nav->locale().monthName(3), QStringLiteral("mars"));
    QCOMPARE(nav->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    QVERIFY(nav->weekdayTextFormat(Qt::Friday).background().color() != nav->weekdayTextFormat(Qt::Thursday).background().color());
    // QCalendarWidget paints Saturday and Sunday in red unless told otherwise; here they are
    // ordinary days and Friday is the one set apart.
    for (Qt::DayOfWeek working : {Qt::Saturday, Qt::Sunday})
        QCOMPARE(nav->weekdayTextFormat(working).foreground(), nav->weekdayTextFormat(Qt::Monday).foreground());
    QTest::mouseClick(g(), Qt::LeftButton, {}, cell(*g(), 10, 0));
    // Choosing a date in the navigator is enough to move the grid, here from the 15th to the 24th.
    nav->setSelectedDate(Jour.addDays(9));
    QCOMPARE(g()->date(), Jour.addDays(9));
    // The selected cells keep their hours on the new day.
    QCOMPARE(g()->selectionStart(), at(10, 0, Jour.addDays(9)));
}

QTEST_MAIN(TestDayView)
#include "tst_dayview.moc"
