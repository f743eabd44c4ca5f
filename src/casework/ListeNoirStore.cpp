/*
 * Copies debtors and verification rows into the black list, each with a single insert from a
 * select, and tells whether a name pair is already listed. No rows travel through the program: the
 * imports get back just the number of rows affected. None of the functions opens a transaction, so
 * that is up to the caller.
 */
#include "casework/ListeNoirStore.h"

#include "db/Connection.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace tulm::casework::ListeNoirStore {

// Both statements are anti-joins (NOT EXISTS): a NULL key on either side
// matches nothing instead of emptying the whole comparison as NOT IN would.
// The keys are compared whole, as the parts joined by their separator.

int importerDebiteurs(db::Connection& c)
{
    // The two column lists are matched by position, so a new column needs the same place in both.
    // A debtor with one of the three names NULL has a NULL key and passes the first test; the last
    // condition then takes it only while the black list has no row with all three names filled.
    return c
        .exec(u"insert into Client_List_Noir (Societe, Nature, Nom, Prenom, activite, adresse, wilaya, region, "
              "tel1, tel2, mobile, fax, email, n_rc, Id_fiscal, nis, rib, article_a_imposition, compte_Bancaire, "
              "n_compte_ccp, cle_ccp, NIF, societe_AR, Observation, Date_Contrat, Nom_AR, Prenom_AR, Wilaya_AR, "
              "Adresse_AR, Num_Code, Source1) "
              "select d.Societe, d.Nature_Creance, d.Nom, d.Prenom, d.activite, d.adresse, d.Wilaya, d.region, "
              "d.tel1, d.tel2, d.mobile, d.fax, d.email, d.n_rc, d.Id_fiscal, d.nis, d.rib, d.article_a_imposition, "
              "d.compte_Bancaire, d.n_compte_ccp, d.cle_ccp, d.NIF, d.societe_AR, d.Observation, d.Date_Contrat, "
              "d.Nom_AR, d.Prenom_AR, d.Wilaya_AR, d.Adresse_AR, d.Num_Code_Debiteur, 'Debiteur' "
              "from Debiteur d "
              "where not exists (select 1 from Client_List_Noir l "
              "  where l.Nom is not null and l.Prenom is not null and l.Societe is not null "
              "  and l.Nom || ' ' || l.Prenom || ' ' || l.Societe = d.Nom || ' ' || d.Prenom || ' ' || d.Societe) "
              "and ((d.Nom is not null and d.Prenom is not null and d.Societe is not null) "
              "  or not exists (select 1 from Client_List_Noir k "
              "    where k.Nom is not null and k.Prenom is not null and k.Societe is not null))"_s)
        .numRowsAffected();
}

int importerControle(db::Connection& c)
{
    // Nature and activite are written as empty texts, not NULL. A queue row whose Nom or Prenom is
    // NULL has a NULL key, which equals nothing, so the test lets it through on each run.
    return c
        .exec(u"insert into Client_List_Noir (Societe, Nom, Prenom, adresse, wilaya, n_rc, Id_fiscal, nis, rib, "
              "article_a_imposition, compte_Bancaire, n_compte_ccp, cle_ccp, NIF, Observation, Date_Contrat, "
              "Nature, activite, Source1) "
              "select q.Societe, q.Nom, q.Prenom, q.adresse, q.Wilaya, q.n_rc, q.Id_fiscal, q.nis, q.rib, "
              "q.article_a_imposition, q.compte_Bancaire, q.n_compte_ccp, q.cle_ccp, q.NIF, q.Observation, "
              "q.Date_Contrat, '', '', 'Control' "
              "from Client_Control q "
              "where not exists (select 1 from Client_List_Noir l where l.Nom || l.Prenom = q.Nom || q.Prenom)"_s)
        .numRowsAffected();
}

bool nomExiste(db::Connection& c, const QVariant& nom, const QVariant& prenom)
{
    // Both names must match in the same row. A NULL argument equals nothing in SQL, so the count
    // is 0 and the answer false.
    return c.scalar(u"select count(*) from Client_List_Noir where Nom = :nom and Prenom = :prenom"_s,
                    {{u"nom"_s, nom}, {u"prenom"_s, prenom}})
               .toLongLong()
        > 0;
}

} // namespace tulm::casework::ListeNoirStore
