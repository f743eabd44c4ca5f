#pragma once

#include "SmsClient.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tulm::db {
class Connection;
}

// What the SMS gateway reads and writes: where the gateway listens
// (Message_Config) and the SMS history of each kind of record. Values are
// always bound; table and column names are the program's own.
namespace tulm::sms::SmsStore {

struct HistoryTable {
    QString table;
    QStringList keyColumns;
};
// The history table of a kind of record, or nothing for an unknown kind.
std::optional<HistoryTable> historyTable(const QString& kind);

// Appends the history row of a text the gateway sent; false (and nothing
// written) for an unknown kind or keys that do not match it.
bool writeHistory(db::Connection& c, const HandOver& h, const QString& user, const QDateTime& when);

struct GatewayAddress {
    QString ip;
    int port = 0;
};
// The published gateway, or nothing when Message_Config holds no usable row.
std::optional<GatewayAddress> readGateway(db::Connection& c);
// Writes the gateway's address into the one row of Message_Config (inserted
// when the table is empty).
void publishGateway(db::Connection& c, const QString& ip, int port);

} // namespace tulm::sms::SmsStore
