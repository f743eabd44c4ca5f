/*
 * Builds a read-only query over debtor payments from a single table of columns. That table feeds
 * the select list, the field declarations and the expressions handed to callers, so the three stay
 * in step. A caller first asks for the expressions it needs, joins them into a condition, then
 * passes that to definir, which gives the dataset its SQL.
 */
#include "core/LigneCommission.h"

#include "db/Dataset.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::db::FieldDef;
using tulm::db::Type;

namespace tulm::core::LigneCommission {

namespace {

struct Colonne {
    QString nom;
    QString sql;
    Type type;
    int taille = 0;
};

// The row's columns, in order: what each one reads and its type.
const QList<Colonne>& colonnes()
{
    // Only text columns give a size; the others keep 0. The sql of an entry must use the aliases p
    // and d set in select().
    static const QList<Colonne> c{
        {u"Procedure0"_s, u"'Paiement'"_s, Type::Text, 8},
        {u"utilisateur"_s, u"p.utilisateur"_s, Type::Text, 50},
        {u"Num_Client"_s, u"p.Num_Client"_s, Type::Integer},
        {u"Num_Debiteur"_s, u"p.Num_Debiteur"_s, Type::Integer},
        {u"regler"_s, u"p.regler"_s, Type::Bool},
        {u"date_reglement"_s, u"p.Date_paiement"_s, Type::Date},
        {u"Paiement_utilisateur"_s, u"p.Paiement_utilisateur"_s, Type::Bool},
        {u"Montant"_s, u"p.Montant"_s, Type::Money},
        {u"Taux_utilisateur"_s, u"p.Taux_utilisateur"_s, Type::Money},
        {u"Somme_utilisateur"_s, u"p.Somme_utilisateur"_s, Type::Money},
        {u"Date_Paiement_utilisateur"_s, u"p.Date_Paiement_utilisateur"_s, Type::Date},
        {u"N"_s, u"p.Num_Paiement"_s, Type::Integer},
        {u"Num_Code_Debiteur"_s, u"d.Num_Code_Debiteur"_s, Type::Text, 50},
        {u"utilisateur_Debiteur"_s, u"d.utilisateur"_s, Type::Text, 50},
    };
    return c;
}

QString select()
{
    QStringList champs;
    for (const Colonne& c : colonnes())
        champs << c.sql + u" as "_s + c.nom;
    // The left join keeps a payment that has no matching debtor row; its two d columns then read
    // null.
    return u"select "_s + champs.join(u", "_s)
           + u" from Debiteur_Paiement p left join Debiteur d "
             "on d.Num_Client = p.Num_Client and d.Num_Debiteur = p.Num_Debiteur"_s;
}

} // namespace

QString expression(const QString& colonne)
{
    // The case is ignored: "montant" gives p.Montant and "n" gives p.Num_Paiement.
    for (const Colonne& c : colonnes())
        if (c.nom.compare(colonne, Qt::CaseInsensitive) == 0)
            return c.sql;
    throw std::invalid_argument("no column of the commission row: " + colonne.toStdString());
}

void definir(db::Dataset& d, const QString& conditions)
{
    // Fields are declared only on a dataset that has none, so a second call just replaces the
    // query.
    if (d.fields().empty()) {
        for (const Colonne& c : colonnes()) {
            FieldDef f;
            f.name = c.nom;
            f.type = c.type;
            f.size = c.taille;
            f.readOnly = true;
            d.declareField(f);
        }
    }
    static const QString base = select();
    d.setSql(base + (conditions.isEmpty() ? QString() : u" where "_s + conditions)
             + u" order by p.Num_Client, p.Num_Debiteur, p.Num_Paiement"_s);
}

} // namespace tulm::core::LigneCommission
