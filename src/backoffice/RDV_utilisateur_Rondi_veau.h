#pragma once

#include "widgets/SingleInstance.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QPushButton;

namespace tulm::widgets {
class DayView;
}

class TF_utilisateur_Rondi_veau;
extern TF_utilisateur_Rondi_veau* F_utilisateur_Rondi_veau;

// The logged-in user's appointments ("RDV") in a day view, on the day the
// reminders agenda asked for (Rech_Scheduler) or today. A double click
// creates an appointment over the selected cells or changes the selected one
// through TF_Ajoutter_Rondi_veau; dragging an appointment or its lower edge
// writes it at once (a write refused puts it back as the database has it).
class TF_utilisateur_Rondi_veau : public QDialog {
    Q_OBJECT
public:
    explicit TF_utilisateur_Rondi_veau(QWidget* owner = nullptr);
    ~TF_utilisateur_Rondi_veau() override;

    QLabel* Titre;   // "RDV "
    QPushButton* Fermer;
    tulm::widgets::DayView* Scheduler;

    // Rech_Scheduler's value that means "no particular day".
    static QDateTime aucuneDate();

    void SchedulerDblClick();
    // Writes a moved or resized appointment.
    void deplacer(qint64 id, const QDateTime& start, const QDateTime& finish);

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chargerEvenements();

    bool m_ouvert = false;
    tulm::widgets::SingleInstance<TF_utilisateur_Rondi_veau> m_instance{this, F_utilisateur_Rondi_veau};
};
