/*
 * Configures datasets over lawyers' assignments, steps and fees, and records or undoes the payment
 * of steps. The definir functions declare the columns, then set the SQL and its fixed parameters;
 * they run nothing, and where the text has :Num_Avocat or the assignment's keys, these must be
 * filled before the rows are read. The list of unpaid steps, the amount owed and netAPayer share
 * one join and one condition, so they select the same steps. The two writes put the expected state
 * in their where clause and judge the outcome by the number of rows changed.
 */
#include "casework/AvocatStore.h"

#include "casework/RegleAvocat.h"
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Error.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::FieldDef;
using tulm::db::Money;
using tulm::db::Type;

namespace tulm::casework::AvocatStore {

namespace {

FieldDef lu(const QString& name, Type type, int size = 0)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.readOnly = true;
    return f;
}

// The columns of a table of the schema, read only.
void colonnes(Dataset& d, const QString& table)
{
    // A table name unknown to the schema is a programming error, hence a logic_error rather than a
    // database error.
    const db::Table* t = core::appSchema().table(table);
    if (!t)
        throw std::logic_error("table missing from the schema: " + table.toStdString());
    for (const db::Column& c : t->columns)
        d.declareField(lu(c.name, c.type, c.size));
}

// The steps of the lawyer's assignments.
const QString JointureEtapes =
    u" from Debiteur_Avocat a "
    "join Debiteur_Avocat_judicaires j on j.Num_Client = a.Num_Client and j.Num_Debiteur = a.Num_Debiteur "
    "and j.Num = a.Num "_s;

// ... with the debtor's code.
const QString EtapesDeLAvocat =
    u"select j.*, d.Num_Code_Debiteur"_s + JointureEtapes
    + u"left join Debiteur d on d.Num_Client = a.Num_Client and d.Num_Debiteur = a.Num_Debiteur "
      "where a.Num_Avocat = :Num_Avocat"_s;

// Finished and not paid (a step never marked counts as unpaid).
const QString NonPayees = u" and j.Etat = :Terminer and (j.Paiement_Avocat is null or j.Paiement_Avocat <> :Paye)"_s;

// These fragments are joined end to end: the leading space keeps the words apart, and the order
// clause must come last.
const QString OrdreEtapes = u" order by j.Num_Client, j.Num_Debiteur, j.Num, j.Num_judiciaires"_s;

// A sum of fees as an integer of ten-thousandths on both engines.
QString somme(const QString& colonne)
{
    // The sum of no rows is null and the cast keeps it so: definirPayer turns it into 0 with
    // coalesce, definirEtat leaves it empty.
    return u"cast(sum("_s + colonne + u") as bigint)"_s;
}

// The names c, d, n and j must match the placeholders of OuEtape. The four values go together,
// since a step's number is looked up within its assignment.
QVariantMap cle(const CleEtape& e)
{
    return {{u"c"_s, e.numClient}, {u"d"_s, e.numDebiteur}, {u"n"_s, e.num}, {u"j"_s, e.numJudiciaires}};
}

const QString OuEtape =
    u" where Num_Client = :c and Num_Debiteur = :d and Num = :n and Num_judiciaires = :j"_s;

} // namespace

// The left join keeps an assignment whose debtor row is missing, with empty code and names. The
// declared fields follow the select: the table's own columns from a.*, then the three taken from
// Debiteur.
void definirAffectations(Dataset& d)
{
    colonnes(d, u"Debiteur_Avocat"_s);
    d.declareField(lu(u"Num_Code_Debiteur"_s, Type::Text, 50));
    d.declareField(lu(u"Nom"_s, Type::Text, 150));
    d.declareField(lu(u"Prenom"_s, Type::Text, 150));
    d.setSql(u"select a.*, d.Num_Code_Debiteur, d.Nom, d.Prenom from Debiteur_Avocat a "
             "left join Debiteur d on d.Num_Client = a.Num_Client and d.Num_Debiteur = a.Num_Debiteur "
             "where a.Num_Avocat = :Num_Avocat order by a.Num_Client, a.Num_Debiteur, a.Num"_s);
}

// Filters by the assignment's own keys, so it needs neither the lawyer nor a join.
void definirEtapesAffectation(Dataset& d)
{
    colonnes(d, u"Debiteur_Avocat_judicaires"_s);
    d.setSql(u"select * from Debiteur_Avocat_judicaires where Num_Client = :Num_Client "
             "and Num_Debiteur = :Num_Debiteur and Num = :Num order by Num_judiciaires"_s);
}

// :Terminer is set before the switch because the three queries use it. A null Etat makes both the
// = and the <> comparison unknown, which is why such a step falls out of each list.
void definirEtapes(Dataset& d, Etapes etapes)
{
    colonnes(d, u"Debiteur_Avocat_judicaires"_s);
    d.declareField(lu(u"Num_Code_Debiteur"_s, Type::Text, 50));
    d.setParam(u"Terminer"_s, u"Terminer"_s);
    switch (etapes) {
    case Etapes::EnCours:
        d.setSql(EtapesDeLAvocat + u" and j.Etat <> :Terminer"_s + OrdreEtapes);
        break;
    case Etapes::Terminees:
        d.setSql(EtapesDeLAvocat + u" and j.Etat = :Terminer"_s + OrdreEtapes);
        break;
    case Etapes::TermineesNonPayees:
        // NonPayees is the one fragment that holds :Paye, so the parameter is set in this case
        // alone.
        d.setParam(u"Paye"_s, true);
        d.setSql(EtapesDeLAvocat + NonPayees + OrdreEtapes);
        break;
    }
}

// An aggregate without group by returns one row even when no step matches, so the reader finds a
// row for a lawyer who is owed nothing.
void definirPayer(Dataset& d)
{
    d.declareField(lu(u"payer"_s, Type::Money));
    d.setParam(u"Terminer"_s, u"Terminer"_s);
    d.setParam(u"Paye"_s, true);
    d.setSql(u"select coalesce("_s + somme(u"j.Montant"_s) + u", 0) as payer"_s + JointureEtapes
             + u"where a.Num_Avocat = :Num_Avocat"_s + NonPayees);
}

// Each amount has its own subquery because joining steps and payments in one query would multiply
// the rows: with 3 steps and 2 payments, every fee would be counted twice and every payment three
// times.
void definirEtat(Dataset& d)
{
    colonnes(d, u"Avocat"_s);
    d.declareField(lu(u"Montant_En_Cours"_s, Type::Money));
    d.declareField(lu(u"Montant_Terminer"_s, Type::Money));
    d.declareField(lu(u"Versement"_s, Type::Money));
    FieldDef reste;
    reste.name = u"Rest_A_Payer"_s;
    reste.type = Type::Money;
    reste.calculated = true;
    d.declareField(reste);
    // The assignments are called da here because a is the outer row of Avocat, which ties the
    // subquery to the lawyer being listed.
    const QString etapes = u"from Debiteur_Avocat da join Debiteur_Avocat_judicaires j on j.Num_Client = da.Num_Client "
                           "and j.Num_Debiteur = da.Num_Debiteur and j.Num = da.Num where da.Num_Avocat = a.Num_Avocat"_s;
    d.setParam(u"Terminer"_s, u"Terminer"_s);
    d.setSql(u"select a.*, (select "_s + somme(u"j.Montant"_s) + u" "_s + etapes
             + u" and j.Etat <> :Terminer) as Montant_En_Cours, (select "_s + somme(u"j.Montant"_s) + u" "_s + etapes
             + u" and j.Etat = :Terminer) as Montant_Terminer, (select "_s + somme(u"p.Montant"_s)
             + u" from Avocat_Paiement p where p.Num_Avocat = a.Num_Avocat) as Versement "
               "from Avocat a order by a.Avocat, a.Num_Avocat"_s);
    d.onCalc([](Dataset& ds, int row) {
        const db::RowView v(ds, row);
        // Keeps an empty sum distinct from a zero one, leaving resteAPayerAvocat to decide what a
        // missing amount means.
        const auto montant = [&v](const QString& f) -> std::optional<Money> {
            const QVariant x = v.value(f);
            return x.isValid() && !x.isNull() ? std::optional<Money>(x.value<Money>()) : std::nullopt;
        };
        ds.setCalc(row, u"Rest_A_Payer"_s,
                   QVariant::fromValue(resteAPayerAvocat(montant(u"Montant_Terminer"_s), montant(u"Versement"_s))));
    });
}

// The row must come from a dataset that declares the four key columns, such as those set up by
// definirEtapes or definirEtapesAffectation. Those of definirAffectations lack Num_judiciaires.
CleEtape cleEtape(const Dataset& d, int bufferRow)
{
    const db::RowView v(d, bufferRow);
    return {v.value(u"Num_Client"_s), v.value(u"Num_Debiteur"_s), v.value(u"Num"_s), v.value(u"Num_judiciaires"_s)};
}

// Adds the fees one by one as Money instead of summing in SQL. A step whose fee is null adds
// nothing, which matches what sum does in definirPayer.
Money netAPayer(db::Connection& c, const QVariant& numAvocat)
{
    db::Query q(c, u"select j.Montant"_s + JointureEtapes + u"where a.Num_Avocat = :Num_Avocat"_s + NonPayees);
    q.bind(u"Num_Avocat"_s, numAvocat).bind(u"Terminer"_s, u"Terminer"_s).bind(u"Paye"_s, true);
    q.exec();
    Money total;
    while (q.next()) {
        const QVariant m = q.value(0, Type::Money);
        if (m.isValid() && !m.isNull())
            total = total + m.value<Money>();
    }
    // Releases the result before the connection is used for another statement.
    q.sql().finish();
    return total;
}

// The flags and the date are bound once; each pass of the loop replaces just the four keys. An
// empty list commits without having written anything.
void marquerPayees(db::Connection& c, const QList<CleEtape>& etapes, const QDate& date)
{
    // Only a step still finished and unpaid is marked: two workstations
    // paying the same step never both pay it.
    db::Query q(c, u"update Debiteur_Avocat_judicaires set Paiement_Avocat = :vrai, Date_Paiement = :date"_s + OuEtape
                       + u" and Etat = :Terminer and (Paiement_Avocat is null or Paiement_Avocat <> :deja)"_s);
    q.bind(u"vrai"_s, true, Type::Bool).bind(u"date"_s, date, Type::Date);
    q.bind(u"Terminer"_s, u"Terminer"_s).bind(u"deja"_s, true, Type::Bool);
    // Leaving by an exception skips the commit, so steps already marked in this call are not kept.
    db::Transaction tr(c);
    for (const CleEtape& e : etapes) {
        for (const auto& [nom, valeur] : cle(e).asKeyValueRange())
            q.bind(nom, valeur);
        q.exec();
        // Zero rows means the step was deleted, is no longer finished or is already paid. A step
        // listed twice fails too: the first pass sets Paiement_Avocat, so the second no longer
        // matches and the whole payment is abandoned.
        if (q.sql().numRowsAffected() != 1)
            throw db::Error(u"Un autre poste a payé ou modifié entre-temps une ou plusieurs des étapes cochées : "
                            "aucun paiement n'a été enregistré ici et la somme affichée n'est pas à remettre. La "
                            "liste a été relue : vérifiez-la, puis payez à nouveau ce qui reste dû."_s,
                            db::Error::Kind::Conflict);
    }
    tr.commit();
}

// The date test has two forms because in SQL "= null" matches no row: a payment shown without a
// date must be looked for with "is null". A single update both checks and writes, so no other
// workstation can slip in between.
bool demarquer(db::Connection& c, const CleEtape& e, const QDate& datePaiement)
{
    // Still paid, and on the date shown: a payment made again meanwhile by
    // another workstation is never undone unseen.
    db::Query q(c, u"update Debiteur_Avocat_judicaires set Paiement_Avocat = :faux"_s + OuEtape
                       + u" and Paiement_Avocat = :paye and "_s
                       + (datePaiement.isValid() ? u"Date_Paiement = :date"_s : u"Date_Paiement is null"_s));
    for (const auto& [nom, valeur] : cle(e).asKeyValueRange())
        q.bind(nom, valeur);
    q.bind(u"faux"_s, false, Type::Bool).bind(u"paye"_s, true, Type::Bool);
    // Bound under the same condition that put :date in the text, since the other form has no such
    // placeholder.
    if (datePaiement.isValid())
        q.bind(u"date"_s, datePaiement, Type::Date);
    q.exec();
    return q.sql().numRowsAffected() == 1;
}

} // namespace tulm::casework::AvocatStore
