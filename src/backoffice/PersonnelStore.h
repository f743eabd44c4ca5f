#pragma once

#include "backoffice/RegleRH.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tulm::db {
class Connection;
}

// What the staff register reads besides its datasets. Values are bound.
namespace tulm::backoffice::PersonnelStore {

// The weekday table of the absence points, in Num_Jour order.
QList<JourJustification> joursJustification(db::Connection& c);

// The employee's last loan (the latest date; the same on every engine):
// its date, its instalment and what remains of it; nothing when there is
// none.
struct DernierPret {
    QDate date;
    db::Money reste;
    db::Money echeance;
};
std::optional<DernierPret> dernierPret(db::Connection& c, const QVariant& num);

// The program's users, for the employee's agent.
QStringList utilisateurs(db::Connection& c);

} // namespace tulm::backoffice::PersonnelStore
