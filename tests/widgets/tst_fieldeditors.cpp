// The date editor of every window: typed dates, the keys that accept and
// restore, empty dates, the French calendar.
#include "widgets/FieldEditors.h"
#include "widgets/ScriptedMessages.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;
using widgets::DateEdit;
using widgets::ScriptedMessages;

namespace {

// Plays keys on a widget: text typed as it stands, with {ctrl+a}, {enter},
// {tab}, {esc}, {bs}, {home}, {end}, {del} for those keys.
void play(QWidget* w, const QString& keys)
{
    // Built once and shared by all calls. A name that is not listed gives a default pair, not an
    // error, so a new key has to be added here before it is used.
    static const QMap<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> named{
        {u"ctrl+a"_s, {Qt::Key_A, Qt::ControlModifier}}, {u"enter"_s, {Qt::Key_Return, Qt::NoModifier}},
        {u"tab"_s, {Qt::Key_Tab, Qt::NoModifier}},       {u"esc"_s, {Qt::Key_Escape, Qt::NoModifier}},
        {u"bs"_s, {Qt::Key_Backspace, Qt::NoModifier}},  {u"home"_s, {Qt::Key_Home, Qt::NoModifier}},
        {u"end"_s, {Qt::Key_End, Qt::NoModifier}},       {u"del"_s, {Qt::Key_Delete, Qt::NoModifier}}};
    for (qsizetype i = 0; i < keys.size();) {
        if (keys.at(i) == u'{') {
            // Each brace needs its closing one, since the position moves on to just after it. For
            // "{bs}" at 0, end is 3, the name is the two characters from 1, and the next key is
            // read at 4.
            const qsizetype end = keys.indexOf(u'}', i);
            const auto key = named.value(keys.mid(i + 1, end - i - 1));
            // Keys go to whatever has the focus now (Tab moves it on).
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
            QTest::keyClick(target, key.first, key.second);
            i = end + 1;
        } else {
            // One key for each character, limited to Latin-1. The focus is looked up again every
            // time, so what follows a Tab goes to the next widget.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, keys.at(i).toLatin1());
            ++i;
        }
    }
}

// A dialog with the date editor between two other boxes.
struct Window {
    // Declared before scoped, which refers to it, and before the dialog: members are destroyed in
    // reverse order, so the dialog goes first, while messages can still be received.
    ScriptedMessages messages;
    widgets::ScopedMessages scoped{messages};
    QDialog dialog;
    QLineEdit* before = new QLineEdit;
    // Created without a parent; adding it to the layout hands it to the dialog, which deletes it,
    // as it does the other boxes.
    DateEdit* date = new DateEdit;
    QLineEdit* after = new QLineEdit;
    QPushButton* ok = new QPushButton(u"OK"_s);

    Window()
    {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(before);
        layout->addWidget(date);
        layout->addWidget(after);
        layout->addWidget(ok);
        // The default button is the one Enter presses, so a test can see from the dialog's result
        // whether Enter went on past the date editor.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.show();
        // Active, not merely exposed: the keys follow the focus, which needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        date->setFocus(Qt::OtherFocusReason);
    }
};

} // namespace

// The two _data functions hold tables of cases, and Qt Test runs the function of the same name
// once for each row. readTypedDate() checks the reading of a text alone, with no window; the
// others play keys in a Window, where accepting, restoring and refusing also count.
class TestFieldEditors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readTypedDate_data();
    void readTypedDate();
    void typing_data();
    void typing();
    void enterAndEscapeInADialog();
    void calendar();
    void readOnly();
};

void TestFieldEditors::readTypedDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("isDate");
    // A null date, expected both for an empty text and for one that is no date; the third column
    // tells them apart.
    const QDate none;
    QTest::newRow("separators") << u"01/12/2026"_s << QDate(2026, 12, 1) << true;
    QTest::newRow("digits only") << u"01122026"_s << QDate(2026, 12, 1) << true;
    QTest::newRow("one-digit day and month") << u"1/3/2027"_s << QDate(2027, 3, 1) << true;
    QTest::newRow("dots") << u"31.03.2027"_s << QDate(2027, 3, 31) << true;
    QTest::newRow("dashes") << u"31-03-2027"_s << QDate(2027, 3, 31) << true;
    QTest::newRow("blanks around") << u" 31/03/2027 "_s << QDate(2027, 3, 31) << true;
    QTest::newRow("two-digit year, recent") << u"310327"_s << QDate(2027, 3, 31) << true;
    // A two-digit year may lie up to 19 years after the reference year. With 2026, 45 is still
    // 2045 while 46 goes back to 1946, as the next row shows.
    QTest::newRow("two-digit year, last of the window") << u"31/12/45"_s << QDate(2045, 12, 31) << true;
    QTest::newRow("two-digit year, past century") << u"01/01/46"_s << QDate(1946, 1, 1) << true;
    QTest::newRow("birth date") << u"150385"_s << QDate(1985, 3, 15) << true;
    QTest::newRow("leap day") << u"29/02/2024"_s << QDate(2024, 2, 29) << true;
    // Empty text is a valid answer, no date, and not a mistake: the result has a value and that
    // value is null.
    QTest::newRow("empty") << QString() << none << true;
    QTest::newRow("blank") << u"   "_s << none << true;
    QTest::newRow("not a leap year") << u"29022025"_s << none << false;
    QTest::newRow("month 13") << u"01/13/2026"_s << none << false;
    QTest::newRow("day 32") << u"32/01/2026"_s << none << false;
    QTest::newRow("day and month only") << u"0112"_s << none << false;
    // One digit short of ddMMyyyy, it is refused rather than read in some other way.
    QTest::newRow("seven digits") << u"0112202"_s << none << false;
    QTest::newRow("three-digit year") << u"01/12/202"_s << none << false;
    QTest::newRow("year first") << u"2026-12-01"_s << none << false;
    // Real as a day, but years before 1900 are not accepted.
    QTest::newRow("before 1900") << u"01/01/1899"_s << none << false;
    QTest::newRow("missing part") << u"01//2026"_s << none << false;
}

void TestFieldEditors::readTypedDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(bool, isDate);
    // The reference year is passed in and fixed, so the century given to two digits does not
    // change with the date of the run.
    const std::optional<QDate> read = widgets::readTypedDate(text, 2026);
    // No value means the text is not a date; only when there is one can the date be compared.
    QCOMPARE(read.has_value(), isDate);
    if (read)
        QCOMPARE(*read, date);
}

// Keys typed in the editor from a date or from empty: the date it then holds,
// the text it shows, and whether the user was told the text is no date.
void TestFieldEditors::typing_data()
{
    QTest::addColumn<QDate>("initial");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");
    const QDate empty;
    // The date held before typing in many rows; shown as 18/03/2026.
    const QDate held(2026, 3, 18);
    QTest::newRow("digits, Enter") << empty << u"01122026{enter}"_s << QDate(2026, 12, 1) << u"01/12/2026"_s << false;
    QTest::newRow("slashes, Tab") << empty << u"01/12/2026{tab}"_s << QDate(2026, 12, 1) << u"01/12/2026"_s << false;
    QTest::newRow("short, Enter") << empty << u"1/3/27{enter}"_s << QDate(2027, 3, 1) << u"01/03/2027"_s << false;
    QTest::newRow("select all, retype") << held << u"{ctrl+a}31/03/2027{enter}"_s << QDate(2027, 3, 31)
                                        << u"31/03/2027"_s << false;
    QTest::newRow("select all, digits") << held << u"{ctrl+a}31032027{tab}"_s << QDate(2027, 3, 31)
                                        << u"31/03/2027"_s << false;
    // The keys go through "/03/2026" before "25/03/2026": the text may be incomplete during the
    // edit as long as it is a date when accepted.
    QTest::newRow("edit the day") << held << u"{home}{del}{del}25{enter}"_s << QDate(2026, 3, 25) << u"25/03/2026"_s
                                  << false;
    QTest::newRow("emptied") << held << u"{ctrl+a}{bs}{tab}"_s << empty << QString() << false;
    QTest::newRow("empty stays empty") << empty << u"{tab}"_s << empty << QString() << false;
    QTest::newRow("Escape puts back") << held << u"{ctrl+a}3103{esc}"_s << held << u"18/03/2026"_s << false;
    // Escape must undo the emptying completely, or the Tab after it would accept an empty date.
    QTest::newRow("Escape, then Tab") << held << u"{ctrl+a}{bs}{esc}{tab}"_s << held << u"18/03/2026"_s << false;
    // Letters never reach the text, so the editor is still empty and there is nothing to refuse.
    QTest::newRow("letters are not taken") << empty << u"abc{tab}"_s << empty << QString() << false;
    // The characters and the length are right but there is no such day: the user is told once and
    // the date held comes back.
    QTest::newRow("no such day") << held << u"{ctrl+a}32/13/2026{enter}"_s << held << u"18/03/2026"_s << true;
    QTest::newRow("too short, Tab") << empty << u"0112{tab}"_s << empty << QString() << true;
    // The whole date is taken as soon as it is typed, so here Escape has to take back a change
    // already made, not just restore the text.
    QTest::newRow("Escape after a whole date") << held << u"{ctrl+a}01012027{esc}"_s << held << u"18/03/2026"_s
                                               << false;
    // The text already has its ten characters, so a further digit is not taken.
    QTest::newRow("no more than a date") << held << u"{end}7{enter}"_s << held << u"18/03/2026"_s << false;
}

void TestFieldEditors::typing()
{
    QFETCH(QDate, initial);
    QFETCH(QString, keys);
    QFETCH(QDate, date);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    Window w;
    // Set before the spy is made, so only changes caused by the keys are recorded.
    w.date->setDate(initial);
    QSignalSpy changed(w.date, &DateEdit::dateChanged);
    play(w.date, keys);
    QCOMPARE(w.date->date(), date);
    QCOMPARE(w.date->text(), shown);
    // Each change was told, the last one being the date held.
    if (date != initial)
        QCOMPARE(changed.last().at(0).toDate(), date);
    else if (!changed.isEmpty())
        QCOMPARE(changed.last().at(0).toDate(), initial);
    // Exactly one message when refused: leaving or accepting must not warn twice for the same
    // text.
    QCOMPARE(w.messages.said().size(), refused ? 1 : 0);
    if (refused)
        QVERIFY(w.messages.said().first().text.contains(u"n'est pas une date valide"_s));
    // Checked only for an accepted text.
    if (keys.endsWith(u"{tab}"_s) && !refused)
        QCOMPARE(QApplication::focusWidget(), w.after); // Tab moves on
}

// Enter accepts the date and then presses the window's default button;
// Escape with nothing typed is the window's (it closes); text that is no date
// keeps the window open.
void TestFieldEditors::enterAndEscapeInADialog()
{
    {
        Window w;
        // One Enter does both: it accepts 05/06/2026 and then presses OK. If the dialog closed
        // first, the date typed could be lost.
        play(w.date, u"{ctrl+a}05062026{enter}"_s);
        QCOMPARE(w.date->date(), QDate(2026, 6, 5));
        QCOMPARE(w.dialog.result(), int(QDialog::Accepted));
    }
    {
        Window w;
        // 99 cannot be a date, so Enter stops at the warning: OK is not pressed, the focus stays
        // for a correction and the date is still null.
        play(w.date, u"99{enter}"_s);
        QVERIFY(w.dialog.isVisible());
        QCOMPARE(w.messages.said().size(), 1);
        QVERIFY(w.date->hasFocus());
        QVERIFY(w.date->date().isNull());
    }
    {
        Window w;
        w.date->setDate(QDate(2026, 1, 2));
        // Backspace leaves 02/01/202, so there is something to put back and this Escape is used up
        // by the editor.
        play(w.date, u"{end}{bs}{esc}"_s); // puts back: the window stays
        QVERIFY(w.dialog.isVisible());
        play(w.date, u"{esc}"_s); // nothing typed: the window's Escape
        QVERIFY(!w.dialog.isVisible());
        QCOMPARE(w.dialog.result(), int(QDialog::Rejected));
        QCOMPARE(w.date->date(), QDate(2026, 1, 2));
    }
}

void TestFieldEditors::calendar()
{
    Window w;
    // Empty: it opens on today, with French month names and Monday first.
    QTest::keyClick(w.date, Qt::Key_Down, Qt::AltModifier);
    // The popup while it is open, null once it has closed; the checks below rely on both.
    QCalendarWidget* calendar = w.date->calendar();
    QVERIFY(calendar);
    const QDate today = QDate::currentDate();
    QCOMPARE(calendar->selectedDate(), today);
    QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
    // Found by the object names that QCalendarWidget gives its own inner widgets, since it has no
    // public access to them.
    auto* month = calendar->findChild<QToolButton*>(u"qt_calendar_monthbutton"_s);
    QVERIFY(month);
    QCOMPARE(month->text(), QLocale(QLocale::French).standaloneMonthName(today.month()));
    // A day is picked with the keys: the popup closes, the editor holds it.
    QWidget* days = calendar->findChild<QWidget*>(u"qt_calendar_calendarview"_s);
    QVERIFY(days);
    // Right goes from today to tomorrow and Return picks it.
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    // Waits, because the popup may go only after the event loop has run.
    QTRY_VERIFY(!w.date->calendar());
    QCOMPARE(w.date->date(), today.addDays(1));
    QCOMPARE(w.date->text(), today.addDays(1).toString(u"dd/MM/yyyy"_s));

    // Filled: it opens on the date held, or on what was just typed; Escape
    // closes it and changes nothing.
    w.date->setFocus();
    play(w.date, u"{ctrl+a}14072027"_s);
    // No Enter was pressed: the calendar must start from the text just typed, 14/07/2027, and not
    // from the day picked before.
    w.date->showCalendar();
    QVERIFY(w.date->calendar());
    QCOMPARE(w.date->calendar()->selectedDate(), QDate(2027, 7, 14));
    // Sent to the calendar, not to the editor: it closes the popup but does not undo the typed
    // date.
    QTest::keyClick(w.date->calendar(), Qt::Key_Escape);
    QTRY_VERIFY(!w.date->calendar());
    QCOMPARE(w.date->date(), QDate(2027, 7, 14));
}

void TestFieldEditors::readOnly()
{
    Window w;
    w.date->setDate(QDate(2026, 3, 18));
    w.date->setReadOnly(true);
    // The keys that replace a date elsewhere must change nothing here, and F4 must not open the
    // calendar, which would be another way to change it.
    play(w.date, u"{ctrl+a}01012027{enter}"_s);
    QTest::keyClick(w.date, Qt::Key_F4);
    QVERIFY(!w.date->calendar());
    QCOMPARE(w.date->date(), QDate(2026, 3, 18));
    auto* arrow = w.date->findChild<QAction*>(u"Ouvrir_Calendrier"_s);
    QVERIFY(arrow && !arrow->isVisible());
    // The arrow is only hidden while read-only, not removed, so the same action shows again.
    w.date->setReadOnly(false);
    QVERIFY(arrow->isVisible());
}

QTEST_MAIN(TestFieldEditors)
#include "tst_fieldeditors.moc"
