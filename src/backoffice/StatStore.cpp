/*
 * Prepares a caller's dataset for each statistics list and reads the agency's logo. Each list
 * function closes the dataset, sets its table and SQL through lireTable(), then declares the
 * fields that the table itself does not supply. The lists limited to a period leave :D1 and :D2
 * open, so periode() must run after the list function and before the dataset is opened.
 * debiteurs() has no period; it binds its own :vrai and computes one field row by row.
 */
#include "backoffice/StatStore.h"

#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "db/Dataset.h"

#include <QDateTime>
#include <QHash>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::FieldDef;
using tulm::db::Type;

namespace tulm::backoffice::StatStore {

namespace {

// The table set here is also what periode() reads back to find the column of the period and its
// type.
void lireTable(Dataset& q, const QString& table, const QString& sql)
{
    q.close();
    q.setTable(tulm::core::appSchema().table(table));
    q.setSql(sql);
}

// Declares a read-only field for a column made by a subquery, an alias or a calculation. `taille`
// counts for text only; other types get size 0.
void ajouter(Dataset& q, const QString& nom, Type type = Type::Text, int taille = 50, bool calcule = false)
{
    FieldDef f;
    f.name = nom;
    f.type = type;
    f.size = type == Type::Text ? taille : 0;
    f.readOnly = true;
    f.calculated = calcule;
    q.declareField(f);
}

// The column each table's rows are chosen by.
const QHash<QString, QString>& colonnesPeriode()
{
    // Keys are in lower case because periode() lowers the table's name before the lookup. A new
    // list with a period needs its entry here, or its bounds are bound as plain dates.
    static const QHash<QString, QString> c{{u"debiteur"_s, u"Date_Contrat"_s},
                                           {u"debiteur_paiement"_s, u"Date_paiement"_s},
                                           {u"impression_debiteur"_s, u"Date_p"_s},
                                           {u"debiteur_facture_client"_s, u"Date_Facture"_s}};
    return c;
}

// The agent's branch.
const QString Annexe = u"(select u.Annexe from utilisateur u where u.utilisateur = d.utilisateur) as Annexe"_s;
// The debtor's code, by the row's client and debtor numbers.
const QString CodeDebiteur = u"(select x.Num_Code_Debiteur from Debiteur x "
                             "where x.Num_Client = t.Num_Client and x.Num_Debiteur = t.Num_Debiteur) "
                             "as Num_Code_Debiteur"_s;
// The client's code, by the row's client number, as `nom`.
QString codeClient(const QString& alias, const QString& nom)
{
    // Both arguments go into the SQL text as they are, so they must be fixed names, and `alias`
    // must be the one the outer query gives its table.
    return u"(select c.Num_Code from Client c where c.Num_Client = "_s + alias + u".Num_Client) as "_s + nom;
}

} // namespace

void contrats(Dataset& q)
{
    // The Annexe subquery refers to the outer table as d, so that alias must stay. The file number
    // settles the order of contracts with the same date.
    lireTable(q, u"Debiteur"_s,
              u"select d.*, "_s + Annexe + u", substr(d.Num_Code_Debiteur, 1, 1) as Etat from Debiteur d "
              "where d.Date_Contrat >= :D1 and d.Date_Contrat < :D2 order by d.Date_Contrat, d.Num_Debiteur"_s);
    ajouter(q, u"Annexe"_s, Type::Text, 150);
    ajouter(q, u"Etat"_s, Type::Text, 1);
}

void debiteurs(Dataset& q)
{
    // The columns the list shows, of every confirmed file: the sums of BIGINT
    // ten-thousandths read back as BIGINT, exact on both engines, each through
    // the key of the payments and of the instalments.
    lireTable(q, u"Debiteur"_s,
              u"select d.Num_Client, d.Num_Debiteur, d.Num_Code_Debiteur, d.utilisateur, d.Societe, "
              "d.Nature_Creance, d.Nom, d.Prenom, d.Cloture, d.Cloture_Date, d.Montant_Creance, d.Creances_Total, "_s
                  + Annexe + u", "_s + codeClient(u"d"_s, u"Num_Code_Client"_s)
                  + u", (select cast(sum(p.Montant) as bigint) from Debiteur_Paiement p "
                    "where p.Num_Client = d.Num_Client and p.Num_Debiteur = d.Num_Debiteur and p.regler = :vrai) "
                    "as Paiement1, (select cast(sum(e.Somme) as bigint) from Debiteur_Echeance e "
                    "where e.Num_Client = d.Num_Client and e.Num_Debiteur = d.Num_Debiteur and e.regler = :vrai) "
                    "as Echence1 from Debiteur d where d.Num_Code_Debiteur like 'D%' order by d.Num_Code_Debiteur"_s);
    // One value serves both subqueries, so payments and instalments that are not marked settled
    // stay out of the sums.
    q.setParam(u"vrai"_s, true);
    ajouter(q, u"Annexe"_s, Type::Text, 150);
    ajouter(q, u"Num_Code_Client"_s);
    ajouter(q, u"Paiement1"_s, Type::Money);
    ajouter(q, u"Echence1"_s, Type::Money);
    // Not in the select list: the onCalc function below fills it for each row.
    ajouter(q, u"Rest_Creance"_s, Type::Money, 0, true);
    q.onCalc([](Dataset& d, int row) {
        const tulm::db::RowView r(d, row);
        const auto montant = [&r](const QString& f) {
            // A sum over no rows is null in SQL, not 0. Reading null as a zero amount keeps the
            // subtraction valid: a total claim of 1000 with 300 paid and no settled instalment
            // leaves 700.
            const QVariant v = r.value(f);
            return v.isValid() && !v.isNull() ? v.value<tulm::db::Money>() : tulm::db::Money();
        };
        d.setCalc(row, u"Rest_Creance"_s,
                  QVariant::fromValue(montant(u"Creances_Total"_s) - montant(u"Paiement1"_s) - montant(u"Echence1"_s)));
    });
}

void paiements(Dataset& q)
{
    // The debtor's agent and the payment's own utilisateur are different values, so each gets its
    // own alias beside t.*. CodeDebiteur needs the payment table to be named t.
    lireTable(q, u"Debiteur_Paiement"_s,
              u"select 'Paiement' as Procedure0, t.*, "_s + CodeDebiteur
                  + u", (select x.utilisateur from Debiteur x where x.Num_Client = t.Num_Client "
                    "and x.Num_Debiteur = t.Num_Debiteur) as utilisateur_Debiteur, "_s
                  + codeClient(u"t"_s, u"Code_Client"_s)
                  + u", t.utilisateur as utilisateur_Creation from Debiteur_Paiement t "
                    "where t.Date_paiement >= :D1 and t.Date_paiement < :D2 "
                    "order by t.Date_paiement, t.Num_Client, t.Num_Debiteur, t.Num_Paiement"_s);
    ajouter(q, u"Procedure0"_s);
    ajouter(q, u"Num_Code_Debiteur"_s);
    ajouter(q, u"utilisateur_Debiteur"_s);
    ajouter(q, u"Code_Client"_s);
    ajouter(q, u"utilisateur_Creation"_s);
}

void impressions(Dataset& q)
{
    // Num settles the order of entries with the same Date_p.
    lireTable(q, u"Impression_Debiteur"_s,
              u"select t.*, "_s + CodeDebiteur
                  + u" from Impression_Debiteur t where t.Date_p >= :D1 and t.Date_p < :D2 order by t.Date_p, t.Num"_s);
    ajouter(q, u"Num_Code_Debiteur"_s);
}

void factures(Dataset& q)
{
    lireTable(q, u"Debiteur_Facture_Client"_s,
              u"select t.*, "_s + CodeDebiteur + u", "_s + codeClient(u"t"_s, u"Num_Code_Client"_s)
                  + u" from Debiteur_Facture_Client t where t.Date_Facture >= :D1 and t.Date_Facture < :D2 "
                    "order by t.Date_Facture, t.Num_Facture"_s);
    ajouter(q, u"Num_Code_Debiteur"_s);
    ajouter(q, u"Num_Code_Client"_s);
}

void periode(Dataset& q, const QDate& debut, const QDate& fin)
{
    // Bound as the column holds them: whole days on a date column, instants
    // from midnight on a date-time one.
    const tulm::db::Table* t = q.table();
    // Without a table or a matching column, c is null and the bounds are bound as dates.
    const tulm::db::Column* c = t ? t->column(colonnesPeriode().value(t->name.toLower())) : nullptr;
    const bool instants = c && c->type == Type::DateTime;
    // The end is excluded, so 1 to 31 March binds 1 March and 1 April, and a row of 31 March at
    // 23:59 is kept. With 31 March at midnight as the last instant, that day's later rows would be
    // lost.
    const QDate apres = fin.addDays(1);
    q.setParam(u"D1"_s, instants ? QVariant(debut.startOfDay()) : QVariant(debut));
    // startOfDay() gives the first moment of the day in local time, so both bounds follow the
    // machine's time zone.
    q.setParam(u"D2"_s, instants ? QVariant(apres.startOfDay()) : QVariant(apres));
}

QImage logoSociete(tulm::db::Connection& c)
{
    // Rows are tried in turn until one decodes: an empty or unreadable logo leaves the image null
    // and the loop goes on to the next row.
    tulm::db::Query q(c, u"select logo from societe"_s);
    q.exec();
    QImage image;
    while (image.isNull() && q.next())
        image.loadFromData(q.value(0, Type::Blob).toByteArray());
    // The loop can stop with rows still unread, so the statement is ended explicitly; the decoded
    // image no longer depends on it.
    q.sql().finish();
    return image;
}

} // namespace tulm::backoffice::StatStore
