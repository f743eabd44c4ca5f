/*
 * Lists the commissions on debtor payments and records their payout. The list functions build a
 * condition, set its parameters on the dataset and leave the rest of the query to LigneCommission.
 * A row picked from such a list is turned into a key by cle(), and payer() or decocher() then
 * updates the payment with that key. payer() checks again that the commission is due, since the
 * list may have aged in the meantime.
 */
#include "backoffice/CommissionStore.h"

#include "core/LigneCommission.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "widgets/GridFilter.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Type;
namespace Ligne = tulm::core::LigneCommission;

namespace tulm::backoffice::CommissionStore {

namespace {

const QString Agent = u"commission_agent"_s;

// The rows of one owner, or every row for "admin".
QString conditionUtilisateur(Dataset& d, const QString& utilisateur)
{
    // An empty condition means no restriction, and the Agent parameter is then left unset.
    // Otherwise the condition and its parameter go together.
    if (voitTout(utilisateur))
        return {};
    d.setParam(Agent, utilisateur);
    return Ligne::expression(u"utilisateur_Debiteur"_s) + u" = :"_s + Agent;
}

const QString OuPaiement = u" where Num_Client = :c and Num_Debiteur = :d and Num_Paiement = :n"_s;

void lierCle(db::Query& q, const Cle& k)
{
    q.bind(u"c"_s, k.numClient, Type::Integer).bind(u"d"_s, k.numDebiteur, Type::Integer).bind(u"n"_s, k.n, Type::Integer);
}

} // namespace

// An exact, case-sensitive match: "Admin" sees only its own rows.
bool voitTout(const QString& utilisateur)
{
    return utilisateur == u"admin"_s;
}

void definirListe(Dataset& d, const QString& utilisateur)
{
    Ligne::definir(d, conditionUtilisateur(d, utilisateur));
}

void definirListeFiltree(Dataset& d, const QString& utilisateur, const widgets::GridFilter& filtre)
{
    // Fields first: the filter's values are typed by them.
    Ligne::definir(d);
    // Holds zero, one or two conditions. For admin with no filter the join gives an empty string,
    // so the list is unrestricted.
    QStringList conditions;
    const QString proprietaire = conditionUtilisateur(d, utilisateur);
    if (!proprietaire.isEmpty())
        conditions << proprietaire;
    const widgets::SqlFilter f = widgets::toSql(filtre, d, Ligne::expression);
    if (!f.where.isEmpty())
        conditions << f.where;
    for (auto it = f.params.cbegin(); it != f.params.cend(); ++it)
        d.setParam(it.key(), it.value());
    Ligne::definir(d, conditions.join(u" and "_s));
}

// Settled payments whose commission is not yet paid. The null test is needed because null <> true
// is not true in SQL, so never-marked rows would be lost. There is no exception for admin here: it
// gets only its own rows.
void definirCandidats(Dataset& d, const QString& agent)
{
    d.setParam(Agent, agent);
    d.setParam(u"commission_regle"_s, true);
    d.setParam(u"commission_payee"_s, true);
    Ligne::definir(d, Ligne::expression(u"utilisateur_Debiteur"_s) + u" = :"_s + Agent + u" and p.regler = :commission_regle"
                      " and (p.Paiement_utilisateur is null or p.Paiement_utilisateur <> :commission_payee)"_s);
}

// The payment number is called N in the dataset but is matched against Num_Paiement in the
// updates.
Cle cle(const Dataset& d, int bufferRow)
{
    const db::RowView v(d, bufferRow);
    return {v.value(u"Num_Client"_s), v.value(u"Num_Debiteur"_s), v.value(u"N"_s)};
}

void payer(db::Connection& c, const QList<Cle>& paiements, const QDate& date)
{
    if (!date.isValid())
        throw std::invalid_argument("a commission payout needs a date");
    // One statement for every row; the connection keeps it prepared from one
    // payout to the next.
    db::Query q(c, u"update Debiteur_Paiement set Paiement_utilisateur = :paye, Date_Paiement_utilisateur = :date"_s
                       + OuPaiement
                       + u" and regler = :regle and (Paiement_utilisateur is null or Paiement_utilisateur <> :deja)"_s);
    q.bind(u"paye"_s, true, Type::Bool).bind(u"date"_s, date, Type::Date);
    q.bind(u"regle"_s, true, Type::Bool).bind(u"deja"_s, true, Type::Bool);
    db::Transaction tr(c);
    for (const Cle& k : paiements) {
        lierCle(q, k);
        q.exec();
        // The where clause matches only a commission still due. If the second of three keys was
        // paid meanwhile, its update touches 0 rows and the throw leaves before the commit, so the
        // first is not committed either. A key listed twice fails the same way.
        if (q.sql().numRowsAffected() != 1)
            throw std::runtime_error("commission no longer due: paid, unsettled or deleted meanwhile");
    }
    tr.commit();
}

// Clears the flag only; the payout date stays as it is. An unknown key changes nothing and raises
// no error. A settled payment then appears among the candidates again.
void decocher(db::Connection& c, const Cle& paiement)
{
    db::Query q(c, u"update Debiteur_Paiement set Paiement_utilisateur = :faux"_s + OuPaiement);
    q.bind(u"faux"_s, false, Type::Bool);
    lierCle(q, paiement);
    q.exec();
}

} // namespace tulm::backoffice::CommissionStore
