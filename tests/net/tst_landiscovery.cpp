// Finding PostgreSQL servers: the target rules over fixture tables, and the
// sweep, only ever against loopback addresses the test gives it.
#include "net/LanDiscovery.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace tulm::net;
using namespace Qt::StringLiterals;

namespace {

quint32 ip(const char* dotted)
{
    return ipFromText(QString::fromLatin1(dotted));
}

// A listener on a loopback address that answers the first bytes it gets
// with `answer` (nothing: it stays silent).
class FakeServer : public QTcpServer {
public:
    // Listening is left to the caller, who chooses address and port. The server speaks only after
    // the client has sent something, as the protocol under test requires.
    FakeServer(const QByteArray& answer) : m_answer(answer)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains the whole queue, so several connections waiting at once are all served.
            while (QTcpSocket* s = nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    if (!m_answer.isEmpty())
                        s->write(m_answer);
                });
            }
        });
    }

private:
    QByteArray m_answer;
};

// Runs the sweep on a thread of its own while the listeners answer.
QStringList sweepWhileServing(const QList<quint32>& targets, quint16 port)
{
    // Written by the sweep thread and read here only after `join()`, so it needs no lock.
    QStringList hits;
    std::atomic<bool> done{false};
    // The sweep blocks its caller, whereas the listeners live on this thread and answer only while
    // its event loop runs. Calling the sweep directly would leave them all mute.
    std::thread t([&] {
        hits = sweepPostgres(targets, port);
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    // Keeps the listeners answering until the sweep ends. After 10 seconds the pumping stops, but
    // `join()` still waits for the thread, which refers to the local variables here.
    while (!done && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    t.join();
    return hits;
}

} // namespace

// Lets the tables travel through a test data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tulm::net::NetworkTables)

class TestLanDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void subnetHosts_data();
    void subnetHosts();
    void targets_data();
    void targets();
    void kernelTables();
    void candidates();
    void sweepListsOnlyPostgres();
};

void TestLanDiscovery::subnetHosts_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("in");
    QTest::addColumn<QStringList>("out");
    QTest::newRow("/8 cut to its /16") << u"10.1.2.3"_s << u"255.0.0.0"_s << 65534
                                       << QStringList{u"10.1.0.1"_s, u"10.1.255.254"_s}
                                       << QStringList{u"10.1.0.0"_s, u"10.1.255.255"_s, u"10.2.0.1"_s};
    QTest::newRow("/24") << u"192.168.5.7"_s << u"255.255.255.0"_s << 254
                         << QStringList{u"192.168.5.1"_s, u"192.168.5.254"_s}
                         << QStringList{u"192.168.5.0"_s, u"192.168.5.255"_s};
    QTest::newRow("/30") << u"172.31.0.1"_s << u"255.255.255.252"_s << 2
                         << QStringList{u"172.31.0.1"_s, u"172.31.0.2"_s} << QStringList{u"172.31.0.3"_s};
    QTest::newRow("/31 is its network address") << u"192.168.5.7"_s << u"255.255.255.254"_s << 1
                                                << QStringList{u"192.168.5.6"_s} << QStringList{u"192.168.5.7"_s};
    QTest::newRow("/32") << u"10.9.9.9"_s << u"255.255.255.255"_s << 1 << QStringList{u"10.9.9.9"_s}
                         << QStringList();
    QTest::newRow("public") << u"8.8.8.8"_s << u"255.255.255.0"_s << 0 << QStringList() << QStringList();
    QTest::newRow("just outside 172.16/12") << u"172.32.0.1"_s << u"255.255.255.0"_s << 0 << QStringList()
                                            << QStringList();
    QTest::newRow("public /32") << u"8.8.4.4"_s << u"255.255.255.255"_s << 0 << QStringList() << QStringList();
}

void TestLanDiscovery::subnetHosts()
{
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(int, count);
    QFETCH(QStringList, in);
    QFETCH(QStringList, out);
    QSet<quint32> set;
    addSubnetHosts(set, ipFromText(address), ipFromText(mask));
    // The exact count catches surplus addresses that the `in` and `out` samples would miss.
    QCOMPARE(set.size(), count);
    for (const QString& a : in)
        QVERIFY2(set.contains(ipFromText(a)), qPrintable(a));
    for (const QString& a : out)
        QVERIFY2(!set.contains(ipFromText(a)), qPrintable(a));
}

void TestLanDiscovery::targets_data()
{
    QTest::addColumn<NetworkTables>("tables");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("in");
    QTest::addColumn<QStringList>("out");
    const QStringList fixed{u"192.168.1.1"_s, u"192.168.1.254"_s};

    NetworkTables wide;
    wide.interfaces = {{ip("10.1.2.3"), ip("255.0.0.0")}, {ip("127.0.0.1"), ip("255.0.0.0")}};
    QTest::newRow("interface on a /8: its /24 only")
        << wide << 254 + 254 << QStringList{u"10.1.2.1"_s, u"10.1.2.254"_s} + fixed
        << QStringList{u"10.1.3.1"_s, u"10.1.0.1"_s, u"127.0.0.2"_s};

    NetworkTables pub;
    pub.interfaces = {{ip("8.8.8.8"), ip("255.255.255.0")}};
    QTest::newRow("public interface: 192.168.1.0/24 all the same") << pub << 254 << fixed
                                                                  << QStringList{u"8.8.8.1"_s};

    NetworkTables routes;
    // The /32 route contributes its destination. The /16 route is too wide to sweep but
    // contributes its private next hop, 10.0.0.1. The default route, with destination and mask 0,
    // adds nothing because its next hop is public. That makes two on top of the 254.
    routes.routes = {{ip("10.9.9.9"), ip("255.255.255.255"), 0},
                     {ip("10.20.0.0"), ip("255.255.0.0"), ip("10.0.0.1")},
                     {0, 0, ip("8.8.8.8")}};
    QTest::newRow("narrow route, next hop; wide route not swept")
        << routes << 254 + 2 << QStringList{u"10.9.9.9"_s, u"10.0.0.1"_s} + fixed
        << QStringList{u"10.20.0.1"_s, u"8.8.8.8"_s};

    NetworkTables neighbours;
    neighbours.neighbours = {{ip("172.16.4.4"), true}, {ip("172.16.4.5"), false}, {ip("192.168.1.7"), true},
                             {ip("1.1.1.1"), true}};
    QTest::newRow("neighbours: valid private ones, duplicates once")
        << neighbours << 254 + 1 << QStringList{u"172.16.4.4"_s, u"192.168.1.7"_s}
        << QStringList{u"172.16.4.5"_s, u"1.1.1.1"_s, u"172.16.4.1"_s};
}

void TestLanDiscovery::targets()
{
    QFETCH(NetworkTables, tables);
    QFETCH(int, count);
    QFETCH(QStringList, in);
    QFETCH(QStringList, out);
    const QSet<quint32> t = sweepTargets(tables);
    QCOMPARE(t.size(), count);
    for (const QString& a : in)
        QVERIFY2(t.contains(ipFromText(a)), qPrintable(a));
    for (const QString& a : out)
        QVERIFY2(!t.contains(ipFromText(a)), qPrintable(a));
}

void TestLanDiscovery::kernelTables()
{
    const QString arp = u"IP address       HW type     Flags       HW address            Mask     Device\n"
                        "192.168.1.20     0x1         0x2         aa:bb:cc:dd:ee:01     *        eth0\n"
                        "192.168.1.21     0x1         0x0         00:00:00:00:00:00     *        eth0\n"_s;
    const QList<NeighbourRow> n = parseNeighbourTable(arp);
    // The heading is skipped and both rows are kept. The parser only marks the second as not
    // valid; leaving it out is up to `sweepTargets`.
    QCOMPARE(n.size(), 2);
    QCOMPARE(ipToText(n[0].address), u"192.168.1.20"_s);
    QVERIFY(n[0].valid);
    QVERIFY(!n[1].valid);

    const QString route = u"Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                          "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                          "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"_s;
    const QList<RouteRow> r = parseRouteTable(route);
    QCOMPARE(r.size(), 2);
    QCOMPARE(ipToText(r[0].nextHop), u"192.168.1.1"_s);
    QCOMPARE(ipToText(r[1].destination), u"192.168.1.0"_s);
    QCOMPARE(ipToText(r[1].mask), u"255.255.255.0"_s);
}

void TestLanDiscovery::candidates()
{
    NetworkTables t;
    t.interfaces = {{ip("192.168.1.5"), ip("255.255.255.0")}};
    QCOMPARE(serverCandidates({u"192.168.1.9"_s, u"127.0.0.1"_s, u"192.168.1.5"_s, u"192.168.1.10"_s,
                               u"192.168.1.9"_s, u"10.0.0.2"_s},
                              t),
             QStringList({u"10.0.0.2"_s, u"192.168.1.10"_s, u"192.168.1.9"_s}));
}

void TestLanDiscovery::sweepListsOnlyPostgres()
{
    // One port on several loopback addresses: two servers answering the SSL
    // request as PostgreSQL does, a web server, a silent listener and nobody.
    FakeServer refuses("N"), accepts("S"), web("HTTP/1.0 400 Bad Request\r\n\r\n"), silent("");
    // Port 0 lets the system choose. This listener has to come first, because the others reuse its
    // port number on their own addresses.
    QVERIFY(refuses.listen(QHostAddress(u"127.0.0.2"_s), 0));
    const quint16 port = refuses.serverPort();
    QVERIFY(accepts.listen(QHostAddress(u"127.0.0.3"_s), port));
    QVERIFY(web.listen(QHostAddress(u"127.0.0.4"_s), port));
    QVERIFY(silent.listen(QHostAddress(u"127.0.0.5"_s), port));
    QElapsedTimer clock;
    clock.start();
    const QStringList hits = sweepWhileServing(
        {ip("127.0.0.6"), ip("127.0.0.5"), ip("127.0.0.4"), ip("127.0.0.3"), ip("127.0.0.2")}, port);
    // Both one-letter answers, "N" and "S", count as PostgreSQL. The hits follow the order of the
    // targets, which were passed from the highest address down.
    QCOMPARE(hits, QStringList({u"127.0.0.3"_s, u"127.0.0.2"_s}));
    // The silent listener accepts but never answers, so only a time-out can end that attempt, and
    // it must not hold up the whole sweep.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(TestLanDiscovery)
#include "tst_landiscovery.moc"
