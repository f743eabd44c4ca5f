/*
 * Collects what an employee's payslip for a month depends on, has calculerFiche compute it and
 * stores the result. ajouterFiche leads: inside one transaction it calls entrees, which gathers
 * the pay amounts, points, hours, commissions, loan and advance, then it inserts the loan
 * instalment and the payslip. Points, hours and commissions are selected by periode's date range,
 * advances by year and month number.
 */
#include "backoffice/PaieStore.h"

#include "backoffice/PersonnelStore.h"
#include "db/Connection.h"

using namespace Qt::StringLiterals;
using tulm::db::Money;

namespace tulm::backoffice::PaieStore {

namespace {

Money montant(db::Query& q, int column)
{
    const QVariant v = q.value(column, db::Type::Money);
    // A sum over no rows is NULL in SQL, so NULL has to count as zero here.
    return v.isValid() && !v.isNull() ? v.value<Money>() : Money();
}

} // namespace

Periode periode(int annee, int mois)
{
    const QDate debut(annee, mois, 1);
    // addMonths carries the year: December 2024 gives 2024-12-01 to 2025-01-01. With the end
    // excluded, a time on the last day still counts and no month length is needed. The month must
    // be 1 to 12, or both dates are invalid.
    return {debut, debut.addMonths(1)};
}

int points(db::Connection& c, const QVariant& num, const Periode& p)
{
    return c.scalar(u"select coalesce(sum(Point1), 0) from Personnel_Pointage "
                    "where Num = :n and Datep >= :d1 and Datep < :d2"_s,
                    {{u"n"_s, num}, {u"d1"_s, p.debut}, {u"d2"_s, p.fin}})
        .toInt();
}

// The rows are added here and not by the database: each real is converted to Heures before the
// addition, so binary rounding errors do not build up over the month. NULL rows are skipped.
Heures heures(db::Connection& c, const QVariant& num, const Periode& p)
{
    // Each row as typed, added exactly.
    db::Query q(c, u"select Heur1 from Personnel_Retard where Num = :n and Datep >= :d1 and Datep < :d2"_s);
    q.bind(u"n"_s, num).bind(u"d1"_s, p.debut).bind(u"d2"_s, p.fin);
    q.exec();
    Heures total;
    while (q.next())
        if (!q.value(0).isNull())
            total += Heures::depuisReel(q.value(0).toDouble());
    q.sql().finish();
    return total;
}

Money commissions(db::Connection& c, const QString& utilisateur, const Periode& p)
{
    if (utilisateur.trimmed().isEmpty())
        return Money();
    // The join needs both the client and the debtor number, since together they identify the
    // debtor; one alone could match a payment to several files.
    db::Query q(c, u"select cast(sum(p.Somme_utilisateur) as bigint) from Debiteur_Paiement p "
                   "join Debiteur d on d.Num_Client = p.Num_Client and d.Num_Debiteur = p.Num_Debiteur "
                   "where d.utilisateur = :u and p.Date_paiement >= :d1 and p.Date_paiement < :d2"_s);
    q.bind(u"u"_s, utilisateur).bind(u"d1"_s, p.debut).bind(u"d2"_s, p.fin);
    q.exec();
    const Money somme = q.next() ? montant(q, 0) : Money();
    q.sql().finish();
    return somme;
}

Money acompte(db::Connection& c, const QVariant& num, int annee, int mois)
{
    db::Query q(c, u"select Montant_Acompte from Acompte where Num = :n and Annee = :a and Mois = :m"_s);
    q.bind(u"n"_s, num).bind(u"a"_s, annee).bind(u"m"_s, mois);
    q.exec();
    // One row is read, so the table is expected to hold a single advance per employee and month.
    const Money a = q.next() ? montant(q, 0) : Money();
    q.sql().finish();
    return a;
}

Entrees entrees(db::Connection& c, const Employe& e, int annee, int mois)
{
    const Periode p = periode(annee, mois);
    Entrees out;
    EntreesFiche& in = out.fiche;
    in.salaire = e.salaire;
    in.prime = e.prime;
    in.salaireVirement = e.salaireVirement;
    in.points = points(c, e.num, p);
    in.heures = heures(c, e.num, p);
    in.commissions = commissions(c, e.utilisateur, p);
    // Without a loan the remainder and the instalment keep their defaults and datePret stays
    // invalid.
    if (const auto pret = PersonnelStore::dernierPret(c, e.num)) {
        in.restePret = pret->reste;
        in.montantEcheance = pret->echeance;
        out.datePret = pret->date;
    }
    in.acompte = acompte(c, e.num, annee, mois);
    return out;
}

Ecrite ajouterFiche(db::Connection& c, const Employe& e, int annee, int mois)
{
    // Opened before the inputs are read, so reads and writes share one transaction. Leaving
    // without commit undoes it.
    db::Transaction tx(c);
    const Entrees in = entrees(c, e, annee, mois);
    Ecrite out;
    out.fiche = calculerFiche(in.fiche);
    out.datePret = in.datePret;
    const FicheDePaie& f = out.fiche;
    if (f.echeancePrise) {
        // Without the savepoint, giving up a failed instalment would mean giving up the outer
        // transaction too.
        db::Transaction echeance(c); // a savepoint
        try {
            c.exec(u"insert into Pret_Retre (Num, Datep, Annee, Mois, Montant_Ech) values (:n, :d, :a, :m, :e)"_s,
                   {{u"n"_s, e.num},
                    {u"d"_s, in.datePret},
                    {u"a"_s, annee},
                    {u"m"_s, mois},
                    {u"e"_s, QVariant::fromValue(f.retenuePret)}});
            echeance.commit();
            // Reached only after the commit, so the caller can tell a written instalment from one
            // that was given up.
            out.echeanceEcrite = true;
        } catch (const db::Error&) {
            // Given up alone; the payslip keeps its deduction.
        }
    }
    // The amounts come from the computed payslip f, not from the inputs. Retre_Pret is stored even
    // when the instalment row was not written.
    c.exec(u"insert into Personnel_Salaire (Num, Annee, Mois, Salaire, Prime, Point1, Retre_Point1, Heur1, "
           "Retre_Heur1, Total, Somme_utilisateur, Retre_Pret, Salaire_Virement, Acompte) values (:n, :a, :m, :s, "
           ":p, :pt, :rpt, :h, :rh, :t, :su, :rp, :sv, :ac)"_s,
           {{u"n"_s, e.num},
            {u"a"_s, annee},
            {u"m"_s, mois},
            {u"s"_s, QVariant::fromValue(f.salaire)},
            {u"p"_s, QVariant::fromValue(f.prime)},
            {u"pt"_s, f.points},
            {u"rpt"_s, QVariant::fromValue(f.retenuePoints)},
            {u"h"_s, f.heures.versReel()},
            {u"rh"_s, QVariant::fromValue(f.retenueHeures)},
            {u"t"_s, QVariant::fromValue(f.total)},
            {u"su"_s, QVariant::fromValue(f.commissions)},
            {u"rp"_s, QVariant::fromValue(f.retenuePret)},
            {u"sv"_s, QVariant::fromValue(f.salaireVirement)},
            {u"ac"_s, QVariant::fromValue(f.acompte)}});
    // The committed savepoint still belongs to tx: if the payslip insert throws, the instalment is
    // undone with it.
    tx.commit();
    return out;
}

} // namespace tulm::backoffice::PaieStore
