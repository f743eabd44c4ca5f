#pragma once

#include "backoffice/RegleFicheDePaie.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace tulm::db {
class Connection;
}

// What a payslip reads and writes. Every value is bound; a month is the
// range [its first day, the first day of the next month).
namespace tulm::backoffice::PaieStore {

struct Periode {
    QDate debut; // the first day of the month
    QDate fin;   // the first day of the next month, excluded
};
Periode periode(int annee, int mois);

// The employee as the register shows it.
struct Employe {
    QVariant num;
    QString utilisateur; // the program user the employee is; empty: none
    db::Money salaire;
    db::Money prime;
    db::Money salaireVirement;
};

// The absence points and the hours late of the employee in the month.
int points(db::Connection& c, const QVariant& num, const Periode& p);
Heures heures(db::Connection& c, const QVariant& num, const Periode& p);
// The commissions of the payments dated in the month on the debtors of that
// agent, paid out or not; 0 for an employee without a user name (never the
// debtors that have no agent).
db::Money commissions(db::Connection& c, const QString& utilisateur, const Periode& p);
// The advance of the employee for that year and month; 0 when none.
db::Money acompte(db::Connection& c, const QVariant& num, int annee, int mois);

// Everything the payslip of that month is computed from, and the date of
// the loan an instalment would be taken from (invalid: no loan).
struct Entrees {
    EntreesFiche fiche;
    QDate datePret;
};
Entrees entrees(db::Connection& c, const Employe& e, int annee, int mois);

// Computes the payslip of the month and writes it with its loan instalment
// in one transaction. The instalment goes under a savepoint: when it cannot
// be written (that month's instalment is already there) the payslip keeps its
// deduction without it. When the payslip cannot be written (the month has
// one already) nothing of this run stays, and rows written before are never
// touched. Throws db::Error then.
struct Ecrite {
    FicheDePaie fiche;
    QDate datePret; // the loan the instalment was taken from (invalid: none)
    bool echeanceEcrite = false;
};
Ecrite ajouterFiche(db::Connection& c, const Employe& e, int annee, int mois);

} // namespace tulm::backoffice::PaieStore
