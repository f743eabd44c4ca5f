#pragma once

#include <QString>
#include <QVariant>

namespace tulm::db {
class Connection;
}

// The points of a prospector: one for every twelve confirmed debtor files of
// the clients he brought, less the points already settled.
namespace tulm::casework::ProspectionStore {

struct Calcul {
    qlonglong Nombre_Debiteur = 0; // confirmed files ("D" codes, with a Societe) of his clients
    QVariant P_Regler;             // points settled; NULL when none
    qlonglong Nbr_P = 0;           // Nombre_Debiteur / 12, rounded down
    qlonglong Nbr_R = 0;           // Nbr_P - P_Regler (none counts as 0); below zero when over-settled
};

// The figures from the two counts (pure).
Calcul points(qlonglong nombreDebiteur, const QVariant& pRegler);

// The figures of one prospector, read from the database.
Calcul calcul(db::Connection& c, const QString& prospecteur);

} // namespace tulm::casework::ProspectionStore
