#pragma once

#include "casework/FenetreListe.h"
#include "db/Dataset.h"
#include "widgets/SingleInstance.h"

namespace tulm::widgets {
class DateEdit;
}
class QPushButton;

class TF_Rappel;
extern TF_Rappel* F_Rappel;

// The reminders agenda: every reminder from "Date Debut" to "Date Fin" (both
// days included, today on show) of the amicable and judicial steps, the
// unsettled instalments, the lawyers' steps and the appointments, the
// logged-in agent's own (every agent's for admin). A row opens the debtor
// file on the tab and row of its kind, or the calendar on the appointment's
// day.
class TF_Rappel : public tulm::casework::FenetreListe {
    Q_OBJECT
public:
    explicit TF_Rappel(QWidget* owner = nullptr);
    ~TF_Rappel() override;

    tulm::db::Dataset Q;
    tulm::widgets::DateEdit* D1;
    tulm::widgets::DateEdit* D2;
    QPushButton* Filtrer;

    void FiltrerClick();
    void Chercher() override;

protected:
    void charger() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    tulm::widgets::SingleInstance<TF_Rappel> m_instance{this, F_Rappel};
};
