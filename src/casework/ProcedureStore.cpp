/*
 * Runs the SQL behind the procedure and lawyer parts of a debtor file, returning plain lists read
 * in full before each function ends.
 */
#include "casework/ProcedureStore.h"

#include "casework/FormesCommunes.h"
#include "db/Connection.h"

using namespace Qt::StringLiterals;

namespace tulm::casework::ProcedureStore {

QList<EtapeCatalogue> catalogue(db::Connection& c, bool judiciaire)
{
    db::Query q(c, judiciaire ? u"select Procedure1, Montant from P_judiciaires order by Num"_s
                              : u"select Procedure1 from P_amiable order by Num"_s);
    q.exec();
    QList<EtapeCatalogue> etapes;
    while (q.next()) {
        EtapeCatalogue e{q.value(0).toString(), std::nullopt};
        // The amicable statement selects one column only, so column 1 is read for judicial steps
        // alone; a null amount leaves montant empty rather than 0.
        if (judiciaire) {
            const QVariant m = q.value(1, db::Type::Money);
            if (m.isValid() && !m.isNull())
                e.montant = m.value<db::Money>();
        }
        etapes.append(e);
    }
    q.sql().finish();
    return etapes;
}

QList<AvocatPropose> avocatsProposes(db::Connection& c, const QVariant& courant)
{
    // A null Etat counts as not blocked, and lawyers of the same name are ordered by number.
    db::Query q(c, u"select Num_Avocat, Avocat, Wilaya from Avocat where Etat = :bloque or Etat is null "
                   "or Num_Avocat = :courant order by Avocat, Num_Avocat"_s);
    q.bind(u"bloque"_s, false);
    // Without a current lawyer -1 is bound, so the last condition could match only a lawyer
    // numbered -1.
    q.bind(u"courant"_s, courant.isNull() ? QVariant(qlonglong(-1)) : courant);
    q.exec();
    QList<AvocatPropose> avocats;
    while (q.next())
        avocats.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    q.sql().finish();
    return avocats;
}

void supprimerEtapesAffectation(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur,
                                const QVariant& num)
{
    // All three keys are needed to stay within one assignment.
    c.exec(u"delete from Debiteur_Avocat_judicaires where Num_Client = :c and Num_Debiteur = :d and Num = :n"_s,
           {{u"c"_s, numClient}, {u"d"_s, numDebiteur}, {u"n"_s, num}});
}

QStringList listeTrub(db::Connection& c)
{
    return colonne(c, u"select Trub from Trub order by Trub"_s);
}

} // namespace tulm::casework::ProcedureStore
