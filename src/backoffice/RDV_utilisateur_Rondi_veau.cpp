/*
 * Shows the appointments of one dataset in a day grid and writes the user's changes back to it.
 * The dataset belongs to Data1 and is open only while the window is: showEvent opens it, done() or
 * the destructor closes it, and m_ouvert keeps the two in step. Each edit follows one path: locate
 * the row, edit or append, post, then rebuild the grid from the dataset. The grid therefore shows
 * what the dataset holds, after a refused write as well.
 */
#include "backoffice/RDV_utilisateur_Rondi_veau.h"

#include "backoffice/RDV_Ajoutter_Rondi_veau.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DayView.h"
#include "widgets/FieldEditors.h"
#include "widgets/ModalRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::CalendarEvent;
using tulm::widgets::DayGrid;

TF_utilisateur_Rondi_veau* F_utilisateur_Rondi_veau = nullptr;

namespace {

Dataset& rdv()
{
    return Data1->utilisateur_Rondi_veau;
}

} // namespace

// Midnight on this day is a marker, not a real request; showEvent treats it like an invalid date
// and shows today.
QDateTime TF_utilisateur_Rondi_veau::aucuneDate()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

TF_utilisateur_Rondi_veau::TF_utilisateur_Rondi_veau(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_utilisateur_Rondi_veau"_s);
    setWindowTitle(u"RDV"_s);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    Titre = new QLabel(u"RDV "_s, this);
    Titre->setObjectName(u"Titre"_s);
    QFont big = Titre->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    Titre->setFont(big);
    Fermer = new QPushButton(u"Fermer"_s, this);
    Fermer->setObjectName(u"Fermer"_s);
    // Without this, Enter could press the button and close the window, since push buttons in a
    // QDialog are auto-default.
    Fermer->setAutoDefault(false);
    connect(Fermer, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(Titre, 1);
    bar->addWidget(Fermer);
    layout->addLayout(bar);
    Scheduler = new tulm::widgets::DayView(this);
    Scheduler->setObjectName(u"Scheduler"_s);
    layout->addWidget(Scheduler, 1);
    DayGrid* grid = Scheduler->grid();
    // Both grid signals go through runGuarded because SchedulerDblClick and deplacer let a failed
    // write out as an exception.
    connect(grid, &DayGrid::doubleClicked, this, [this] { tulm::widgets::runGuarded([this] { SchedulerDblClick(); }); });
    connect(grid, &DayGrid::eventChanged, this, [this](qint64 id, const QDateTime& start, const QDateTime& finish) {
        tulm::widgets::runGuarded([&] { deplacer(id, start, finish); });
    });
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Covers a window destroyed without passing through done(), which clears m_ouvert and so prevents
// a second close. Data1 is tested because it may be gone by then.
TF_utilisateur_Rondi_veau::~TF_utilisateur_Rondi_veau()
{
    if (m_ouvert && Data1)
        tulm::widgets::runGuarded([] { rdv().close(); });
}

void TF_utilisateur_Rondi_veau::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event can come again for a window already open, for example after it was minimised;
    // the flag limits loading to once per opening.
    if (m_ouvert)
        return;
    // Set before the dataset is opened, so that done() still closes it if the opening fails
    // halfway.
    m_ouvert = true;
    tulm::widgets::runGuarded([this] {
        // Read afresh at each opening.
        rdv().close();
        rdv().open();
        const QDateTime jour = Data1->Rech_Scheduler;
        Scheduler->setDate(jour.isValid() && jour != aucuneDate() ? jour.date() : QDate::currentDate());
        chargerEvenements();
    });
}

// Clearing the flag lets the next showing load again and leaves the destructor nothing to close.
void TF_utilisateur_Rondi_veau::done(int result)
{
    if (m_ouvert) {
        m_ouvert = false;
        tulm::widgets::runGuarded([] { rdv().close(); });
    }
    QDialog::done(result);
}

void TF_utilisateur_Rondi_veau::chargerEvenements()
{
    QList<CalendarEvent> events;
    Dataset& d = rdv();
    // The column positions are looked up once, before the loop, rather than by name for each row.
    const int id = d.fieldIndex(u"ID"_s);
    const int start = d.fieldIndex(u"Start"_s);
    const int finish = d.fieldIndex(u"Finish"_s);
    const int caption = d.fieldIndex(u"Caption"_s);
    const int color = d.fieldIndex(u"LabelColor"_s);
    for (int r = 0; r < d.recordCount(); ++r) {
        // A null label gives an invalid QColor, which keeps "no colour" apart from label 0.
        const QVariant label = d.value(r, color);
        events << CalendarEvent{d.value(r, id).toLongLong(), d.value(r, start).toDateTime(),
                                d.value(r, finish).toDateTime(), d.value(r, caption).toString(),
                                label.isNull() ? QColor() : tulm::widgets::labelToColor(label.toInt())};
    }
    Scheduler->grid()->setEvents(events);
}

void TF_utilisateur_Rondi_veau::SchedulerDblClick()
{
    DayGrid* grid = Scheduler->grid();
    Dataset& d = rdv();
    TF_Ajoutter_Rondi_veau dialog(this);
    const qint64 selected = grid->selectedEvent();
    // locate also moves the dataset to the row that the reads and d.edit() below work on. With no
    // selection, or an ID the dataset no longer has, trouve is false and a new row is appended.
    const bool trouve = selected >= 0 && d.locate(u"ID"_s, selected);
    // Day and times come from the grid's selection even for an existing appointment; only the
    // subject, remarks and colour are read from its row.
    dialog.setJour(grid->selectionStart().date());
    dialog.T_debut->setTime(grid->selectionStart().time());
    dialog.T_FIN->setTime(grid->selectionEnd().time());
    if (trouve) {
        dialog.Caption1->setText(d.value(u"Caption"_s).toString());
        dialog.M_message->setPlainText(d.value(u"Message"_s).toString());
        const QVariant label = d.value(u"LabelColor"_s);
        if (!label.isNull())
            dialog.setCouleur(tulm::widgets::labelToColor(label.toInt()));
    }
    if (tulm::widgets::ModalRunner::run(dialog) != QDialog::Accepted)
        return;
    const QDate jour = dialog.jour();
    grid->setUpdatesEnabled(false);
    // Painting is held off while the row is written and the events are replaced. The destructor
    // turns it back on at every exit, the rethrow below included.
    struct Liberer {
        QWidget* w;
        ~Liberer() { w->setUpdatesEnabled(true); }
    } liberer{grid};
    if (trouve)
        d.edit();
    else
        d.append();
    d[u"Caption"_s] = dialog.Caption1->text();
    d[u"Location"_s] = Data1->currentUser();
    d[u"Message"_s] = dialog.M_message->toPlainText();
    // ActualStart and ActualFinish hold the day at midnight while Start and Finish carry the time:
    // for 08:15, Start has 08:15 and ActualStart 00:00. deplacer keeps the same rule.
    d[u"ActualStart"_s] = QDateTime(jour, QTime(0, 0));
    d[u"Start"_s] = QDateTime(jour, dialog.T_debut->time());
    // An end before the start is kept as typed.
    d[u"Finish"_s] = QDateTime(jour, dialog.T_FIN->time());
    d[u"ActualFinish"_s] = QDateTime(jour, QTime(0, 0));
    d[u"LabelColor"_s] = tulm::widgets::colorToLabel(dialog.couleur());
    d[u"RecurrenceIndex"_s] = -1;
    d[u"RecurrenceInfo"_s] = QString();
    d[u"Type"_s] = 0;
    d[u"Options"_s] = 2;
    d[u"SportID"_s] = -1;
    d[u"ParentID"_s] = -1;
    d[u"ReminderMinutes"_s] = 0;
    d[u"State"_s] = 1;
    try {
        d.post();
    } catch (...) {
        // Nothing half-written stays behind the calendar.
        if (d.isEditing())
            d.cancel();
        chargerEvenements();
        throw;
    }
    // Read after the post, because this code never sets an ID on a new row. The selection comes
    // last, once the grid has been given the new list of events.
    const qint64 id = d.value(u"ID"_s).toLongLong();
    chargerEvenements();
    grid->selectEvent(id);
}

void TF_utilisateur_Rondi_veau::deplacer(qint64 id, const QDateTime& start, const QDateTime& finish)
{
    Dataset& d = rdv();
    try {
        // The appointment is no longer in the dataset: reloading drops it from the grid, and
        // nothing is written.
        if (!d.locate(u"ID"_s, id)) {
            chargerEvenements();
            return;
        }
        d.edit();
        d[u"Start"_s] = start;
        d[u"Finish"_s] = finish;
        d[u"ActualStart"_s] = QDateTime(start.date(), QTime(0, 0));
        d[u"ActualFinish"_s] = QDateTime(finish.date(), QTime(0, 0));
        d.post();
    } catch (...) {
        // Refused: the appointment goes back where the database has it.
        if (d.isEditing())
            d.cancel();
        // The dataset is refreshed before the grid is rebuilt from it; the other order would draw
        // the rows as they were before the refresh.
        d.refresh();
        chargerEvenements();
        throw;
    }
    chargerEvenements();
}
