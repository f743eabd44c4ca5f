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

qlonglong transferer(db::Connection& c, const QString& depuis, const QString& vers, int n)
{
    if (n <= 0 || depuis == vers)
        return 0;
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

} // namespace tulm::casework::TransfertStore
