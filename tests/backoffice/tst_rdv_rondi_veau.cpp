// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The appointment calendar: the day it opens on, creating and changing an
// appointment through the dialog with the times stored, dragging, a refused
// write, and each user seeing only their own appointments.
#include "support/Data1Fixture.h"

#include "backoffice/RDV_Ajoutter_Rondi_veau.h"
#include "backoffice/RDV_utilisateur_Rondi_veau.h"
#include "support/FormHarness.h"
#include "widgets/DayView.h"
#include "widgets/FieldEditors.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::widgets::DayGrid;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// The day shared by the tests, fixed so that stored times can be compared exactly.
const QDate Jour(2026, 3, 15);
// Arabic text, used to check that a non-Latin message passes through the dialog and the database
// unchanged.
const QString Arabe = u"\u0645\u0648\u0639\u062f \u0645\u0639 \u0627\u0644\u0645\u062d\u0627\u0645\u064a"_s;

// Shared set-up for the calendar tests. The member order matters: each scoped object refers to the
// one declared just before it, and destruction in reverse order removes it first.
struct Agenda {
    QTemporaryDir config;
    // Held by pointer because the workstation settings must be isolated before the fixture is
    // built, which only the constructor body can ensure.
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    tulm::test::FormHarness h;
    std::unique_ptr<TF_utilisateur_Rondi_veau> form;

    Agenda()
    {
        data1test::isolateWorkstation(config);
        fx = std::make_unique<Fixture>(QStringList{u"agent1"_s, u"agent2"_s});
        fx->setAllRights(true);
    }
    ~Agenda()
    {
        // The calendar works on the fixture's data, so it has to go before the fixture does.
        form.reset();
        fx.reset();
    }
    TData1& d() { return fx->d(); }
    // Inserts an appointment around the form and returns its ID, taken as the highest one. The
    // colour keeps red in its low byte: 255 is read back as QColor(255, 0, 0), and yellow is
    // 0x00FFFF.
    qlonglong rdv(const QString& user, const QDateTime& start, const QDateTime& finish, const QString& caption)
    {
        fx->setup().exec(u"insert into utilisateur_Rondi_veau (utilisateur, Start, Finish, Caption, Message, "
                         "LabelColor) values (:u, :s, :f, :c, :m, 255)"_s,
                         {{u"u"_s, user}, {u"s"_s, start}, {u"f"_s, finish}, {u"c"_s, caption}, {u"m"_s, Arabe}});
        return fx->scalar(u"select max(ID) from utilisateur_Rondi_veau"_s).toLongLong();
    }
    void show(const QDate& day = Jour)
    {
        // The calendar takes its opening day from this field, so it is set before the form is
        // built.
        d().Rech_Scheduler = QDateTime(day, QTime(9, 0));
        form = std::make_unique<TF_utilisateur_Rondi_veau>();
        h.setForm(form.get());
        h.show();
    }
    DayGrid* grid() const { return form->Scheduler->grid(); }
    // Gives the centre of the slot holding that time. The division drops the remainder, so any
    // minute inside a slot leads to the same cell; times before FirstHour would give a negative
    // index. The parameter h hides the harness of the same name.
    QPoint cell(int h, int m) const
    {
        return grid()->slotRect(((h - DayGrid::FirstHour) * 60 + m) / DayGrid::SlotMinutes).center();
    }
    // The stored appointment: start, finish, caption, message, and the rest.
    QVariantList stored(qlonglong id)
    {
        using T = tulm::db::Type;
        // The tests cut this row by position with mid(), so the column order is part of their
        // checks. The type list must keep one entry per column, in the same order: 16 of each.
        return fx->row(u"select Start, Finish, Caption, Message, utilisateur, Location, LabelColor, ActualStart, "
                       "ActualFinish, Type, Options, State, RecurrenceIndex, ParentID, SportID, ReminderMinutes "
                       "from utilisateur_Rondi_veau where ID = "_s
                           + QString::number(id),
                       {T::DateTime, T::DateTime, T::Text, T::Text, T::Text, T::Text, T::Integer, T::DateTime,
                        T::DateTime, T::Integer, T::Integer, T::Integer, T::Integer, T::Integer, T::Integer,
                        T::Integer});
    }
};

} // namespace

// Every test but the first works on its own Agenda; dialogDefaultsAndEmptyDay needs only the
// dialog and scripted messages.
class TestRondiVeau : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialogDefaultsAndEmptyDay();
    void opensOnDay();
    void createOnCells();
    void editKeepsItsOwnTimes();
    void endBeforeStartStoredAsTyped();
    void dragWrites();
    void refusedDragGoesBack();
    void eachUserOwnAppointments();
};

void TestRondiVeau::dialogDefaultsAndEmptyDay()
{
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scoped{messages};
    TF_Ajoutter_Rondi_veau f;
    tulm::test::FormHarness h(&f);
    h.show();
    // Opened on its own, the dialog starts with the same time at both ends. The calendar replaces
    // these defaults with the selected cells.
    QCOMPARE(f.T_debut->time(), QTime(8, 15));
    QCOMPARE(f.T_FIN->time(), QTime(8, 15));
    QCOMPARE(f.couleur(), QColor(255, 255, 0));
    QCOMPARE(f.DATAP->toolTip(), u"Sélectionné La Date"_s);
    // Delete empties the day; an appointment without a day is refused.
    f.DATAP->setFocus();
    QTest::keyClick(f.DATAP, Qt::Key_Delete);
    QVERIFY(!f.jour().isValid());
    f.Valider->click();
    // The refusal keeps the dialog open, so the user can choose a day and confirm again, as the
    // following lines do.
    QVERIFY(f.isVisible());
    QCOMPARE(messages.said().size(), 1);
    f.Aujourdhui->click();
    QCOMPARE(f.jour(), QDate::currentDate());
    f.Valider->click();
    QCOMPARE(f.result(), int(QDialog::Accepted));
}

void TestRondiVeau::opensOnDay()
{
    Agenda a;
    a.show(Jour.addDays(7));
    QCOMPARE(a.form->Scheduler->date(), Jour.addDays(7));
    // Closing the window also closes its dataset, so the next opening reads the appointments anew.
    a.form->reject();
    QVERIFY(!a.d().utilisateur_Rondi_veau.isActive());
    // 01/01/2000 means no particular day: today.
    a.d().Rech_Scheduler = TF_utilisateur_Rondi_veau::aucuneDate();
    // Built by hand here because show() would overwrite the special date with a real day.
    a.form = std::make_unique<TF_utilisateur_Rondi_veau>();
    a.h.setForm(a.form.get());
    a.h.show();
    QCOMPARE(a.form->Scheduler->date(), QDate::currentDate());
}

void TestRondiVeau::createOnCells()
{
    Agenda a;
    a.show();
    a.runner.on(u"F_Ajoutter_Rondi_veau"_s, [](QDialog& dialog) {
        auto& f = static_cast<TF_Ajoutter_Rondi_veau&>(dialog);
        // Prefilled from the selected cells; no appointment: empty, yellow.
        [&] {
            // QCOMPARE returns without a value when it fails, which a handler returning int cannot
            // do, hence the inner lambda. A failure leaves only that lambda: the dialog is still
            // accepted and the test is marked as failed.
            QCOMPARE(f.jour(), Jour);
            QCOMPARE(f.T_debut->time(), QTime(10, 0));
            QCOMPARE(f.T_FIN->time(), QTime(10, 30));
            QVERIFY(f.Caption1->text().isEmpty());
            QCOMPARE(f.couleur(), QColor(255, 255, 0));
        }();
        tulm::test::FormHarness(&f).screenshot(u"ajoutter_rondi_veau"_s);
        f.Caption1->setText(u"Visite"_s);
        f.M_message->setPlainText(Arabe);
        return int(QDialog::Accepted);
    });
    // The dialog runs inside this double click, so when the call returns the appointment is
    // already stored. The 10:00 cell covers one slot, which gives the 10:00 to 10:30 seen in the
    // dialog.
    QTest::mouseDClick(a.grid(), Qt::LeftButton, {}, a.cell(10, 0));
    QCOMPARE(a.runner.ran(), QStringList{u"F_Ajoutter_Rondi_veau"_s});
    const qlonglong id = a.fx->scalar(u"select max(ID) from utilisateur_Rondi_veau"_s).toLongLong();
    const QVariantList r = a.stored(id);
    // The first seven columns. The current user is stored both as owner and as Location, and the
    // untouched yellow is saved as 0x00FFFF.
    QCOMPARE(r.mid(0, 7), (QVariantList{QDateTime(Jour, QTime(10, 0)), QDateTime(Jour, QTime(10, 30)), u"Visite"_s,
                                        Arabe, u"agent1"_s, u"agent1"_s, 0x00FFFF}));
    // The remaining nine columns, which the dialog does not offer here: both actual times hold
    // midnight of the day, and the rest are fixed numbers.
    QCOMPARE(r.mid(7), (QVariantList{QDateTime(Jour, QTime(0, 0)), QDateTime(Jour, QTime(0, 0)), 0, 2, 1, -1, -1, -1,
                                     0}));
    QCOMPARE(a.grid()->dayEvents().size(), 1);
    // The new appointment is left selected in the grid, under the ID the database gave it.
    QCOMPARE(a.grid()->selectedEvent(), id);
    a.h.screenshot(u"utilisateur_rondi_veau"_s);
}

void TestRondiVeau::editKeepsItsOwnTimes()
{
    Agenda a;
    // Both times lie off the half-hour slots, so any rounding to a slot on the way through the
    // dialog would show in the result.
    const qlonglong id = a.rdv(u"agent1"_s, QDateTime(Jour, QTime(14, 10)), QDateTime(Jour, QTime(15, 15)), u"Avocat"_s);
    a.show();
    a.runner.on(u"F_Ajoutter_Rondi_veau"_s, [](QDialog& dialog) {
        auto& f = static_cast<TF_Ajoutter_Rondi_veau&>(dialog);
        [&] {
            QCOMPARE(f.T_debut->time(), QTime(14, 10));
            QCOMPARE(f.T_FIN->time(), QTime(15, 15));
            QCOMPARE(f.Caption1->text(), u"Avocat"_s);
            QCOMPARE(f.M_message->toPlainText(), Arabe);
            QCOMPARE(f.couleur(), QColor(255, 0, 0));
        }();
        f.Caption1->setText(u"Avocat Oran"_s);
        return int(QDialog::Accepted);
    });
    // The 14:30 slot lies within 14:10 to 15:15, so the double click opens that appointment
    // instead of starting a new one.
    QTest::mouseDClick(a.grid(), Qt::LeftButton, {}, a.cell(14, 30));
    // Still one row: the change was written to the existing appointment, not added beside it.
    QCOMPARE(a.fx->count(u"select count(*) from utilisateur_Rondi_veau"_s), 1);
    const QVariantList r = a.stored(id);
    QCOMPARE(r.mid(0, 4), (QVariantList{QDateTime(Jour, QTime(14, 10)), QDateTime(Jour, QTime(15, 15)),
                                        u"Avocat Oran"_s, Arabe}));
}

void TestRondiVeau::endBeforeStartStoredAsTyped()
{
    Agenda a;
    a.show();
    a.runner.on(u"F_Ajoutter_Rondi_veau"_s, [](QDialog& dialog) {
        auto& f = static_cast<TF_Ajoutter_Rondi_veau&>(dialog);
        // The end is set before the start and accepted as it is: nothing swaps or corrects the
        // times before they are stored.
        f.T_debut->setTime(QTime(11, 0));
        f.T_FIN->setTime(QTime(9, 45));
        return int(QDialog::Accepted);
    });
    QTest::mouseDClick(a.grid(), Qt::LeftButton, {}, a.cell(11, 0));
    const qlonglong id = a.fx->scalar(u"select max(ID) from utilisateur_Rondi_veau"_s).toLongLong();
    QCOMPARE(a.stored(id).mid(0, 2), (QVariantList{QDateTime(Jour, QTime(11, 0)), QDateTime(Jour, QTime(9, 45))}));
    // A span from 11:00 to 9:45 has a negative length. The grid still draws it at the minimum
    // height, so it stays visible.
    QCOMPARE(a.grid()->eventRect(a.grid()->dayEvents().first()).height(), int(DayGrid::MinimumEventHeight));
}

void TestRondiVeau::dragWrites()
{
    Agenda a;
    const qlonglong id = a.rdv(u"agent1"_s, QDateTime(Jour, QTime(9, 0)), QDateTime(Jour, QTime(9, 30)), u"A"_s);
    a.show();
    const QRect r = a.grid()->eventRect(a.grid()->dayEvents().first());
    QTest::mousePress(a.grid(), Qt::LeftButton, {}, r.center());
    // Three slots of 30 minutes move the appointment by 90: 9:00 becomes 10:30 and 9:30 becomes
    // 11:00, the length unchanged. The press lands on the centre, so the whole appointment moves.
    QTest::mouseMove(a.grid(), r.center() + QPoint(0, 3 * DayGrid::SlotHeight));
    QTest::mouseRelease(a.grid(), Qt::LeftButton, {}, r.center() + QPoint(0, 3 * DayGrid::SlotHeight));
    QCOMPARE(a.stored(id).mid(0, 2), (QVariantList{QDateTime(Jour, QTime(10, 30)), QDateTime(Jour, QTime(11, 0))}));
    QVERIFY(a.messages.said().isEmpty());
}

void TestRondiVeau::refusedDragGoesBack()
{
    Agenda a;
    const qlonglong id = a.rdv(u"agent1"_s, QDateTime(Jour, QTime(9, 0)), QDateTime(Jour, QTime(9, 30)), u"A"_s);
    a.show();
    // Another workstation moves it meanwhile: this move is refused.
    a.fx->setup().exec(u"update utilisateur_Rondi_veau set Start = :s, Finish = :f where ID = :id"_s,
                       {{u"s"_s, QDateTime(Jour, QTime(16, 0))}, {u"f"_s, QDateTime(Jour, QTime(17, 0))}, {u"id"_s, id}});
    // The grid still shows the appointment at 9:00, since the update went around it, so the drag
    // begins from an outdated position.
    const QRect r = a.grid()->eventRect(a.grid()->dayEvents().first());
    QTest::mousePress(a.grid(), Qt::LeftButton, {}, r.center());
    QTest::mouseMove(a.grid(), r.center() + QPoint(0, DayGrid::SlotHeight));
    QTest::mouseRelease(a.grid(), Qt::LeftButton, {}, r.center() + QPoint(0, DayGrid::SlotHeight));
    QCOMPARE(a.messages.said().size(), 1);
    // The other workstation's 16:00 to 17:00 must survive: neither the dragged 9:30 nor the old
    // 9:00 may be written over it.
    QCOMPARE(a.stored(id).mid(0, 2), (QVariantList{QDateTime(Jour, QTime(16, 0)), QDateTime(Jour, QTime(17, 0))}));
    // After the refusal the grid shows the stored time, 16:00, rather than going back to the 9:00
    // it displayed before the drag.
    QCOMPARE(a.grid()->dayEvents().first().start, QDateTime(Jour, QTime(16, 0)));
}

void TestRondiVeau::eachUserOwnAppointments()
{
    Agenda a;
    a.rdv(u"agent1"_s, QDateTime(Jour, QTime(9, 0)), QDateTime(Jour, QTime(9, 30)), u"Mien"_s);
    a.rdv(u"agent2"_s, QDateTime(Jour, QTime(10, 0)), QDateTime(Jour, QTime(10, 30)), u"Autre"_s);
    a.show();
    QCOMPARE(a.grid()->dayEvents().size(), 1);
    QCOMPARE(a.grid()->dayEvents().first().caption, u"Mien"_s);
    // The window is closed before the user changes, and show() then builds a new one that loads
    // the appointments of agent2.
    a.form->reject();
    a.fx->becomeUser(u"agent2"_s);
    a.show();
    QCOMPARE(a.grid()->dayEvents().size(), 1);
    QCOMPARE(a.grid()->dayEvents().first().caption, u"Autre"_s);
}

// Supplies main() for this test program; the moc output follows because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_MAIN(TestRondiVeau)
#include "tst_rdv_rondi_veau.moc"
