#pragma once

#include "db/Connection.h"

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace tulm::core {

// Rank of a database in the login form's list (name compared in upper case):
// 0 "TULM_DUDAREDUDIDO", 1 contains "DUDAREDUDIDO", 2 contains "TULM", 3 other.
int DatabaseRank(const QString& name);

// Order of the database list: by rank, then by name with the case of the
// letters A to Z ignored. Negative, zero or positive.
int CompareDatabases(const QString& a, const QString& b);

// Whether a database of a server is a recovery database the login form
// offers: its name contains "RECOUV" or "DUDAREDUDIDO", and neither "Restor"
// nor "ARCHIVE" (case ignored), so archives and restore copies never show.
bool IsRecoveryDatabase(const QString& name);

// Appends to names the recovery databases of the server server.host, trimmed.
// SQLite: the server 127.0.0.1 is the local data folder (server.dataFolder)
// and its databases are the files there; any other host has none.
// PostgreSQL: the port server.port is probed first (probeTimeoutMs) so that a
// wrong address fails fast, then the server's catalogue is read with
// server.user and server.password, waiting ListingConnectTimeoutSeconds at
// most for the server's answer. True when the listing ran to its end; no
// error is raised or shown.
// PostgreSQL: the connection of a listing waits this long for the server.
inline constexpr int ListingConnectTimeoutSeconds = 5;
bool ListServerDatabases(const db::ConnectionParams& server, QStringList& names, int probeTimeoutMs = 1000);

// The database list of a server and the one to select.
struct DatabaseChoice {
    QStringList items; // visible databases of the server, in CompareDatabases order
    QString selected;  // empty when items is
};

// Builds the list for server from the connection list: its visible
// databases, sorted; selected is the first of preferred (when given), the
// last database logged into, "TULM_DUDAREDUDIDO" and the first item that the
// list holds (case ignored), spelt as in the list.
DatabaseChoice BuildDatabaseList(const QDomDocument& config, const QString& server, const QString& preferred = {});

// Lists servers' databases in background threads and hands each result to
// the thread that owns this object. Only the latest listing counts: starting
// another or cancelAll() drops every result still to come. Results never
// reach a deleted object.
class DatabaseDiscovery : public QObject {
    Q_OBJECT
public:
    // Runs on a background thread: must not touch shared state.
    using Lister = std::function<bool(const QString& host, QStringList& names)>;

    explicit DatabaseDiscovery(Lister lister, QObject* parent = nullptr);

    // ListServerDatabases on the given host with the rest of server.
    static Lister ServerLister(const db::ConnectionParams& server, int probeTimeoutMs = 1000);

    // Starts listing the trimmed host. An empty host starts nothing (and
    // still drops the earlier listings): returns false.
    bool start(const QString& host);
    void cancelAll();
    int generation() const { return m_generation; }

Q_SIGNALS:
    // The names found (possibly none) by the current listing of host.
    void finished(const QString& host, const QStringList& names);

private:
    Lister m_lister;
    int m_generation = 0;
};

} // namespace tulm::core
