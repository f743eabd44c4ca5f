/*
 * Reads and deletes what surrounds a debtor's row: the balance due, possible namesakes, the
 * dependent tables, and the lists of brackets, claim natures and users. Amounts are read as Money
 * and handed to the shared arithmetic, so the balance follows the same rule as elsewhere. The
 * deletions are plain statements that neither open nor commit a transaction.
 */
#include "casework/DebiteurStore.h"

#include "casework/FormesCommunes.h"
#include "db/Connection.h"

using namespace Qt::StringLiterals;

namespace tulm::casework::DebiteurStore {

namespace {

// The tables holding a debtor's file besides its own row.
const QStringList TablesDossier{u"Debiteur_Paiement"_s,       u"Debiteur_Echeance"_s,
                                u"Debiteur_P_amiable"_s,      u"Debiteur_P_judiciaires"_s,
                                u"Debiteur_Avocat_judicaires"_s, u"Debiteur_Avocat"_s,
                                u"Debiteur_Facture_Client"_s, u"Debiteur_SMS"_s,
                                u"Impression_Debiteur"_s,     u"Debiteur_Message_Admin"_s};

// A null amount reads as zero, so it can be added or compared without a test by the callers.
Money montant(db::Query& q, int column)
{
    const QVariant v = q.value(column, db::Type::Money);
    return v.isValid() && !v.isNull() ? v.value<Money>() : Money();
}

} // namespace

// A debtor that is not found counts as a claim of zero. The result is negative when the settled
// payments exceed the claim.
Money resteAPayer(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur)
{
    db::Query total(c, u"select Creances_Total from Debiteur where Num_Client = :c and Num_Debiteur = :d"_s);
    total.bind(u"c"_s, numClient).bind(u"d"_s, numDebiteur);
    total.exec();
    const Money creancesTotal = total.next() ? montant(total, 0) : Money();
    total.sql().finish();

    // The amounts themselves, added here: a server's sum of them may come
    // back as a floating-point number, this one is exact.
    db::Query q(c, u"select Montant from Debiteur_Paiement where Num_Client = :c and Num_Debiteur = :d "
                   "and regler = :vrai"_s);
    q.bind(u"c"_s, numClient).bind(u"d"_s, numDebiteur).bind(u"vrai"_s, true);
    q.exec();
    // The query has already kept the settled payments, so each is entered with the flag true;
    // otherwise restCreance would ignore it.
    QList<PaiementDebiteur> regles;
    while (q.next())
        regles.append({montant(q, 0), true});
    q.sql().finish();
    return restCreance(creancesTotal, regles);
}

// Looks across every client's debtors. If either name is null the comparison matches nothing and
// the answer is false.
bool nomExiste(db::Connection& c, const QVariant& nom, const QVariant& prenom)
{
    return c.scalar(u"select count(*) from Debiteur where Nom = :nom and Prenom = :prenom"_s,
                    {{u"nom"_s, nom}, {u"prenom"_s, prenom}})
               .toLongLong()
           > 0;
}

// The debtor's own row stays. There is one delete per table, so without a transaction around the
// call a failure midway leaves the file partly emptied. A table name cannot be bound as a value,
// hence the fixed list; the steps of assignments come before the assignments they belong to.
void supprimerPieces(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur)
{
    for (const QString& table : TablesDossier)
        c.exec(u"delete from "_s + table + u" where Num_Client = :c and Num_Debiteur = :d"_s,
               {{u"c"_s, numClient}, {u"d"_s, numDebiteur}});
}

// Removes the schedule alone; payments are in another table and remain.
void supprimerEcheances(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur)
{
    c.exec(u"delete from Debiteur_Echeance where Num_Client = :c and Num_Debiteur = :d"_s,
           {{u"c"_s, numClient}, {u"d"_s, numDebiteur}});
}

// A null bound becomes 0: a bracket without an A therefore matches no claim of zero or more,
// though its rate still serves as the fallback if it is the last.
QList<TrancheHonoraires> tranchesHonoraires(db::Connection& c)
{
    db::Query q(c, u"select De, A, Taux_HONORAIRES from Taux_HONORAIRES order by De"_s);
    q.exec();
    QList<TrancheHonoraires> out;
    while (q.next())
        out.push_back({montant(q, 0), montant(q, 1), montant(q, 2)});
    q.sql().finish();
    return out;
}

QStringList naturesCreance(db::Connection& c)
{
    return colonne(c, u"select Nature_Creance from Nature_Creance order by Nature_Creance"_s);
}

QStringList utilisateurs(db::Connection& c)
{
    return colonne(c, u"select utilisateur from utilisateur order by utilisateur"_s);
}

} // namespace tulm::casework::DebiteurStore
