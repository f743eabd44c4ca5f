/*
 * Each function here runs its select to the end, finishes the statement and hands back plain
 * values, so no cursor outlives a call. The loan read takes two queries in turn: the first finds
 * the latest loan, the second is keyed by that loan's date to collect its instalments.
 */
#include "backoffice/PersonnelStore.h"

#include "backoffice/Commun.h"
#include "db/Connection.h"
#include "db/Dialect.h"

using namespace Qt::StringLiterals;

namespace tulm::backoffice::PersonnelStore {

namespace {
// A null or invalid column reads as a default Money, so the loan figures need no null test of
// their own.
db::Money montant(db::Query& q, int column)
{
    const QVariant v = q.value(column, db::Type::Money);
    return v.isValid() && !v.isNull() ? v.value<db::Money>() : db::Money();
}
} // namespace

QList<JourJustification> joursJustification(db::Connection& c)
{
    db::Query q(c, u"select Num_Jour, Nombre_Jour_Justifier, Nombre_Jour_Non_Justifier from Jour_Justification "
                   "order by Num_Jour"_s);
    q.exec();
    QList<JourJustification> out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()});
    q.sql().finish();
    return out;
}

std::optional<DernierPret> dernierPret(db::Connection& c, const QVariant& num)
{
    db::Query pret(c, c.dialect().limit(u"select Datep, Montant, Montant_Ech from Pret where Num = :n order by Datep desc"_s, 1));
    pret.bind(u"n"_s, num);
    pret.exec();
    if (!pret.next()) {
        pret.sql().finish();
        return std::nullopt;
    }
    // The remainder first holds the loan's full amount (Montant); restePret replaces it below once
    // the instalments are read.
    DernierPret d{pret.value(0, db::Type::Date).toDate(), montant(pret, 1), montant(pret, 2)};
    pret.sql().finish();
    // The instalments themselves, added here as exact amounts.
    db::Query e(c, u"select Montant_Ech from Pret_Retre where Num = :n and Datep = :d"_s);
    e.bind(u"n"_s, num).bind(u"d"_s, d.date);
    e.exec();
    QList<db::Money> echeances;
    while (e.next())
        echeances << montant(e, 0);
    e.sql().finish();
    d.reste = restePret(d.reste, echeances);
    return d;
}

QStringList utilisateurs(db::Connection& c)
{
    return colonne(c, u"select utilisateur from utilisateur order by utilisateur"_s);
}

} // namespace tulm::backoffice::PersonnelStore
