/*
 * Searches the private IPv4 networks around a workstation for PostgreSQL servers. The interface,
 * ARP and route tables are turned into a set of host addresses, which is sorted and swept group by
 * group with non-blocking sockets; the addresses that answer an SSL request are then filtered into
 * the list to offer. Addresses stay numbers in host order between these steps and are converted
 * only at the system tables, the socket calls and the text forms. No state is kept between calls,
 * so the same tables give the same targets.
 */
#include "net/LanDiscovery.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>

#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tulm::net {

namespace {

// The widest subnet that is expanded: one call to addSubnetHosts adds at most 65,534 addresses.
constexpr quint32 Slash16 = 0xFFFF0000u;
constexpr quint32 Slash24 = 0xFFFFFF00u;

} // namespace

quint32 ipFromText(const QString& dotted)
{
    QHostAddress a;
    if (!a.setAddress(dotted) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    return a.toIPv4Address();
}

QString ipToText(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

bool isPrivateIP(quint32 address)
{
    const quint32 a = address >> 24, b = (address >> 16) & 0xFF;
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

void addSubnetHosts(QSet<quint32>& set, quint32 address, quint32 mask)
{
    if (mask < Slash16)
        mask = Slash16;
    const quint32 network = address & mask;
    // For a /24, ~mask is 255, so the offsets run from 1 to 254. A /31 or /32 leaves the loop no
    // offset, hence the branch of its own.
    if (mask < 0xFFFFFFFEu) {
        const quint32 hosts = ~mask;
        for (quint32 offset = 1; offset < hosts; ++offset)
            if (isPrivateIP(network + offset))
                set.insert(network + offset);
    } else if (isPrivateIP(network)) {
        set.insert(network);
    }
}

QList<NeighbourRow> parseNeighbourTable(const QString& procNetArp)
{
    // "IP address  HW type  Flags  HW address  Mask  Device"; flags 0x0: incomplete.
    QList<NeighbourRow> rows;
    const QStringList lines = procNetArp.split(u'\n', Qt::SkipEmptyParts);
    // Starts at 1 because the first line holds the column headings.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].simplified().split(u' ');
        if (f.size() < 3)
            continue;
        const quint32 a = ipFromText(f[0]);
        bool ok = false;
        // Base 16 also accepts the "0x" prefix. Bit 0x2 marks a completed entry, so 0x2 and 0x6
        // are both valid, and 0x0 is kept as a row with valid set to false.
        const uint flags = f[2].toUInt(&ok, 16);
        if (a == 0 || !ok)
            continue;
        rows.append({a, (flags & 0x2) != 0});
    }
    return rows;
}

QList<RouteRow> parseRouteTable(const QString& procNetRoute)
{
    // "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", addresses
    // in hexadecimal, in the byte order of the machine (little-endian here).
    QList<RouteRow> rows;
    const QStringList lines = procNetRoute.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].simplified().split(u' ');
        if (f.size() < 8)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const quint32 dest = ntohl(f[1].toUInt(&ok1, 16));
        const quint32 gw = ntohl(f[2].toUInt(&ok2, 16));
        const quint32 mask = ntohl(f[7].toUInt(&ok3, 16));
        if (ok1 && ok2 && ok3)
            rows.append({dest, mask, gw});
    }
    return rows;
}

NetworkTables readNetworkTables()
{
    NetworkTables t;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // An interface may come without an address, and the list mixes address families; the
            // casts to sockaddr_in below hold for AF_INET only.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask)
                continue;
            const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            const auto* m = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
            t.interfaces.append({ntohl(a->sin_addr.s_addr), ntohl(m->sin_addr.s_addr)});
        }
        freeifaddrs(list);
    }
    QFile arp(QStringLiteral("/proc/net/arp"));
    if (arp.open(QIODevice::ReadOnly))
        t.neighbours = parseNeighbourTable(QString::fromLatin1(arp.readAll()));
    QFile route(QStringLiteral("/proc/net/route"));
    if (route.open(QIODevice::ReadOnly))
        t.routes = parseRouteTable(QString::fromLatin1(route.readAll()));
    return t;
}

QSet<quint32> sweepTargets(const NetworkTables& tables)
{
    // The sources overlap, for instance when a neighbour lies in an interface's own /24; the set
    // keeps each address once.
    QSet<quint32> tcp;
    for (const InterfaceRow& r : tables.interfaces)
        if (isPrivateIP(r.address))
            addSubnetHosts(tcp, r.address, Slash24);
    for (const NeighbourRow& r : tables.neighbours)
        if (r.valid && isPrivateIP(r.address))
            tcp.insert(r.address);
    for (const RouteRow& r : tables.routes) {
        if (isPrivateIP(r.destination) && r.mask >= Slash24)
            addSubnetHosts(tcp, r.destination, r.mask);
        if (isPrivateIP(r.nextHop))
            tcp.insert(r.nextHop);
    }
    addSubnetHosts(tcp, ipFromText(QStringLiteral("192.168.1.0")), Slash24);
    return tcp;
}

namespace {

// One connection of a group: connecting, then waiting for the answer to
// the SSL request.
struct Attempt {
    quint32 address;
    int fd;
    enum { Connecting, Answering, Done } state = Connecting;
    bool hit = false;
};

// PostgreSQL's SSLRequest: length 8, code 80877103.
const unsigned char SslRequest[8] = {0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x2f};

// Takes the group through two polling phases, each limited to windowMs, so a group takes up to
// about 800 ms with a window of 400. The sockets stay open; the caller closes them.
void sweepGroup(std::vector<Attempt>& group, quint16 port, int windowMs)
{
    for (Attempt& a : group) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(a.address);
        // A connection in progress is the normal result here. One that opens at once also stays in
        // Connecting, since poll() then reports it writable straight away.
        const int rc = ::connect(a.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (rc != 0 && errno != EINPROGRESS)
            a.state = Attempt::Done;
    }
    // The connections and then the answers, each within its own window.
    for (int phase = 0; phase < 2; ++phase) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Rebuilt on each turn because states change. waits[i] and owners[i] belong together,
            // and the pointers hold because the group is not resized here.
            std::vector<pollfd> waits;
            std::vector<Attempt*> owners;
            for (Attempt& a : group) {
                if (a.state == (phase == 0 ? Attempt::Connecting : Attempt::Answering)) {
                    waits.push_back({a.fd, short(phase == 0 ? POLLOUT : POLLIN), 0});
                    owners.push_back(&a);
                }
            }
            // Measured from the start of the phase, so early wake-ups do not extend the window:
            // after 150 ms of 400, the next poll() waits at most 250.
            const qint64 left = windowMs - clock.elapsed();
            if (waits.empty() || left <= 0)
                break;
            const int n = ::poll(waits.data(), waits.size(), int(left));
            if (n <= 0)
                break;
            for (size_t i = 0; i < waits.size(); ++i) {
                Attempt& a = *owners[i];
                if (!waits[i].revents)
                    continue;
                if (phase == 0) {
                    int error = 0;
                    socklen_t len = sizeof error;
                    // A refused connection can be reported as writable too; SO_ERROR tells the two
                    // apart.
                    const bool connected = (waits[i].revents & POLLOUT) &&
                                           getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
                    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE,
                    // which would end the program by default.
                    a.state = connected && ::send(a.fd, SslRequest, sizeof SslRequest, MSG_NOSIGNAL) == 8
                                  ? Attempt::Answering
                                  : Attempt::Done;
                } else {
                    // Room for two bytes, so that a longer reply shows itself: a banner beginning
                    // "SSH" gives got == 2 and is no hit, although it starts with "S".
                    char answer[2] = {};
                    const ssize_t got = ::recv(a.fd, answer, sizeof answer, 0);
                    // A server answers with one byte and waits for the client.
                    a.hit = got == 1 && (answer[0] == 'S' || answer[0] == 'N');
                    a.state = Attempt::Done;
                }
            }
        }
        for (Attempt& a : group)
            if (phase == 0 && a.state == Attempt::Connecting)
                a.state = Attempt::Done;
    }
}

} // namespace

// The group size bounds the sockets open at once and must be above 0, being the step of the loop.
// A /24 of 254 hosts makes groups of 64, 64, 64 and 62.
QStringList sweepPostgres(const QList<quint32>& targets, quint16 port, int windowMs, int groupSize)
{
    QStringList hits;
    for (qsizetype start = 0; start < targets.size(); start += groupSize) {
        std::vector<Attempt> group;
        for (qsizetype i = start; i < std::min<qsizetype>(targets.size(), start + groupSize); ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // A target whose socket cannot be created is passed over, and the others go on.
            if (fd >= 0)
                group.push_back({targets[i], fd});
        }
        sweepGroup(group, port, windowMs);
        for (const Attempt& a : group) {
            ::close(a.fd);
            if (a.hit)
                hits << ipToText(a.address);
        }
    }
    return hits;
}

QStringList serverCandidates(const QStringList& hits, const NetworkTables& tables)
{
    // All interface addresses are excluded, private or not, so a server on this machine is never
    // offered under any of them.
    QStringList own{QStringLiteral("127.0.0.1")};
    for (const InterfaceRow& r : tables.interfaces)
        own << ipToText(r.address);
    QStringList result;
    for (const QString& hit : hits)
        if (!hit.isEmpty() && !own.contains(hit) && !result.contains(hit))
            result << hit;
    std::sort(result.begin(), result.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return result;
}

QStringList findPostgresServers(const NetworkTables& tables, quint16 port)
{
    // A QSet has no defined order; sorting makes the sweep go through the addresses in the same
    // order each time.
    QList<quint32> targets = sweepTargets(tables).values();
    std::sort(targets.begin(), targets.end());
    return serverCandidates(sweepPostgres(targets, port), tables);
}

} // namespace tulm::net
