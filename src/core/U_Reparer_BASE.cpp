#include "core/U_Reparer_BASE.h"

#include "core/U_Data1.h"
#include "db/Repair.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;

TF_Reparer_BASE* F_Reparer_BASE = nullptr;

namespace tulm::core {

QString RapportReparation(const QString& database, const tulm::db::RepairReport& report)
{
    if (report.found.isEmpty() && report.notes.isEmpty())
        return {};
    QStringList lines;
    if (!report.found.isEmpty()) {
        lines << u"La vérification de la base « %1 » a trouvé :"_s.arg(database);
        for (const QString& f : report.found)
            lines << u"  - "_s + f;
    }
    lines << report.notes;
    if (!report.keptCopy.isEmpty())
        lines << u"La base abîmée est gardée dans « %1 »."_s.arg(report.keptCopy);
    if (!report.remaining.isEmpty()) {
        lines << u"Après la réparation, il reste :"_s;
        for (const QString& f : report.remaining)
            lines << u"  - "_s + f;
    }
    return lines.join(u'\n');
}

} // namespace tulm::core

TF_Reparer_BASE::TF_Reparer_BASE(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Reparer_BASE"_s);
    setWindowTitle(u"F_Reparer_BASE"_s);
    auto* column = new QVBoxLayout(this);
    Button1 = new QPushButton(u"Réparer la base"_s);
    Button1->setObjectName(u"Button1"_s);
    Button1->setMinimumSize(220, 48);
    column->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { Button1Click(); }); });
    F_Reparer_BASE = this;
    connect(this, &QObject::destroyed, [] { F_Reparer_BASE = nullptr; });
}

void TF_Reparer_BASE::Button1Click()
{
    if (!Data1)
        throw std::logic_error("the repair needs the data module");
    TData1& data = *Data1;
    const QString base = data.BASE;
    if (!Messages::question(u"Réparer la base "_s + base + u" ?\n\n"_s +
                            u"La réparation peut supprimer des données abîmées : faites d'abord une sauvegarde."_s))
        return;
    tulm::widgets::AfficherChargement(true, u"Chargement.."_s);
    QCoreApplication::processEvents();
    tulm::db::RepairReport report;
    try {
        if (data.C1.isOpen() && data.C1.params().database == base) {
            report = tulm::db::repairDatabase(data.C1);
        } else {
            // An archive is open: the live database gets a connection of its own.
            tulm::db::ConnectionParams live = data.C1.params();
            live.database = base;
            tulm::db::Connection own(u"Reparer_BASE"_s);
            own.open(live);
            report = tulm::db::repairDatabase(own);
        }
    } catch (...) {
        tulm::widgets::AfficherChargement(false);
        throw;
    }
    tulm::widgets::AfficherChargement(false);
    QCoreApplication::processEvents();
    const QString told = tulm::core::RapportReparation(base, report);
    if (!told.isEmpty())
        Messages::warning(told);
}
