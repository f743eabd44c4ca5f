#include "core/DatabaseListing.h"

#include "core/ConnectionList.h"
#include "net/TcpProbe.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <memory>

namespace tulm::core {

namespace {
const QString kDefaultDatabase = QStringLiteral("TULM_DUDAREDUDIDO");
} // namespace

int DatabaseRank(const QString& name)
{
    const QString upper = name.toUpper();
    if (upper == kDefaultDatabase)
        return 0;
    if (upper.contains(u"DUDAREDUDIDO"))
        return 1;
    if (upper.contains(u"TULM"))
        return 2;
    return 3;
}

int CompareDatabases(const QString& a, const QString& b)
{
    const int ra = DatabaseRank(a);
    const int rb = DatabaseRank(b);
    if (ra != rb)
        return ra - rb;
    // Only a-z fold (onto A-Z): accented letters keep their own order.
    const auto fold = [](QChar c) -> int {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') ? u - (u'a' - u'A') : u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (const int d = fold(a.at(i)) - fold(b.at(i)))
            return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool IsRecoveryDatabase(const QString& name)
{
    return (name.contains(u"RECOUV", Qt::CaseInsensitive) || name.contains(u"DUDAREDUDIDO", Qt::CaseInsensitive)) &&
           !name.contains(u"Restor", Qt::CaseInsensitive) && !name.contains(u"ARCHIVE", Qt::CaseInsensitive);
}

bool ListServerDatabases(const db::ConnectionParams& server, QStringList& names, int probeTimeoutMs)
{
    db::ConnectionParams params = server;
    params.host = server.host.trimmed();
    // A server that takes the connection but does not answer is given up
    // after a few seconds: the login form waits for this listing.
    params.connectTimeoutSeconds = ListingConnectTimeoutSeconds;
    if (params.engine == db::Engine::Sqlite) {
        // The only server of the embedded engine is this machine's data folder.
        if (params.host != u"127.0.0.1" || !QFileInfo(params.dataFolder).isDir())
            return false;
    } else if (params.port <= 0 || params.port > 65535 ||
               !net::ProbeTcp(params.host, quint16(params.port), probeTimeoutMs)) {
        return false;
    }
    QStringList all;
    try {
        all = db::Connection::listDatabases(params);
    } catch (const std::exception&) {
        // Login refused or catalogue unreadable: the names already known stay
        // in the list; connecting to one reports the error to the user.
        return false;
    }
    for (const QString& n : all) {
        const QString name = n.trimmed();
        if (!name.isEmpty() && IsRecoveryDatabase(name))
            names << name;
    }
    return true;
}

DatabaseChoice BuildDatabaseList(const QDomDocument& config, const QString& server, const QString& preferred)
{
    DatabaseChoice choice;
    choice.items = VisibleDatabases(FindServerNode(config, server));
    std::stable_sort(choice.items.begin(), choice.items.end(),
                     [](const QString& a, const QString& b) { return CompareDatabases(a, b) < 0; });
    if (choice.items.isEmpty())
        return choice;
    QStringList wanted;
    if (!preferred.trimmed().isEmpty())
        wanted << preferred.trimmed();
    wanted << LastDatabase(config) << kDefaultDatabase;
    for (const QString& w : wanted) {
        const auto it = std::find_if(choice.items.cbegin(), choice.items.cend(),
                                     [&](const QString& item) { return item.compare(w, Qt::CaseInsensitive) == 0; });
        if (!w.isEmpty() && it != choice.items.cend()) {
            choice.selected = *it;
            return choice;
        }
    }
    choice.selected = choice.items.constFirst();
    return choice;
}

// --- DatabaseDiscovery ---------------------------------------------------------

DatabaseDiscovery::DatabaseDiscovery(Lister lister, QObject* parent) : QObject(parent), m_lister(std::move(lister))
{
}

DatabaseDiscovery::Lister DatabaseDiscovery::ServerLister(const db::ConnectionParams& server, int probeTimeoutMs)
{
    return [server, probeTimeoutMs](const QString& host, QStringList& names) {
        db::ConnectionParams params = server;
        params.host = host;
        return ListServerDatabases(params, names, probeTimeoutMs);
    };
}

bool DatabaseDiscovery::start(const QString& host)
{
    const int generation = ++m_generation;
    const QString server = host.trimmed();
    if (server.isEmpty())
        return false;
    // The worker owns its copy of the host and the lister; the names go to
    // this thread only once the worker has ended.
    auto names = std::make_shared<QStringList>();
    QThread* worker = QThread::create([lister = m_lister, server, names] {
        try {
            lister(server, *names);
        } catch (const std::exception& e) {
            qWarning("Listing the databases of %s failed: %s", qPrintable(server), e.what());
        }
    });
    // Queued to this object's thread; dropped with the connection if this
    // object is deleted first. The thread object deletes itself either way.
    connect(worker, &QThread::finished, this, [this, generation, server, names] {
        if (generation == m_generation)
            Q_EMIT finished(server, *names);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

void DatabaseDiscovery::cancelAll()
{
    ++m_generation;
}

} // namespace tulm::core
