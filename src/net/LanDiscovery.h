#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace tulm::net {

// Finding PostgreSQL servers on the office's private IPv4 networks. IPv4
// addresses are 32-bit numbers in host order (the first octet in the high byte).

quint32 ipFromText(const QString& dotted); // 0 for text that is not an address
QString ipToText(quint32 address);
// 10/8, 172.16/12, 192.168/16.
bool isPrivateIP(quint32 address);

// Adds the hosts of the subnet of `address` under `mask` that are private:
// a mask wider than /16 is cut to /16; the network and broadcast addresses
// are never added; a /31 or /32 adds the network address itself.
void addSubnetHosts(QSet<quint32>& set, quint32 address, quint32 mask);

// The workstation's own tables, as read from the system.
struct InterfaceRow {
    quint32 address = 0;
    quint32 mask = 0;
};
struct NeighbourRow {
    quint32 address = 0;
    bool valid = true; // false: an entry the kernel could not complete
};
struct RouteRow {
    quint32 destination = 0;
    quint32 mask = 0;
    quint32 nextHop = 0;
};
struct NetworkTables {
    QList<InterfaceRow> interfaces;
    QList<NeighbourRow> neighbours;
    QList<RouteRow> routes;
};

// The kernel's tables in their /proc text form (fixtures in tests).
QList<NeighbourRow> parseNeighbourTable(const QString& procNetArp);
QList<RouteRow> parseRouteTable(const QString& procNetRoute);
// This workstation's IPv4 interfaces (getifaddrs), neighbours and routes;
// a table that cannot be read is empty.
NetworkTables readNetworkTables();

// The hosts a sweep goes to: the /24 around each private interface address,
// each private neighbour, each private route of /24 or narrower and its
// private next hop, and 192.168.1.0/24 in any case.
QSet<quint32> sweepTargets(const NetworkTables& tables);

// Connects to `port` of every target, in groups of at most `groupSize`
// non-blocking connections with a window of `windowMs` each, and returns the
// addresses (dotted) of those whose peer answers PostgreSQL's SSL request
// with "S" or "N", in the order of the targets.
QStringList sweepPostgres(const QList<quint32>& targets, quint16 port, int windowMs = 400, int groupSize = 64);

// The servers to offer from the hits of a sweep: without the workstation's
// own addresses and 127.0.0.1, each once, sorted as text (case ignored, so
// 192.168.1.10 comes before 192.168.1.9).
QStringList serverCandidates(const QStringList& hits, const NetworkTables& tables);

// The whole search: the PostgreSQL servers on port `port` of the networks in
// `tables`, without the workstation's own addresses and 127.0.0.1, sorted as
// text (case ignored).
QStringList findPostgresServers(const NetworkTables& tables, quint16 port);

} // namespace tulm::net
