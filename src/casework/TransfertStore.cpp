#include "casework/TransfertStore.h"

#include "db/Connection.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace tulm::casework::TransfertStore {

std::optional<int> nombreTransfert(const QString& texte)
{
    const QString t = texte.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t.toInt();
}

qlonglong nombreDebiteurs(db::Connection& c, const QString& agent)
{
    return c.scalar(u"select count(Num_Client) from Debiteur where utilisateur = :u"_s, {{u"u"_s, agent}})
        .toLongLong();
}

namespace {

// One statement: gives the n lowest-numbered files `depuis` has to `vers`.
qlonglong unePasse(db::Connection& c, const QString& depuis, const QString& vers, int n)
{
    // Debtor numbers are unique over all clients: the n lowest files are
    // those up to the n-th lowest number. That number is read once, before
    // the update; a "Num_Debiteur in (...)" list could be joined row by row
    // when the statistics still think the agent has almost no files (right
    // after a transfer to him), which re-sorts his files for each of them.
    QSqlQuery q = c.exec(u"update Debiteur set utilisateur = :vers where utilisateur = :depuis "
                         "and Num_Debiteur <= (select max(Num_Debiteur) from (select Num_Debiteur from Debiteur "
                         "where utilisateur = :depuis2 order by Num_Debiteur limit :n) premiers)"_s,
                         {{u"vers"_s, vers}, {u"depuis"_s, depuis}, {u"depuis2"_s, depuis}, {u"n"_s, n}});
    return q.numRowsAffected();
}

QString accord(qlonglong nombre, const QString& singulier, const QString& pluriel)
{
    return nombre > 1 ? pluriel : singulier;
}

} // namespace

qlonglong transferer(db::Connection& c, const QString& depuis, const QString& vers, int n)
{
    if (n <= 0 || depuis == vers)
        return 0;
    db::Transaction tr(c);
    // A statement that waited for another workstation's transfer of the same
    // files finds them no longer his once that one commits (PostgreSQL keeps
    // the bound it read before waiting), and moves fewer. Each new statement
    // sees the files as they are then: go on with his next ones until n have
    // moved or he has none left. A round that moves nothing follows a
    // transfer committed by another workstation, so the rounds are finite.
    qlonglong deplaces = 0;
    while (deplaces < n) {
        const qlonglong passe = unePasse(c, depuis, vers, n - int(deplaces));
        deplaces += passe;
        if (passe == 0 && nombreDebiteurs(c, depuis) == 0)
            break;
    }
    tr.commit();
    return deplaces;
}

QString compteRendu(const QString& depuis, qlonglong deplaces, int demandes)
{
    if (deplaces >= demandes)
        return u"Transfert TERMINER"_s;
    return u"Transfert incomplet : %1 %2 %3 sur %4 %5 ; « %6 » n'en avait pas davantage (un autre poste a pu en "
           "transférer entre-temps)."_s.arg(deplaces)
        .arg(accord(deplaces, u"débiteur"_s, u"débiteurs"_s), accord(deplaces, u"transféré"_s, u"transférés"_s))
        .arg(demandes)
        .arg(accord(demandes, u"demandé"_s, u"demandés"_s), depuis);
}

} // namespace tulm::casework::TransfertStore
