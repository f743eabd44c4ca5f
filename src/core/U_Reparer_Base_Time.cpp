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
    connect(Reparer, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { ReparerClick(); }); });
    F_Reparer_Base_Time = this;
    connect(this, &QObject::destroyed, [] { F_Reparer_Base_Time = nullptr; });
}

void TF_Reparer_Base_Time::ReparerClick()
{
    if (!Data1)
        throw std::logic_error("the repair needs the data module");
    tulm::db::Connection& c = Data1->C1;
    const QString base = c.params().database;
    tulm::db::endOtherSessions(c);
    const tulm::db::RepairReport report = tulm::db::repairDatabase(c);
    const QString told = tulm::core::RapportReparation(base, report);
    if (!report.succeeded()) {
        Messages::critical(told);
        return;
    }
    if (!told.isEmpty())
        Messages::warning(told);
    Messages::information(u"T E R M I N E R Avec succès"_s);
    accept();
}
