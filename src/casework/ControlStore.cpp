/*
 * Sets up the pending and the complete lists of verification requests, and records a decision.
 * Both lists attach the same Client_Control table and add client columns through a left join, so a
 * request whose client row is missing still appears. The state EnCours ties the parts together: it
 * selects the pending list and guards the update in decider.
 */
#include "casework/ControlStore.h"

#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "db/Dataset.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;

namespace tulm::casework::ControlStore {

namespace {

// These columns come from Client, not from the table attached to the dataset, hence read-only. The
// names must match the aliases in the select.
void client(Dataset& q, const QStringList& champs)
{
    for (const QString& champ : champs) {
        db::FieldDef f;
        f.name = champ;
        f.size = 150;
        f.readOnly = true;
        q.declareField(f);
    }
}

} // namespace

const QStringList& resultats()
{
    static const QStringList r{EnCours, u"Accepter"_s, u"Refuser"_s, u"Pas de repense"_s};
    return r;
}

void enAttente(Dataset& q)
{
    q.setTable(tulm::core::appSchema().table(u"Client_Control"));
    q.setSql(u"select cc.*, c.Num_Code as NN, c.Nom as Nom_Client, c.Prenom as Prenom_Client, "
             "c.Societe as Societe_Client from Client_Control cc left join Client c on c.Num_Client = cc.Num_Client "
             "where cc.control1 = :encours order by cc.Num"_s);
    q.setParam(u"encours"_s, EnCours);
    client(q, {u"NN"_s, u"Nom_Client"_s, u"Prenom_Client"_s, u"Societe_Client"_s});
}

void toutes(Dataset& q)
{
    q.setTable(tulm::core::appSchema().table(u"Client_Control"));
    q.setSql(u"select cc.*, c.Num_Code as NN from Client_Control cc left join Client c on c.Num_Client = cc.Num_Client "
             "order by cc.Num"_s);
    client(q, {u"NN"_s});
}

bool decider(db::Connection& c, const QVariant& num, const QString& resultat)
{
    // Test and write are one statement: when two workstations decide the same request, the second
    // finds control1 already changed, updates no row and gets false.
    QSqlQuery q = c.exec(u"update Client_Control set control1 = :r where Num = :n and control1 = :encours"_s,
                         {{u"r"_s, resultat}, {u"n"_s, num}, {u"encours"_s, EnCours}});
    return q.numRowsAffected() > 0;
}

} // namespace tulm::casework::ControlStore
