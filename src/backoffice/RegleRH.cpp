/*
 * Computes absence points, leave, loan and advance figures from the values passed in, with no
 * shared state. Leave stays in whole half days from conges() to demiJoursEnTexte(), so no fraction
 * is rounded. nombreJours(), montantEcheance() and lireAcompte() answer input they cannot use with
 * an empty optional.
 */
#include "backoffice/RegleRH.h"

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace tulm::backoffice {

int numeroJour(const QDate& date)
{
    // Sunday gives 7 % 7 + 1 = 1, Saturday 6 + 1 = 7. An invalid date has day 0 and would pass for
    // Sunday, so pointsAbsence() tests validity first.
    return date.dayOfWeek() % 7 + 1; // Qt: Monday 1 ... Sunday 7
}

int pointsAbsence(const QList<JourJustification>& table, const QDate& date, bool justifie)
{
    if (table.isEmpty() || !date.isValid())
        return 0;
    const int jour = numeroJour(date);
    auto it = std::find_if(table.begin(), table.end(), [jour](const JourJustification& j) { return j.numJour == jour; });
    if (it == table.end())
        it = std::min_element(table.begin(), table.end(),
                              [](const JourJustification& a, const JourJustification& b) { return a.numJour < b.numJour; });
    return justifie ? it->pointsJustifie : it->pointsNonJustifie;
}

std::optional<int> nombreJours(const QDate& debut, const QDate& fin)
{
    if (!debut.isValid() || !fin.isValid())
        return std::nullopt;
    // daysTo() is negative for reversed dates. The 1 counts both end days: the 1st to the 3rd
    // gives 3, a single day 1.
    return int(std::llabs(debut.daysTo(fin)) + 1);
}

Conges conges(int fichesDePaie, qint64 joursPris)
{
    // Three payslips and 4 days taken give 15 and 8: 7 half days remain, written "3.5".
    return Conges{qint64(fichesDePaie) * 5, joursPris * 2};
}

QString demiJoursEnTexte(qint64 demiJours)
{
    // Division truncates towards zero, so -1 / 2 is 0 and loses its sign; the "-0" below restores
    // it.
    const QString entier = QString::number(demiJours / 2);
    if (demiJours % 2 == 0)
        return entier;
    // -5 half days: "-2.5" (the integer part of -2.5 is -2, written "-2").
    return (demiJours < 0 && demiJours / 2 == 0 ? u"-0"_s : entier) + u".5"_s;
}

db::Money restePret(db::Money montant, const QList<db::Money>& echeances)
{
    for (const db::Money& e : echeances)
        montant -= e;
    return montant;
}

std::optional<db::Money> montantEcheance(db::Money montant, int nombreEcheances)
{
    if (nombreEcheances < 1)
        return std::nullopt;
    return montant.dividedBy(nombreEcheances, db::Money::Round::Cent);
}

bool pretRefuse(const std::optional<db::Money>& resteDernierPret)
{
    return resteDernierPret && *resteDernierPret > db::Money::fromUnits(10);
}

std::optional<Acompte> lireAcompte(const QString& annee, int mois, const std::optional<db::Money>& montant)
{
    bool ok = false;
    const int a = annee.trimmed().toInt(&ok);
    if (!ok || mois < 1 || mois > 12 || !montant)
        return std::nullopt;
    return Acompte{a, mois, *montant};
}

QString pretRefuseInactif(const QString& employe)
{
    return u"« %1 » est inactif : un prêt n'est accordé qu'à un employé actif. Aucun prêt n'a été créé ; passez son "
           "Etat à « Actif » pour lui en accorder un."_s.arg(employe);
}

} // namespace tulm::backoffice
