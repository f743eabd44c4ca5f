#pragma once

#include "db/Dataset.h"
#include "widgets/SingleInstance.h"

#include <QDialog>

class QTimer;

namespace tulm::widgets {
class DataGrid;
}

class TF_Taux_Dudaredudido_user;
extern TF_Taux_Dudaredudido_user* F_Taux_Dudaredudido_user;

// "Classement Dudaredudido Objectif", maximised: the agents whose user row
// has the rate flag, ranked by what was settled on their files with a
// positive claim over those claims, best first, coloured by band. The
// ranking is read when the window is shown and again at each tick of Timer1
// (10 s) while it is shown, the last row current after each reading. A
// reading that fails is said in the default error box; no tick comes while
// that box is shown, and the next one a whole interval after it is closed.
class TF_Taux_Dudaredudido_user : public QDialog {
    Q_OBJECT
public:
    explicit TF_Taux_Dudaredudido_user(QWidget* owner = nullptr);

    static constexpr int Intervalle = 10000; // milliseconds between two readings

    tulm::db::Dataset Q;
    tulm::widgets::DataGrid* Grille;
    QTimer* Timer1;

    // Reads the ranking again; throws when the query fails.
    void lire();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Timer1Timer();

    tulm::widgets::SingleInstance<TF_Taux_Dudaredudido_user> m_instance{this, F_Taux_Dudaredudido_user};
};
