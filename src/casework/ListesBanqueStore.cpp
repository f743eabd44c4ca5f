/*
 * Sets up a caller's dataset for one of four bank-debtor queries: it is closed, given a schema
 * table and a query text, and then told of the result columns that come from a join or an
 * expression. Nothing is opened here. The caller still has to give values to the period and user
 * parameters present in the text, then open the dataset.
 */
#include "casework/ListesBanqueStore.h"

#include "core/schema/AppSchema.h"
#include "db/Dataset.h"

#include <QDate>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::FieldDef;
using tulm::db::Type;

namespace tulm::casework::ListesBanqueStore {

namespace {

void lireTable(Dataset& q, const QString& table, const QString& sql)
{
    q.close();
    q.setTable(tulm::core::appSchema().table(table));
    q.setSql(sql);
}

// Declares a result column the dataset's own table does not supply in this query. It is read-only
// because its value comes from elsewhere, and a length is kept for text alone.
void ajouter(Dataset& q, const QString& nom, Type type = Type::Text, int taille = 150)
{
    FieldDef f;
    f.name = nom;
    f.type = type;
    f.size = type == Type::Text ? taille : 0;
    f.readOnly = true;
    q.declareField(f);
}

// The bank debtor a cheque belongs to.
const QString JointureDebiteur =
    u"left join Debiteur_Banque B on B.Num_Client = A.Num_Client and B.Num_Debiteur_Banque = A.Num_Debiteur_Banque "_s;

} // namespace

void debiteurs(Dataset& q, bool tous)
{
    // The parameter :utilisateur exists only in the second text, so there is nothing to bind for
    // it when `tous` is true.
    lireTable(q, u"Debiteur_Banque"_s,
              tous ? u"select * from Debiteur_Banque order by Num_Debiteur_Banque"_s
                   : u"select * from Debiteur_Banque where utilisateur = :utilisateur order by Num_Debiteur_Banque"_s);
}

void chequesParEcheance(Dataset& q)
{
    // The left join keeps a cheque whose bank debtor is not found, with Banque and Wilaya NULL.
    // Nom is never NULL: each missing part counts as empty, so two missing parts leave a single
    // space.
    lireTable(q, u"Debiteur_Banque_Echeance"_s,
              u"select A.Num_Client, A.Num_Debiteur_Banque, A.Num, A.date_ech, A.Somme, A.N_Cheque, A.regler, "
              "(select c.Num_Code from Client c where c.Num_Client = A.Num_Client) as Num_Code, "
              "B.Banque, B.Wilaya, coalesce(B.Nom, '') || ' ' || coalesce(B.Prenom, '') as Nom "
              "from Debiteur_Banque_Echeance A "_s
                  + JointureDebiteur + u"where A.date_ech between :D1 and :D2 order by A.date_ech"_s);
    ajouter(q, u"Num_Code"_s, Type::Text, 50);
    ajouter(q, u"Banque"_s, Type::Text, 50);
    ajouter(q, u"Wilaya"_s, Type::Text, 50);
    // Room for two names of 150 characters and the space between them: 150 + 1 + 150 = 301.
    ajouter(q, u"Nom"_s, Type::Text, 301);
}

void rappels(Dataset& q, bool tous)
{
    // The comparison with D0 is strict, so a reminder on that very day is left out even when the
    // period includes it; a NULL reminder date fails both tests.
    lireTable(q, u"Debiteur_Banque_Echeance"_s,
              u"select 'Rappel Echeances' as Procedure0, A.Num_Client, A.Num_Debiteur_Banque, A.Num, A.date_Rappel, "
              "A.utilisateur, A.regler, A.Num_Debiteur_Banque as Num_Code_Debiteur, "
              "B.Societe, B.Nom, B.Prenom, B.point_vente as Point_Vente "
              "from Debiteur_Banque_Echeance A "
              "left join Debiteur_Banque B on B.Num_Debiteur_Banque = A.Num_Debiteur_Banque "
              "where A.date_Rappel > :D0 and A.date_Rappel between :D1 and :D2"_s
                  + (tous ? QString() : u" and A.utilisateur = :utilisateur"_s));
    // The lower limit is fixed, so it is bound here and not left to the caller.
    q.setParam(u"D0"_s, QDate(2000, 1, 1));
    ajouter(q, u"Procedure0"_s, Type::Text, 50);
    // An integer because the query fills this column from Num_Debiteur_Banque, not from a text
    // code.
    ajouter(q, u"Num_Code_Debiteur"_s, Type::Integer);
    ajouter(q, u"Societe"_s);
    ajouter(q, u"Nom"_s);
    ajouter(q, u"Prenom"_s);
    ajouter(q, u"Point_Vente"_s);
}

void achatsParDate(Dataset& q)
{
    lireTable(q, u"Debiteur_Banque"_s,
              u"select * from Debiteur_Banque where Date_Contrat between :D1 and :D2 order by Num_Debiteur_Banque"_s);
}

} // namespace tulm::casework::ListesBanqueStore
