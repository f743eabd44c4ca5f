/*
 * Runs a repair of whichever database C1 points to at the moment of the click, and reports the
 * outcome to the user. The click hands the database name and a callback to Reparation, which works
 * in the background. The callback turns the report into messages and closes the dialog only on
 * success. The enCours state blocks both a second start and closing in the meantime, and the
 * termine signal gives the button back.
 */
#include "core/U_Reparer_Base_Time.h"

#include "core/U_Data1.h"
#include "core/U_Reparer_BASE.h"
#include "db/Repair.h"
#include "widgets/Application.h"
#include "widgets/Messages.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;

TF_Reparer_Base_Time* F_Reparer_Base_Time = nullptr;

TF_Reparer_Base_Time::TF_Reparer_Base_Time(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Reparer_Base_Time"_s);
    setWindowTitle(u"F_Reparer_Base_"_s);
    auto* column = new QVBoxLayout(this);
    Reparer = new QPushButton(u"Reparer"_s);
    Reparer->setObjectName(u"Reparer"_s);
    Reparer->setMinimumSize(320, 120);
    QFont big = Reparer->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    Reparer->setFont(big);
    column->addWidget(Reparer);
    Reparation = new tulm::core::ReparationEnArrierePlan(this);
    connect(Reparer, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { ReparerClick(); }); });
    connect(Reparation, &tulm::core::ReparationEnArrierePlan::termine, this, [this] { Reparer->setEnabled(true); });
    F_Reparer_Base_Time = this;
    connect(this, &QObject::destroyed, [] { F_Reparer_Base_Time = nullptr; });
}

void TF_Reparer_Base_Time::reject()
{
    if (!Reparation->enCours())
        QDialog::reject();
}

void TF_Reparer_Base_Time::ReparerClick()
{
    if (!Data1)
        throw std::logic_error("the repair needs the data module");
    if (Reparation->enCours())
        return;
    // Copied into the callback, so the report names the database that was repaired even if C1's
    // parameters change meanwhile.
    const QString base = Data1->C1.params().database;
    Reparation->lancer(base, [this, base](const tulm::db::RepairReport& report) {
        const QString told = tulm::core::RapportReparation(base, report);
        // Rows lost or statements refused: the repair ran, but it is no success.
        if (!report.succeeded()) {
            // Either way the dialog stays open: a warning when nothing remains, a critical message
            // when problems do.
            if (report.remaining.isEmpty())
                Messages::warning(told);
            else
                Messages::critical(told);
            return;
        }
        if (!told.isEmpty())
            Messages::warning(told);
        Messages::information(u"T E R M I N E R Avec succès"_s);
        accept();
    });
    // Reached only when lancer returned without throwing, so a failed start leaves the button
    // usable.
    Reparer->setEnabled(false);
}
