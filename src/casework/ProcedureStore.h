#pragma once

#include "db/Money.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tulm::db {
class Connection;
}

// What the procedure and lawyer parts of a debtor file read and write
// besides their datasets, on the connection given. Values are always bound.
namespace tulm::casework::ProcedureStore {

// A step of the procedure catalogue: its name and, for a judicial step,
// the usual lawyer's fee (none when the catalogue gives none).
struct EtapeCatalogue {
    QString nom;
    std::optional<db::Money> montant;
};

// The amicable (judiciaire false) or judicial catalogue, in the order of
// its numbers. Read by the caller alone: the data module's catalogues stay
// as they are.
QList<EtapeCatalogue> catalogue(db::Connection& c, bool judiciaire);

// A lawyer offered by the assignment dialog.
struct AvocatPropose {
    qlonglong numAvocat = 0;
    QString avocat;
    QString wilaya;
};

// The lawyers that are not blocked, by name, and the lawyer `courant` (the
// one an assignment being changed already names) even when he is blocked
// since.
QList<AvocatPropose> avocatsProposes(db::Connection& c, const QVariant& courant);

// Deletes the steps of one lawyer assignment, inside the caller's
// transaction.
void supprimerEtapesAffectation(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur,
                                const QVariant& num);

// The names of the debtors' trouble list (table Trub).
QStringList listeTrub(db::Connection& c);

} // namespace tulm::casework::ProcedureStore
