/*
 * Keeps a ranking of agents on screen and refreshes it by timer. The constructor prepares the
 * query, the grid and a stopped timer; showing the window makes the first reading and starts the
 * ticks. Each tick stops the timer, reads through lire and starts it again if the window is still
 * visible. Closing stops the timer first, then closes the query.
 */
#include "backoffice/U_Taux_Dudaredudido_user.h"

#include "backoffice/RegleTaux.h"
#include "backoffice/TauxStore.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"

#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Money;

TF_Taux_Dudaredudido_user* F_Taux_Dudaredudido_user = nullptr;

TF_Taux_Dudaredudido_user::TF_Taux_Dudaredudido_user(QWidget* owner)
    : QDialog(owner), Q(Data1->C1, u"Q"_s, this)
{
    setObjectName(u"F_Taux_Dudaredudido_user"_s);
    setWindowTitle(u"Classement Dudaredudido Objectif"_s);
    setWindowState(windowState() | Qt::WindowMaximized);
    tulm::backoffice::TauxStore::definirClassement(Q);

    Grille = new tulm::widgets::DataGrid(&Q, this);
    Grille->setObjectName(u"Grille"_s);
    Grille->setReadOnly(true);
    Grille->setFindPanelVisible(false);
    Grille->setColumns({{u"Rang"_s, u"#"_s},
                        {u"utilisateur"_s, u"Agent Dudaredudido"_s},
                        {u"Taux_Dudaredudido"_s, u"Taux Dudaredudido"_s}});
    Grille->setRowStyle([](const tulm::db::RowView& v) {
        tulm::widgets::RowStyle s;
        // A row whose claims are not above zero keeps the default look, since no rate can be
        // worked out over them.
        const Money creances = v.value(u"Creances_Total"_s).value<Money>();
        if (creances > Money())
            s.background = tulm::backoffice::couleurBande(
                tulm::backoffice::bandeTaux(v.value(u"Paiement"_s).value<Money>(), creances));
        return s;
    });
    auto* box = new QVBoxLayout(this);
    box->addWidget(Grille);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(Intervalle);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TF_Taux_Dudaredudido_user::lire()
{
    tulm::backoffice::TauxStore::lireClassement(Q);
    Q.last();
}

void TF_Taux_Dudaredudido_user::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The timer starts after this guarded reading, so a failed first reading is tried again at the
    // next tick.
    tulm::widgets::runGuarded([this] { lire(); });
    Timer1->start();
}

void TF_Taux_Dudaredudido_user::Timer1Timer()
{
    // The timer waits while the ranking is read and while a failure is
    // said, so that a lost connection shows one box at a time.
    Timer1->stop();
    tulm::widgets::runGuarded([this] { lire(); });
    // The window may have been closed while the reading or its error box was running; restarting
    // then would query for a hidden window.
    if (isVisible())
        Timer1->start();
}

void TF_Taux_Dudaredudido_user::done(int result)
{
    // Stopped before the query closes, so that no later tick reads it again.
    Timer1->stop();
    tulm::widgets::runGuarded([this] { Q.close(); });
    QDialog::done(result);
}
