/*
 * Keeps the gateway's address and the history of sent texts in the database. A record kind picks
 * its history table and key columns, and writeHistory() builds one INSERT from them, with the
 * values bound by name. The address is read back with checks, so a caller gets either a usable
 * address or nothing.
 */
#include "SmsStore.h"

#include "db/Connection.h"
#include "db/Schema.h"

namespace tulm::sms::SmsStore {

// The order of the key columns is part of the contract: a "Debiteur" hand-over must carry the
// client number first, then the debtor number.
std::optional<HistoryTable> historyTable(const QString& kind)
{
    if (kind == u"Debiteur")
        return HistoryTable{QStringLiteral("Debiteur_SMS"), {QStringLiteral("Num_Client"), QStringLiteral("Num_Debiteur")}};
    if (kind == u"Client")
        return HistoryTable{QStringLiteral("Client_SMS"), {QStringLiteral("Num_Client")}};
    if (kind == u"Avocat")
        return HistoryTable{QStringLiteral("Avocat_SMS"), {QStringLiteral("Num_Avocat")}};
    if (kind == u"Reclamation")
        return HistoryTable{QStringLiteral("Reclamation_SMS"), {QStringLiteral("Num")}};
    return std::nullopt;
}

bool writeHistory(db::Connection& c, const HandOver& h, const QString& user, const QDateTime& when)
{
    const auto t = historyTable(h.kind);
    // A count that differs would leave a placeholder without a value or a value without a column.
    if (!t || t->keyColumns.size() != h.keys.size())
        return false;
    QStringList params;
    // For "Debiteur" this gives :k0 and :k1, hence "(Num_Client, Num_Debiteur, date_Envoi, ...)
    // VALUES (:k0, :k1, :date_Envoi, ...)".
    for (int i = 0; i < t->keyColumns.size(); ++i)
        params << u":k"_qs + QString::number(i);
    db::Query q(c, u"INSERT INTO "_qs + t->table + u" ("_qs + t->keyColumns.join(u", ") +
                       u", date_Envoi, utilisateur, Message1) VALUES ("_qs + params.join(u", ") +
                       u", :date_Envoi, :utilisateur, :Message1)"_qs);
    for (int i = 0; i < h.keys.size(); ++i)
        q.bind(params[i], h.keys[i]);
    q.bind(u":date_Envoi"_qs, when, db::Type::DateTime);
    q.bind(u":utilisateur"_qs, user.left(50));
    q.bind(u":Message1"_qs, h.text);
    q.exec();
    return true;
}

std::optional<GatewayAddress> readGateway(db::Connection& c)
{
    db::Query q(c, u"SELECT Ip1_Server, Port_Server FROM Message_Config"_qs);
    q.exec();
    if (!q.next())
        return std::nullopt;
    GatewayAddress a{q.value(0).toString().trimmed(), q.value(1).toInt()};
    // A blank address, or a port such as 0 or 70000, counts as no gateway at all.
    if (a.ip.isEmpty() || a.port <= 0 || a.port > 65535)
        return std::nullopt;
    return a;
}

void publishGateway(db::Connection& c, const QString& ip, int port)
{
    // The count and the write it decides on share one transaction.
    db::Transaction t(c);
    const int rows = c.scalar(u"SELECT COUNT(*) FROM Message_Config"_qs).toInt();
    // The UPDATE has no WHERE clause: it relies on the table holding a single row.
    db::Query q(c, rows == 0 ? u"INSERT INTO Message_Config (Ip1_Server, Port_Server) VALUES (:ip, :port)"_qs
                             : u"UPDATE Message_Config SET Ip1_Server = :ip, Port_Server = :port"_qs);
    // 15 characters hold the longest dotted IPv4 address, four groups of three digits and three
    // dots.
    q.bind(u":ip"_qs, ip.left(15));
    q.bind(u":port"_qs, port);
    q.exec();
    t.commit();
}

} // namespace tulm::sms::SmsStore
