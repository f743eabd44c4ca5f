#pragma once

#include "db/Money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The staff rules, free of any window or query: absence points, leave,
// loans and advances.
namespace tulm::backoffice {

// One weekday row of the justification table (Sunday = 1 ... Saturday = 7).
struct JourJustification {
    int numJour = 0;
    int pointsJustifie = 0;
    int pointsNonJustifie = 0;
};

// The weekday number of a date, Sunday = 1 ... Saturday = 7.
int numeroJour(const QDate& date);

// The points an absence costs: those of its weekday's row, justified or
// not; a weekday without a row takes the row of the lowest number; an empty
// table gives 0.
int pointsAbsence(const QList<JourJustification>& table, const QDate& date, bool justifie);

// Days of a leave: the calendar days between both dates (whatever their
// order) + 1; nothing when a date is missing. Counted in days, never in
// seconds, so that a change of clock inside the leave does not matter.
std::optional<int> nombreJours(const QDate& debut, const QDate& fin);

// Leave earned, taken and remaining, in half days (2.5 days per payslip).
struct Conges {
    qint64 demiJoursAcquis = 0;
    qint64 demiJoursPris = 0;
    qint64 restant() const { return demiJoursAcquis - demiJoursPris; }
    bool negatif() const { return restant() < 0; }
};
Conges conges(int fichesDePaie, qint64 joursPris);
// A number of half days written as a plain decimal: "10", "2.5", "-2", "0".
QString demiJoursEnTexte(qint64 demiJours);

// What remains of a loan: its amount less the instalments already taken.
db::Money restePret(db::Money montant, const QList<db::Money>& echeances);

// The instalment of a loan, to the cent (a half cent goes to the even
// cent); nothing when the number of instalments is below 1 (the loan is
// then given up, as with none).
std::optional<db::Money> montantEcheance(db::Money montant, int nombreEcheances);

// No new loan while more than 10 of the last one remains (10 exactly allows one).
bool pretRefuse(const std::optional<db::Money>& resteDernierPret);
// What the user is told when a loan is asked for an employee who is not
// active (`employe`: his name as listed).
QString pretRefuseInactif(const QString& employe);

// An advance as its dialog gives it: refused (nothing) when the year is not
// a whole number, no month is chosen, or there is no amount.
struct Acompte {
    int annee = 0;
    int mois = 0;
    db::Money montant;
};
std::optional<Acompte> lireAcompte(const QString& annee, int mois, const std::optional<db::Money>& montant);

} // namespace tulm::backoffice
