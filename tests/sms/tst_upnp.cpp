// The router mapping through miniupnpc against a fake gateway device on
// 127.0.0.1 (never discovery traffic).
#include "net/Upnp.h"

#include "support/FakeRouter.h"

#include <QTcpServer>
#include <QtTest>

using tulm::net::TUPnP_PortMapTable;
using tulm::test::FakeRouter;

// The tests call the static functions of TUPnP_PortMapTable and judge them by the returned bool
// and by what the fake router recorded. A test that needs a gateway builds its own FakeRouter on
// the stack, so no mapping or recorded action carries over into the next test.
class TstUpnp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addThenRemove();
    void removeUnknownMapping();
    void refusedAdd();
    void noRouter_data();
    void noRouter();
    void refusedArguments_data();
    void refusedArguments();
    void remapInBackground();
};

void TstUpnp::addThenRemove()
{
    // The two ports differ (5555 and 5556) so that swapping them on the way to the router would
    // show in the comparison.
    FakeRouter router;
    // A protocol in lower case goes out in upper case.
    QVERIFY(TUPnP_PortMapTable::add(router.descriptionUrl(), true, 5555, 5556, QStringLiteral("192.168.1.20"),
                                    QStringLiteral("tcp"), QStringLiteral("tulm_SMS")));
    const QList<FakeRouter::Mapping> m = router.mappings();
    // A failed QCOMPARE returns from the test, so m[0] is not read from an empty list.
    QCOMPARE(m.size(), 1);
    // The outer parentheses keep the preprocessor from splitting the braced list into macro
    // arguments at its commas.
    QCOMPARE(m[0], (FakeRouter::Mapping{QStringLiteral("5555"), QStringLiteral("TCP"), QStringLiteral("5556"),
                                        QStringLiteral("192.168.1.20"), QStringLiteral("tulm_SMS"),
                                        QStringLiteral("1")}));
    QVERIFY(TUPnP_PortMapTable::remove(router.descriptionUrl(), 5555, QStringLiteral("Tcp")));
    QVERIFY(router.mappings().isEmpty());
}

void TstUpnp::removeUnknownMapping()
{
    FakeRouter router;
    QVERIFY(!TUPnP_PortMapTable::remove(router.descriptionUrl(), 5555, QStringLiteral("TCP")));
    // The recorded action proves that the request went out, so the false result is the router's
    // answer and not an earlier check of the arguments.
    QCOMPARE(router.actions(), QStringList{QStringLiteral("DeletePortMapping")});
}

void TstUpnp::refusedAdd()
{
    FakeRouter router;
    router.refuseAdds(true);
    QVERIFY(!TUPnP_PortMapTable::add(router.descriptionUrl(), true, 5555, 5555, QStringLiteral("192.168.1.20"),
                                     QStringLiteral("TCP"), QStringLiteral("tulm_SMS")));
}

void TstUpnp::noRouter_data()
{
    QTest::addColumn<QString>("router");
    QTest::newRow("no router set") << QString();
    QTest::newRow("not http") << QStringLiteral("file:///etc/passwd");
    // Port 0 lets the system pick a free port. Leaving the inner block destroys the server and
    // closes that port, which gives an address where a connection should be refused. The number is
    // kept outside the block because the row below needs it.
    quint16 closed = 0;
    {
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost, 0));
        closed = s.serverPort();
    }
    QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:%1/rootDesc.xml").arg(closed);
}

void TstUpnp::noRouter()
{
    QFETCH(QString, router);
    QVERIFY(!TUPnP_PortMapTable::add(router, true, 5555, 5555, QStringLiteral("192.168.1.20"), QStringLiteral("TCP"),
                                     QStringLiteral("tulm_SMS")));
    QVERIFY(!TUPnP_PortMapTable::remove(router, 5555, QStringLiteral("TCP")));
}

void TstUpnp::refusedArguments_data()
{
    QTest::addColumn<bool>("active");
    // The port is 32 bits wide so that 70000 reaches add() unchanged; in 16 bits it would wrap to
    // 4464, a valid port, and the row would test nothing.
    QTest::addColumn<quint32>("port");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("proto");
    QTest::addColumn<QString>("desc");
    // Each row spoils one argument and keeps the others valid, so a failure points at a single
    // check.
    QTest::newRow("disabled") << false << 5555u << QStringLiteral("192.168.1.20") << QStringLiteral("TCP")
                              << QStringLiteral("x");
    QTest::newRow("port 0") << true << 0u << QStringLiteral("192.168.1.20") << QStringLiteral("TCP") << QStringLiteral("x");
    QTest::newRow("port too big") << true << 70000u << QStringLiteral("192.168.1.20") << QStringLiteral("TCP")
                                  << QStringLiteral("x");
    QTest::newRow("not an address") << true << 5555u << QStringLiteral("pc-1") << QStringLiteral("TCP")
                                    << QStringLiteral("x");
    QTest::newRow("other protocol") << true << 5555u << QStringLiteral("192.168.1.20") << QStringLiteral("ICMP")
                                    << QStringLiteral("x");
    QTest::newRow("markup in description") << true << 5555u << QStringLiteral("192.168.1.20") << QStringLiteral("TCP")
                                           << QStringLiteral("a</NewPortMappingDescription>");
}

void TstUpnp::refusedArguments()
{
    QFETCH(bool, active);
    QFETCH(quint32, port);
    QFETCH(QString, ip);
    QFETCH(QString, proto);
    QFETCH(QString, desc);
    FakeRouter router;
    QVERIFY(!TUPnP_PortMapTable::add(router.descriptionUrl(), active, port, port, ip, proto, desc));
    // A false result alone could also come from the router; the empty list shows that the call
    // gave up before sending it any action.
    QVERIFY(router.actions().isEmpty());
}

void TstUpnp::remapInBackground()
{
    FakeRouter router;
    QElapsedTimer t;
    t.start();
    TUPnP_PortMapTable::remapInBackground(router.descriptionUrl(), QStringLiteral("10.0.0.7"), 5555,
                                          QStringLiteral("tulm_SMS"));
    // The mapping is made in the background, so the check polls for up to 5 seconds while events
    // are processed.
    QTRY_COMPARE_WITH_TIMEOUT(router.mappings().size(), 1, 5000);
    // The delete goes first, and here there is nothing to delete: its failure must not stop the
    // add.
    QCOMPARE(router.actions(), (QStringList{QStringLiteral("DeletePortMapping"), QStringLiteral("AddPortMapping")}));
    QCOMPARE(router.mappings()[0].client, QStringLiteral("10.0.0.7"));
}

QTEST_GUILESS_MAIN(TstUpnp)
#include "tst_upnp.moc"
