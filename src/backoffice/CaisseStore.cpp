/*
 * Works out account balances from the validated cash movements, counting money in as positive and
 * money out as negative, and answers small lookups on accounts and categories. The balance exists
 * in two forms that must stay in agreement: a grouped query given to a dataset for display, and a
 * single figure read directly. A caller about to take money locks the account first, then reads
 * its balance, within one transaction.
 */
#include "backoffice/CaisseStore.h"

#include "backoffice/Commun.h"
#include "backoffice/RegleCaisse.h"
#include "db/Connection.h"
#include "db/Dataset.h"

using namespace Qt::StringLiterals;

namespace tulm::backoffice::CaisseStore {


// With 100 and 100 in and 30 out, the account shows 170; a plain "union" would merge the two equal
// rows and give 70. The join leaves out accounts that have no validated movement.
QString requeteSoldes(bool unCompte)
{
    // Every validated movement counts, two equal ones as well: "union all".
    // Each placeholder appears once: not every driver binds a repeated name.
    return u"select c.Compte1 as COMPTE, c.Date_creation, c.Type1, cast(sum(m.Montant) as bigint) as Solde_Mouvment "
           "from (select Compte1, Montant from Encaissement_Decaissement "
           "where Valide = :vrai1 and Encaissement_Decaissement = :entree "
           "union all select Compte1, -Montant from Encaissement_Decaissement "
           "where Valide = :vrai2 and Encaissement_Decaissement = :sortie) m "
           "join Comptes c on c.Compte1 = m.Compte1 "_s
        + (unCompte ? u"where c.Compte1 = :Compte1 "_s : QString())
        + u"group by c.Compte1, c.Date_creation, c.Type1 order by c.Compte1"_s;
}

// The names must match the placeholders of requeteSoldes. Compte1 is not among them: with
// unCompte, the caller sets it as well.
QVariantMap parametresSoldes()
{
    return {{u"vrai1"_s, true}, {u"vrai2"_s, true}, {u"entree"_s, SensEncaissement}, {u"sortie"_s, SensDecaissement}};
}

void definirSoldes(db::Dataset& d, bool unCompte)
{
    d.setSql(requeteSoldes(unCompte));
    const QVariantMap p = parametresSoldes();
    for (auto it = p.begin(); it != p.end(); ++it)
        d.setParam(it.key(), it.value());
    db::FieldDef compte{u"COMPTE"_s, db::Type::Text, 50};
    compte.label = u"Compte"_s;
    d.declareField(compte);
    db::FieldDef creation{u"Date_creation"_s, db::Type::Date};
    creation.label = u"Date Création"_s;
    d.declareField(creation);
    d.declareField(db::FieldDef{u"Type1"_s, db::Type::Text, 50});
    d.declareField(db::FieldDef{u"Solde_Mouvment"_s, db::Type::Money});
    db::FieldDef s{u"Solde"_s, db::Type::Money};
    s.calculated = true;
    d.declareField(s);
    // Solde simply repeats the sum read by the query, as a calculated field that is not itself a
    // column of the SQL.
    d.onCalc([](db::Dataset& ds, int row) {
        ds.setCalc(row, u"Solde"_s, db::RowView(ds, row).value(u"Solde_Mouvment"_s));
    });
}

db::Money solde(db::Connection& c, const QString& compte)
{
    // The same sum as the balance query, without the join: the account's
    // own movements are all it needs.
    db::Query q(c, u"select cast(sum(case when Encaissement_Decaissement = :entree then Montant "
                   "when Encaissement_Decaissement = :sortie then -Montant else 0 end) as bigint) "
                   "from Encaissement_Decaissement where Compte1 = :compte and Valide = :vrai"_s);
    q.bind(u"entree"_s, SensEncaissement).bind(u"sortie"_s, SensDecaissement);
    q.bind(u"compte"_s, compte).bind(u"vrai"_s, true);
    q.exec();
    db::Money out;
    // A sum over no rows still returns one row, holding null; out then keeps its default value.
    if (q.next()) {
        const QVariant v = q.value(0, db::Type::Money);
        if (v.isValid() && !v.isNull())
            out = v.value<db::Money>();
    }
    q.sql().finish();
    return out;
}

// Call it before solde(): a balance read before the lock may already be out of date. An unknown
// account locks nothing and raises no error.
void verrouillerCompte(db::Connection& c, const QString& compte)
{
    if (c.engine() != db::Engine::Postgres)
        return;
    db::Query q(c, u"select Compte1 from Comptes where Compte1 = :compte for update"_s);
    q.bind(u"compte"_s, compte);
    q.exec();
    q.sql().finish();
}

// Test for presence before using the flag: an empty result means an unknown category, while a
// present false is a known category that is not money in.
std::optional<bool> categorieEncaissement(db::Connection& c, const QString& categorie)
{
    db::Query q(c, u"select Encaissement from Categorie where Categorie = :c"_s);
    q.bind(u"c"_s, categorie);
    q.exec();
    std::optional<bool> out;
    if (q.next())
        out = q.value(0, db::Type::Bool).toBool();
    q.sql().finish();
    return out;
}

QStringList categories(db::Connection& c)
{
    return colonne(c, u"select Categorie from Categorie order by Categorie"_s);
}

QStringList comptes(db::Connection& c)
{
    return colonne(c, u"select Compte1 from Comptes order by Compte1"_s);
}

} // namespace tulm::backoffice::CaisseStore
