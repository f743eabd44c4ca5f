#include "net/TcpProbe.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace tulm::net;

namespace {

// Short rhythm so that a change shows within milliseconds.
constexpr ProbeTiming kFast{40, 300, 5, 200};

// A loopback server that accepts and drops every connection, so that the
// probes never fill its queue of pending connections.
class LoopbackServer {
public:
    LoopbackServer() { start(0); }
    quint16 port() const { return m_port; }
    void close() { m_server.close(); }
    bool start(quint16 port)
    {
        if (!m_server.listen(QHostAddress::LocalHost, port))
            return false;
        m_port = m_server.serverPort();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->abort();
                s->deleteLater();
            }
        });
        return true;
    }

private:
    QTcpServer m_server;
    quint16 m_port = 0;
};

// A loopback port that nothing listens on.
quint16 closedPort()
{
    LoopbackServer s;
    const quint16 port = s.port();
    s.close();
    return port;
}

// What a status callback received, and whether it always ran on the thread
// that created the probe.
struct Reports {
    QList<bool> values;
    bool offThread = false;
    TExecuteFunc callback()
    {
        return [this, main = QThread::currentThread()](bool reachable) {
            if (QThread::currentThread() != main)
                offThread = true;
            values << reachable;
        };
    }
};

void waitGone(const QList<QPointer<TProbeThread>>& threads)
{
    for (const auto& t : threads)
        QTRY_VERIFY2_WITH_TIMEOUT(t.isNull(), "a stopped probe did not end and delete itself", 3000);
}

} // namespace

class TestTcpProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void probeTcp_data();
    void probeTcp();
    void firstReportOnlyThenChanges_data();
    void firstReportOnlyThenChanges();
    void downAndUpReportedWithinACycle();
    void resolverAskedAgainWhileEmpty();
    void updateLanWithoutHostLeavesNone_data();
    void updateLanWithoutHostLeavesNone();
    void updateLanProbesTheNewServer();
    void stopDropsQueuedReports();
    void destroyingTheSetDoesNotWait();
};

void TestTcpProbe::probeTcp_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("portKind"); // 0 listening, 1 nothing listening, 2 port 0
    QTest::addColumn<bool>("expected");
    QTest::newRow("listening") << "127.0.0.1" << 0 << true;
    QTest::newRow("host with blanks") << "  127.0.0.1 " << 0 << true;
    QTest::newRow("name looked up") << "localhost" << 0 << true;
    QTest::newRow("nothing listening") << "127.0.0.1" << 1 << false;
    QTest::newRow("empty host") << "  " << 0 << false;
    QTest::newRow("port 0") << "127.0.0.1" << 2 << false;
}

void TestTcpProbe::probeTcp()
{
    QFETCH(QString, host);
    QFETCH(int, portKind);
    QFETCH(bool, expected);
    LoopbackServer server;
    const quint16 port = portKind == 0 ? server.port() : portKind == 1 ? closedPort() : 0;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ProbeTcp(host, port, 1000), expected);
    QVERIFY2(clock.elapsed() < 1500, "the probe outlasted its time-out");
}

void TestTcpProbe::firstReportOnlyThenChanges_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("expected");
    QTest::newRow("reachable") << "127.0.0.1" << true << true;
    QTest::newRow("refused") << "127.0.0.1" << false << false;
    QTest::newRow("empty host, no resolver") << "" << true << false;
}

void TestTcpProbe::firstReportOnlyThenChanges()
{
    QFETCH(QString, host);
    QFETCH(bool, listening);
    QFETCH(bool, expected);
    LoopbackServer server;
    const quint16 port = listening ? server.port() : closedPort();
    Reports reports;
    QPointer<TProbeThread> probe = TProbeThread::Create(host, port, reports.callback(), {}, kFast);
    QTRY_COMPARE(reports.values, QList<bool>{expected});
    // Many cycles with the same result: nothing more is reported.
    QTest::qWait(10 * kFast.intervalMs);
    QCOMPARE(reports.values, QList<bool>{expected});
    QVERIFY(!reports.offThread);
    probe->Stop();
    waitGone({probe});
}

void TestTcpProbe::downAndUpReportedWithinACycle()
{
    // Slower rhythm than the others, so that "within a cycle" is measurable.
    const ProbeTiming timing{300, 300, 10, 30000};
    const int cycle = timing.intervalMs + timing.probeTimeoutMs + 300;
    LoopbackServer server;
    const quint16 port = server.port();
    Reports reports;
    QPointer<TProbeThread> probe = TProbeThread::Create(QStringLiteral("127.0.0.1"), port, reports.callback(), {}, timing);
    QTRY_COMPARE(reports.values, QList<bool>{true});

    server.close();
    QTRY_COMPARE_WITH_TIMEOUT(reports.values, (QList<bool>{true, false}), cycle);
    QVERIFY(server.start(port));
    QTRY_COMPARE_WITH_TIMEOUT(reports.values, (QList<bool>{true, false, true}), cycle);
    probe->Stop();
    waitGone({probe});
}

void TestTcpProbe::resolverAskedAgainWhileEmpty()
{
    // The resolver has no host at first, then gives the server's address: the
    // probe reports unreachable, asks again after resolveEveryMs and then
    // reports reachable. The resolver runs on the creating thread.
    LoopbackServer server;
    int calls = 0;
    bool offThread = false;
    const QThread* main = QThread::currentThread();
    Reports reports;
    QElapsedTimer clock;
    clock.start();
    qint64 secondCallAt = 0;
    QPointer<TProbeThread> probe = TProbeThread::Create(
        QString(), server.port(), reports.callback(),
        [&]() -> QString {
            offThread |= QThread::currentThread() != main;
            if (++calls == 1)
                return QStringLiteral("  ");
            secondCallAt = clock.elapsed();
            return QStringLiteral(" 127.0.0.1 ");
        },
        kFast);
    QTRY_COMPARE(reports.values, (QList<bool>{false, true}));
    QCOMPARE(calls, 2);
    QVERIFY2(secondCallAt >= kFast.resolveEveryMs, "the resolver was asked again before its delay");
    QVERIFY(!offThread);
    QVERIFY(!reports.offThread);
    // A host once found is kept: the resolver is not asked any more.
    QTest::qWait(2 * kFast.resolveEveryMs);
    QCOMPARE(calls, 2);
    probe->Stop();
    waitGone({probe});
}

void TestTcpProbe::updateLanWithoutHostLeavesNone_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("zeroPort");
    QTest::newRow("empty host") << "" << false;
    QTest::newRow("blank host") << "   " << false;
    QTest::newRow("port 0") << "127.0.0.1" << true;
}

void TestTcpProbe::updateLanWithoutHostLeavesNone()
{
    QFETCH(QString, host);
    QFETCH(bool, zeroPort);
    LoopbackServer server;
    Reports lan;
    auto set = std::make_unique<TConnectionMotileThreading>(QStringLiteral("127.0.0.1"), QString(), server.port(),
                                                            TExecuteFunc{}, lan.callback(), TExecuteFunc{},
                                                            [] { return QString(); }, kFast);
    QTRY_COMPARE(lan.values, QList<bool>{true});
    QPointer<TProbeThread> old = set->lan();
    QVERIFY(old);

    set->UpdateLan(host, zeroPort ? 0 : server.port());
    QVERIFY(!set->lan());
    waitGone({old});
    // Taking the server away now changes nothing: no LAN probe watches it.
    server.close();
    QTest::qWait(5 * kFast.intervalMs);
    QCOMPARE(lan.values, QList<bool>{true});

    const QList<QPointer<TProbeThread>> rest{set->pc(), set->net()};
    set.reset();
    waitGone(rest);
}

void TestTcpProbe::updateLanProbesTheNewServer()
{
    LoopbackServer first;
    const quint16 refused = closedPort();
    Reports pc, lan, net;
    int resolverCalls = 0;
    auto set = std::make_unique<TConnectionMotileThreading>(
        QStringLiteral("127.0.0.1"), QString(), first.port(), pc.callback(), lan.callback(), net.callback(),
        [&] {
            ++resolverCalls;
            return QString();
        },
        kFast);
    QTRY_COMPARE(lan.values, QList<bool>{true});
    QTRY_COMPARE(pc.values, QList<bool>{true});
    // No wide-area host and none resolved: unreachable once, then nothing.
    QTRY_COMPARE(net.values, QList<bool>{false});
    QVERIFY(resolverCalls >= 1);

    // A fresh probe of the new address reports its first result.
    QPointer<TProbeThread> old = set->lan();
    set->UpdateLan(QStringLiteral("127.0.0.1"), refused);
    QVERIFY(set->lan() && set->lan() != old);
    QTRY_COMPARE(lan.values, (QList<bool>{true, false}));
    waitGone({old});

    // Back to the listening server: reported reachable by a fresh probe.
    set->UpdateLan(QStringLiteral(" 127.0.0.1 "), first.port());
    QTRY_COMPARE(lan.values, (QList<bool>{true, false, true}));
    QTest::qWait(5 * kFast.intervalMs);
    QCOMPARE(net.values, QList<bool>{false});
    QCOMPARE(pc.values, QList<bool>{true});

    const QList<QPointer<TProbeThread>> all{set->pc(), set->lan(), set->net()};
    set.reset();
    waitGone(all);
}

void TestTcpProbe::stopDropsQueuedReports()
{
    LoopbackServer server;
    Reports stopped, running;
    QPointer<TProbeThread> a =
        TProbeThread::Create(QStringLiteral("127.0.0.1"), server.port(), stopped.callback(), {}, kFast);
    QPointer<TProbeThread> b =
        TProbeThread::Create(QStringLiteral("127.0.0.1"), server.port(), running.callback(), {}, kFast);
    // Without running the event loop, let both probes post their first
    // report; then stop one before the reports are delivered.
    QTest::qSleep(200);
    a->Stop();
    QTRY_COMPARE(running.values, QList<bool>{true});
    waitGone({a});
    QVERIFY2(stopped.values.isEmpty(), "a report reached the caller after the probe was stopped");
    b->Stop();
    waitGone({b});
}

void TestTcpProbe::destroyingTheSetDoesNotWait()
{
    // Long pause steps: a thread asked to stop needs up to 200 ms to notice.
    const ProbeTiming slow{1000, 300, 200, 30000};
    LoopbackServer server;
    Reports pc, lan, net;
    auto set = std::make_unique<TConnectionMotileThreading>(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                                                            server.port(), pc.callback(), lan.callback(),
                                                            net.callback(), TUpdateHostFunc{}, slow);
    QTest::qSleep(100); // the first probes are done and their reports queued
    const QList<QPointer<TProbeThread>> all{set->pc(), set->lan(), set->net()};
    set.reset();
    bool someRunning = false;
    for (const auto& t : all)
        someRunning |= t && t->isRunning();
    QVERIFY2(someRunning, "destroying the set waited for its threads");
    waitGone(all);
    QVERIFY(pc.values.isEmpty() && lan.values.isEmpty() && net.values.isEmpty());
}

QTEST_GUILESS_MAIN(TestTcpProbe)
#include "tst_tcpprobe.moc"
