#include "backoffice/TauxStore.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Dialect.h"

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::FieldDef;
using tulm::db::Money;
using tulm::db::Type;

namespace tulm::backoffice::TauxStore {

namespace {

// Settled payments by the month they were paid in, and claims by the month
// of their contract, one row each; sums of BIGINT ten-thousandths stay exact.
QString mouvements(const db::Dialect& d, bool parClient)
{
    const QString client = parClient ? u" and p.Num_Client = :Num_Client"_s : QString();
    const QString clientDebiteur = parClient ? u" and d.Num_Client = :Num_Client"_s : QString();
    return u"select "_s + d.yearOf(u"p.Date_paiement"_s) + u" as Annee, "_s + d.monthOf(u"p.Date_paiement"_s)
           + u" as Mois, cast(null as bigint) as Creances, p.Montant as Paye from Debiteur_Paiement p "
             "where p.regler = :vrai and p.Date_paiement is not null"_s
           + client + u" union all select "_s + d.yearOf(u"d.Date_Contrat"_s) + u", "_s
           + d.monthOf(u"d.Date_Contrat"_s)
           + u", d.Creances_Total, cast(null as bigint) from Debiteur d where d.Date_Contrat is not null"_s
           + clientDebiteur;
}

FieldDef champ(const QString& nom, Type type, const QString& libelle = {})
{
    FieldDef f;
    f.name = nom;
    f.type = type;
    f.size = type == Type::Text ? 150 : 0;
    f.readOnly = true;
    f.label = libelle;
    return f;
}

FieldDef calcule(const QString& nom, const QString& libelle)
{
    FieldDef f;
    f.name = nom;
    f.size = 20;
    f.calculated = true;
    f.label = libelle;
    return f;
}

std::optional<Money> montant(const db::RowView& v, const QString& champ)
{
    const QVariant x = v.value(champ);
    return x.isValid() && !x.isNull() ? std::optional<Money>(x.value<Money>()) : std::nullopt;
}

// The rate of each row from its Paiement over its Creances_Total.
void calculerTaux(Dataset& d, const QString& champTaux)
{
    d.onCalc([champTaux](Dataset& ds, int row) {
        const db::RowView v(ds, row);
        ds.setCalc(row, champTaux, texteTaux(taux(montant(v, u"Paiement"_s), montant(v, u"Creances_Total"_s))));
    });
}

void sommes(Dataset& d)
{
    d.declareField(champ(u"Creances_Total"_s, Type::Money, u"Creances Total"_s));
    d.declareField(champ(u"Paiement"_s, Type::Money, u"Paiement"_s));
    d.declareField(calcule(u"Taux"_s, u"Taux"_s));
    d.setParam(u"vrai"_s, true);
    calculerTaux(d, u"Taux"_s);
}

} // namespace

QString requeteMois(const db::Dialect& dialect, bool parClient)
{
    // A month with only payments or only contracts sums the other side to 0.
    return u"select Annee, Mois, cast(coalesce(sum(Creances), 0) as bigint) as Creances_Total, "
           "cast(coalesce(sum(Paye), 0) as bigint) as Paiement from ("_s
           + mouvements(dialect, parClient) + u") t group by Annee, Mois order by Annee, Mois"_s;
}

QString requeteTotal(const db::Dialect& dialect, bool parClient)
{
    return u"select cast(coalesce(sum(Creances), 0) as bigint) as Creances_Total, "
           "cast(coalesce(sum(Paye), 0) as bigint) as Paiement from ("_s
           + mouvements(dialect, parClient) + u") t"_s;
}

void definirMois(Dataset& d, bool parClient)
{
    d.setSql(requeteMois(d.connection().dialect(), parClient));
    d.declareField(champ(u"Annee"_s, Type::Integer, u"Annee"_s));
    d.declareField(champ(u"Mois"_s, Type::Integer, u"Mois"_s));
    sommes(d);
}

void definirTotal(Dataset& d, bool parClient)
{
    d.setSql(requeteTotal(d.connection().dialect(), parClient));
    sommes(d);
}

void definirClients(Dataset& d)
{
    d.setSql(u"select Num_Client, Num_Code, Societe, Nom, Prenom from Client order by Num_Code, Num_Client"_s);
    d.declareField(champ(u"Num_Client"_s, Type::Integer));
    d.declareField(champ(u"Num_Code"_s, Type::Text));
    d.declareField(champ(u"Societe"_s, Type::Text));
    d.declareField(champ(u"Nom"_s, Type::Text));
    d.declareField(champ(u"Prenom"_s, Type::Text));
}

QString requeteAgents(const db::Dialect& dialect)
{
    // A file's claim counts once however many payments it has: its settled
    // payments are summed by its key, from the payments' covering index, and
    // the files come from the agent's covering index. SQLite sums them where
    // it reads each file (one search of the index per file); PostgreSQL sums
    // every settled payment by file first and joins the sums by hash (a sum
    // planned per file costs enough there for its JIT to compile the
    // statement at every reading).
    const bool parDossier = dialect.engine() == db::Engine::Sqlite;
    const QString paye = parDossier ? u"(select sum(p.Montant) from Debiteur_Paiement p where p.Num_Client = d.Num_Client "
                                      "and p.Num_Debiteur = d.Num_Debiteur and p.regler = :vrai)"_s
                                    : u"p.Paye"_s;
    const QString sommes = parDossier ? QString()
                                      : u"left join (select Num_Client, Num_Debiteur, sum(Montant) as Paye "
                                        "from Debiteur_Paiement where regler = :vrai group by Num_Client, Num_Debiteur) p "
                                        "on p.Num_Client = d.Num_Client and p.Num_Debiteur = d.Num_Debiteur "_s;
    return u"select d.utilisateur, cast(sum(d.Creances_Total) as bigint) as Creances, cast(sum(coalesce("_s + paye
           + u", 0)) as bigint) as Paiements from Debiteur d "
             "join utilisateur u on u.utilisateur = d.utilisateur and u.Taux = :vrai "_s
           + sommes + u"where d.Creances_Total > 0 group by d.utilisateur"_s;
}

std::vector<RangAgent> sommesAgents(db::Connection& c)
{
    db::Query q(c, requeteAgents(c.dialect()));
    q.bind(u"vrai"_s, true);
    q.exec();
    std::vector<RangAgent> agents;
    while (q.next())
        agents.push_back({q.value(0).toString(), q.value(2, Type::Money).value<Money>(),
                          q.value(1, Type::Money).value<Money>()});
    q.sql().finish();
    return agents;
}

void definirClassement(Dataset& d)
{
    d.declareField(champ(u"Rang"_s, Type::Integer, u"#"_s));
    d.declareField(champ(u"utilisateur"_s, Type::Text, u"Agent Dudaredudido"_s));
    d.declareField(champ(u"Paiement"_s, Type::Money, u"Paiement"_s));
    d.declareField(champ(u"Creances_Total"_s, Type::Money, u"Creances Total"_s));
    d.declareField(calcule(u"Taux_Dudaredudido"_s, u"Taux Dudaredudido"_s));
    calculerTaux(d, u"Taux_Dudaredudido"_s);
}

void lireClassement(Dataset& d)
{
    d.close(); // a reading that fails leaves the ranking empty
    std::vector<RangAgent> agents = sommesAgents(d.connection());
    classer(agents);
    // The ranked rows, every value bound: a list of constant rows.
    QStringList lignes;
    for (size_t i = 0; i < agents.size(); ++i)
        lignes << u"(cast(:r%1 as integer), cast(:u%1 as varchar(50)), cast(:p%1 as bigint), cast(:c%1 as bigint))"_s
                      .arg(i);
    QString sql = u"select cast(null as integer) as Rang, cast(null as varchar(50)) as utilisateur, "
                  "cast(null as bigint) as Paiement, cast(null as bigint) as Creances_Total where 1 = 0"_s;
    if (!lignes.isEmpty())
        sql = u"select column1 as Rang, column2 as utilisateur, column3 as Paiement, column4 as Creances_Total "
              "from (values "_s + lignes.join(u", "_s) + u") v order by column1"_s;
    d.setSql(sql);
    for (size_t i = 0; i < agents.size(); ++i) {
        const QString n = QString::number(i);
        d.setParam(u"r"_s + n, int(i) + 1);
        d.setParam(u"u"_s + n, agents[i].utilisateur);
        d.setParam(u"p"_s + n, QVariant::fromValue(agents[i].paiements));
        d.setParam(u"c"_s + n, QVariant::fromValue(agents[i].creances));
    }
    d.open();
}

} // namespace tulm::backoffice::TauxStore
