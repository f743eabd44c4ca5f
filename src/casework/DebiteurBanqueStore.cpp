/*
 * Answers two yes-or-no questions by counting rows, and deletes a bank debtor's cheques. Cheques
 * are found by client and bank debtor number together, whereas the account check looks across the
 * whole table.
 */
#include "casework/DebiteurBanqueStore.h"

#include "db/Connection.h"

using namespace Qt::StringLiterals;

namespace tulm::casework::DebiteurBanqueStore {

namespace {

QVariantMap cle(const QVariant& numClient, const QVariant& numDebiteurBanque)
{
    return {{u"c"_s, numClient}, {u"n"_s, numDebiteurBanque}};
}

} // namespace

bool chequeRegle(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteurBanque)
{
    db::Query q(c, u"select count(*) from Debiteur_Banque_Echeance where Num_Client = :c "
                   "and Num_Debiteur_Banque = :n and regler = :r"_s);
    q.bind(u"c"_s, numClient).bind(u"n"_s, numDebiteurBanque).bind(u"r"_s, true);
    q.exec();
    const bool regle = q.next() && q.value(0).toLongLong() > 0;
    q.sql().finish();
    return regle;
}

// Opens no transaction and does not look at regler: settled cheques are deleted too, so a caller
// that must keep them asks chequeRegle first.
void supprimerCheques(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteurBanque)
{
    c.exec(u"delete from Debiteur_Banque_Echeance where Num_Client = :c and Num_Debiteur_Banque = :n"_s,
           cle(numClient, numDebiteurBanque));
}

// No row is left out, so a debtor already saved with this account counts as well. A null account
// equals nothing in SQL and gives false.
bool compteExiste(db::Connection& c, const QVariant& compteBancaire)
{
    return c.scalar(u"select count(*) from Debiteur_Banque where compte_Bancaire = :c"_s, {{u"c"_s, compteBancaire}})
               .toLongLong()
        > 0;
}

} // namespace tulm::casework::DebiteurBanqueStore
