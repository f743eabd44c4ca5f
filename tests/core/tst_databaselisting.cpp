// TULM_DATABASE_TEST: the listing runs against the engine of the test run
// (files of a data folder on SQLite, the private cluster on PostgreSQL).
#include "core/ConnectionList.h"
#include "core/DatabaseListing.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>

using namespace tulm;
using namespace tulm::core;

namespace {

// The test run's server: the data folder on SQLite, the cluster on PostgreSQL.
class Databases {
public:
    // The initialisers depend on each other from left to right: params is built from the path of
    // dir, extra from params, and tag is read from extra.
    Databases() : params(test::TestDatabase::serverParams(dir.path())), extra(params), tag(extra.tag()) {}

    // Tests write plain base names such as CABINET_RECOUV. Creation, expected values and filtering
    // all go through the same extra object, so the three agree on the names really used on the
    // server.
    QString name(const QString& base) const { return extra.name(base); }
    QStringList names(const QStringList& bases) const { return extra.names(bases); }
    void create(const QStringList& bases) { extra.create(bases); }
    QStringList ours(const QStringList& names) const { return extra.ours(names); }

    // Keep this declaration order. C++ initialises members in the order they are declared, so the
    // folder must come before params, and params before extra and tag. Destruction runs backwards,
    // which means extra is gone before the temporary folder is deleted.
    QTemporaryDir dir;
    db::ConnectionParams params;
    test::ExtraDatabases extra;
    QString tag;
};

// Listening without a port number lets the system pick a free one. The number is read while the
// socket is open, then the local server object is destroyed and stops listening, so a connection
// to that port is refused.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

} // namespace

// Qt Test finds the private slots by name: initTestCase() runs first, and a slot ending in _data
// fills the table whose rows are fed one at a time to the slot of the same name without the
// suffix.
class TestDatabaseListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rank_data();
    void rank();
    void order_data();
    void order();
    void choice_data();
    void choice();
    void listingKeepsRecoveryDatabasesInRankOrder();
    void listingFails_data();
    void listingFails();
    void silentServerIsGivenUpAfterFiveSeconds();
    void onlyTheLatestDiscoveryCounts_data();
    void onlyTheLatestDiscoveryCounts();
    void discoveryListsTheServer();
};

void TestDatabaseListing::initTestCase()
{
    // A failure here stops the whole run before any other slot. Without the check, a missing port
    // would surface later as listings that fail for no clear reason.
    if (test::TestDatabase::engine() == db::Engine::Postgres && qEnvironmentVariableIsEmpty("TULM_PG_PORT"))
        QFAIL("TULM_PG_PORT is not set: start the test cluster with scripts/pg-test");
}

void TestDatabaseListing::rank_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rank");
    QTest::newRow("the default database") << "TULM_DUDAREDUDIDO" << 0;
    QTest::newRow("the default, other case") << "tulm_Dudaredudido" << 0;
    // This name contains both DUDAREDUDIDO and TULM and must get 1, not 2, so the more specific
    // word has to be tested first. Only the whole name, in whatever case, gets 0.
    QTest::newRow("default with a suffix") << "TULM_DUDAREDUDIDO_2019" << 1;
    QTest::newRow("contains DUDAREDUDIDO") << "cabinet_dudaredudido" << 1;
    QTest::newRow("contains TULM") << "TULM_GESTION" << 2;
    QTest::newRow("TULM inside") << "xtulmx_RECOUV" << 2;
    QTest::newRow("other") << "CABINET_RECOUV" << 3;
    QTest::newRow("empty") << "" << 3;
}

void TestDatabaseListing::rank()
{
    QFETCH(QString, name);
    QFETCH(int, rank);
    QCOMPARE(DatabaseRank(name), rank);
}

void TestDatabaseListing::order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    // The ranks are 1 and 2, so the first name wins although Z comes after A. The alphabet only
    // decides between names of equal rank.
    QTest::newRow("rank before name") << "ZZ_DUDAREDUDIDO" << "AA_TULM" << -1;
    QTest::newRow("the default first") << "TULM_DUDAREDUDIDO" << "A_DUDAREDUDIDO" << -1;
    // Compared by raw character codes, the small a (97) would come after the capital A (65) and
    // give 1. With case folded, the third letters decide: C before D gives -1.
    QTest::newRow("same rank: case ignored") << "abc_recouv" << "ABD_RECOUV" << -1;
    QTest::newRow("same name in two cases") << "Cabinet_Recouv" << "CABINET_RECOUV" << 0;
    // The underscore (95) lies between the capitals and the small letters. Folded to capitals, it
    // meets A (65) and sorts after it, giving 1; folded to small letters, it would meet a (97) and
    // give -1.
    QTest::newRow("letters fold to capitals") << "RECOUV_B" << "RECOUVa" << 1;
    QTest::newRow("shorter first") << "A_RECOUV" << "A_RECOUV2" << -1;
    // The accented letters keep their own codes, 233 and 201, so the small one sorts last. Full
    // Unicode case folding would make the two names equal and give 0.
    QTest::newRow("only A to Z fold") << QStringLiteral("RECOUV_é") << QStringLiteral("RECOUV_É") << 1;
}

void TestDatabaseListing::order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // The comparison may return any positive or negative number, so only its sign is checked. Each
    // pair is also compared swapped, because a sort needs the two answers to be opposite.
    const auto sgn = [](int v) { return (v > 0) - (v < 0); };
    QCOMPARE(sgn(CompareDatabases(a, b)), sign);
    QCOMPARE(sgn(CompareDatabases(b, a)), -sign);
}

void TestDatabaseListing::choice_data()
{
    QTest::addColumn<QString>("databases"); // DATABASE elements of server 10.0.0.5
    QTest::addColumn<QString>("lastDb");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");

    const QString three = QStringLiteral("<DATABASE>CABINET_RECOUV</DATABASE><DATABASE>X_DUDAREDUDIDO_2019</DATABASE>"
                                         "<DATABASE>TULM_DUDAREDUDIDO</DATABASE>");
    const QStringList ranked{"TULM_DUDAREDUDIDO", "X_DUDAREDUDIDO_2019", "CABINET_RECOUV"};

    // The server carries stray spaces and the last database is in another case. Both must still
    // match, and the selected name comes back in the spelling of the list, not of the request.
    QTest::newRow("ranked, last database selected")
        << three << "x_dudaredudido_2019" << " 10.0.0.5 " << "" << ranked << "X_DUDAREDUDIDO_2019";
    QTest::newRow("preferred first") << three << "X_DUDAREDUDIDO_2019" << "10.0.0.5" << " cabinet_recouv " << ranked
                                     << "CABINET_RECOUV";
    // The selection falls through in steps: the preferred name, then the last database, then the
    // default database, then the first item. This row and the two after it each take one step
    // further down.
    QTest::newRow("preferred unknown: last database")
        << three << "CABINET_RECOUV" << "10.0.0.5" << "NOPE" << ranked << "CABINET_RECOUV";
    QTest::newRow("last database unknown: the default")
        << QStringLiteral("<DATABASE>CABINET_RECOUV</DATABASE><DATABASE>tulm_dudaredudido</DATABASE>") << "GONE"
        << "10.0.0.5" << "" << QStringList{"tulm_dudaredudido", "CABINET_RECOUV"} << "tulm_dudaredudido";
    QTest::newRow("neither: the first item")
        << QStringLiteral("<DATABASE>b_RECOUV</DATABASE><DATABASE>A_RECOUV</DATABASE>") << "GONE" << "10.0.0.5" << ""
        << QStringList{"A_RECOUV", "b_RECOUV"} << "A_RECOUV";
    // A_RECOUV is trimmed and a_recouv then counts as a repeat, so the first spelling stays.
    // B_RECOUV is both the last and the preferred database, yet being hidden it can be neither
    // listed nor selected.
    QTest::newRow("hidden, empty and repeated names left out")
        << QStringLiteral(R"(<DATABASE> A_RECOUV </DATABASE><DATABASE>a_recouv</DATABASE>)"
                          R"(<DATABASE hidden="1">B_RECOUV</DATABASE><DATABASE>  </DATABASE>)")
        << "B_RECOUV" << "10.0.0.5" << "B_RECOUV" << QStringList{"A_RECOUV"} << "A_RECOUV";
    QTest::newRow("unknown server: nothing") << three << "TULM_DUDAREDUDIDO" << "10.0.0.6" << "" << QStringList()
                                             << "";
    QTest::newRow("no server: nothing") << three << "TULM_DUDAREDUDIDO" << "" << "" << QStringList() << "";
}

void TestDatabaseListing::choice()
{
    QFETCH(QString, databases);
    QFETCH(QString, lastDb);
    QFETCH(QString, server);
    QFETCH(QString, preferred);
    QFETCH(QStringList, items);
    QFETCH(QString, selected);
    QDomDocument doc;
    // Passing both values to a single arg() call replaces them in one pass, so a percent sign
    // inside an inserted value would not be taken for a placeholder.
    QVERIFY(doc.setContent(QStringLiteral(R"(<TULM><LASTIP IP="10.0.0.5"/><LASTDB DATABASE="%1"/><LASTUSER USER=""/>)"
                                          R"(<SERVERS><SERVER IP="10.0.0.5">%2</SERVER></SERVERS></TULM>)")
                               .arg(lastDb, databases)));
    const DatabaseChoice c = BuildDatabaseList(doc, server, preferred);
    QCOMPARE(c.items, items);
    QCOMPARE(c.selected, selected);
}

void TestDatabaseListing::listingKeepsRecoveryDatabasesInRankOrder()
{
    Databases dbs;
    // Three of the seven must survive. TULM_GESTION carries neither RECOUV nor DUDAREDUDIDO, and
    // the last three names contain a wanted word but are dropped for their archive or restore
    // endings, whatever the case.
    dbs.create({"CABINET_RECOUV", "TULM_GESTION", "TULM_DUDAREDUDIDO", "X_DUDAREDUDIDO_2019",
                "TULM_DUDAREDUDIDO_ARCHIVE", "CABINET_RECOUV_Restore", "tulm_dudaredudido_restor"});

    QStringList names{QStringLiteral("already there")};
    QVERIFY(ListServerDatabases(dbs.params, names));
    QCOMPARE(names.takeFirst(), QStringLiteral("already there")); // appended to, not replaced
    // The listing itself is held to no order here, hence both sides are sorted before comparing.
    // Rank order is checked further down, on the output of BuildDatabaseList().
    QStringList found = dbs.ours(names);
    found.sort();
    QStringList expected = dbs.names({"TULM_DUDAREDUDIDO", "X_DUDAREDUDIDO_2019", "CABINET_RECOUV"});
    expected.sort();
    QCOMPARE(found, expected);

    // Into the connection list and back out in the list's order.
    QTemporaryDir home;
    const ConnectionList list(home.path());
    const QString server = dbs.params.host;
    list.MergeServerDatabases(server, dbs.ours(names));
    QCOMPARE(dbs.ours(BuildDatabaseList(list.LoadConfig(), server).items),
             dbs.names({"TULM_DUDAREDUDIDO", "X_DUDAREDUDIDO_2019", "CABINET_RECOUV"}));

    // A hidden database stays hidden when the server is listed again.
    QVERIFY(list.HideDatabase(server, dbs.name("CABINET_RECOUV")));
    // A fresh list is needed because ListServerDatabases() appends to what it is given. The server
    // still reports the hidden database, so it is the merge that must preserve the hidden mark.
    QStringList again;
    QVERIFY(ListServerDatabases(dbs.params, again));
    list.MergeServerDatabases(server, dbs.ours(again));
    QCOMPARE(dbs.ours(BuildDatabaseList(list.LoadConfig(), server).items),
             dbs.names({"TULM_DUDAREDUDIDO", "X_DUDAREDUDIDO_2019"}));
}

void TestDatabaseListing::listingFails_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // -1: a loopback port nothing listens on
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("folder");
    const int sqlite = int(db::Engine::Sqlite);
    const int postgres = int(db::Engine::Postgres);
    // Each row breaks one thing and leaves the other settings plausible, so the failure can be put
    // down to that one setting.
    QTest::newRow("postgresql, nothing on the port") << postgres << "127.0.0.1" << -1 << "postgres" << false;
    QTest::newRow("postgresql, no host") << postgres << "  " << 5432 << "postgres" << false;
    QTest::newRow("postgresql, port 0") << postgres << "127.0.0.1" << 0 << "postgres" << false;
    // The folder exists and holds a database, which leaves the host as the only ground for
    // refusing. The next row is the reverse: a local host with a missing folder.
    QTest::newRow("sqlite, a host other than this machine") << sqlite << "10.0.0.1" << 0 << "" << true;
    QTest::newRow("sqlite, no data folder") << sqlite << "127.0.0.1" << 0 << "" << false;
    // A refused login needs a live server to refuse it, so the row exists only when the run uses
    // the cluster.
    if (test::TestDatabase::engine() == db::Engine::Postgres) {
        QTest::newRow("postgresql, login refused")
            << postgres << qEnvironmentVariable("TULM_PG_HOST", QStringLiteral("127.0.0.1"))
            << qEnvironmentVariableIntValue("TULM_PG_PORT") << "no_such_login" << false;
    }
}

void TestDatabaseListing::listingFails()
{
    QFETCH(int, engine);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    db::ConnectionParams p;
    p.engine = db::Engine(engine);
    p.host = host;
    p.port = port < 0 ? closedPort() : port;
    p.user = user;
    p.dataFolder = folder ? dir.path() : dir.filePath(QStringLiteral("missing"));
    // The folder gets a database that a listing would normally keep, so an empty result cannot be
    // explained by an empty folder. The name is set on a copy, leaving p without a database for
    // the listing.
    if (folder)
        db::Connection::createDatabase([&] {
            db::ConnectionParams c = p;
            c.database = QStringLiteral("TULM_DUDAREDUDIDO");
            return c;
        }());
    QStringList names;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!ListServerDatabases(p, names, 500));
    QVERIFY(names.isEmpty());
    QVERIFY2(clock.elapsed() < 5000, "a failing listing took too long");
}

void TestDatabaseListing::silentServerIsGivenUpAfterFiveSeconds()
{
    if (test::TestDatabase::engine() != db::Engine::Postgres)
        QSKIP("the embedded engine has no server to wait for");
    // A loopback port that takes connections and never answers: the probe
    // passes, the login waits for the server's reply.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    db::ConnectionParams p;
    p.engine = db::Engine::Postgres;
    p.host = QStringLiteral("127.0.0.1");
    p.port = silent.serverPort();
    p.user = QStringLiteral("postgres");
    QStringList names;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!ListServerDatabases(p, names, 500));
    QVERIFY(names.isEmpty());
    const qint64 ms = clock.elapsed();
    // The lower bound shows that the login was really waited for and did not fail at once; the
    // upper bound shows that the wait ends. The 500 passed to the listing does not cut this wait
    // short.
    QVERIFY2(ms >= 4500 && ms < 8000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

void TestDatabaseListing::onlyTheLatestDiscoveryCounts_data()
{
    QTest::addColumn<QStringList>("steps");   // hosts to start; "!" cancels all
    QTest::addColumn<QStringList>("release"); // order in which the listings end
    QTest::addColumn<QStringList>("emitted"); // hosts reported
    QTest::newRow("one listing") << QStringList{" A "} << QStringList{"A"} << QStringList{"A"};
    // A and B are both waiting when B's gate opens, so B is reported first. A then ends with a
    // valid result, which must be dropped because a later start replaced it.
    QTest::newRow("B chosen while A runs, A ends last")
        << QStringList{"A", "B"} << QStringList{"B", "A"} << QStringList{"B"};
    QTest::newRow("B chosen while A runs, A ends first")
        << QStringList{"A", "B"} << QStringList{"A", "B"} << QStringList{"B"};
    QTest::newRow("cancelled") << QStringList{"A", "!"} << QStringList{"A"} << QStringList();
    // A blank host starts nothing and start() returns false, yet it still outdates the listing of
    // A, just as a cancel does.
    QTest::newRow("an empty host drops the earlier one") << QStringList{"A", "  "} << QStringList{"A"}
                                                          << QStringList();
}

void TestDatabaseListing::onlyTheLatestDiscoveryCounts()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, release);
    QFETCH(QStringList, emitted);
    // Each listing waits for its own gate, so the test decides the order in
    // which they end.
    std::map<QString, std::unique_ptr<QSemaphore>> gates;
    // All gates exist before the first listing starts, so the other threads only read the map and
    // need no lock. Every host started must appear in release, or its listing would wait forever.
    for (const QString& h : release)
        gates[h] = std::make_unique<QSemaphore>();
    std::atomic<int> ended{0};
    DatabaseDiscovery discovery([&](const QString& host, QStringList& names) {
        // The gates are keyed by trimmed names, so for the row that starts " A " this lookup works
        // only if the discovery passes on the host without its spaces; at() throws on an unknown
        // key.
        gates.at(host)->acquire();
        names << host + QStringLiteral("_RECOUV");
        // Counted even when the result will be dropped, so the test can tell that a listing has
        // ended without relying on the signal. It is atomic because the listings run outside the
        // test's thread.
        ++ended;
        return true;
    });
    QList<QPair<QString, QStringList>> results;
    bool offThread = false;
    connect(&discovery, &DatabaseDiscovery::finished, this, [&](const QString& host, const QStringList& names) {
        offThread |= QThread::currentThread() != thread();
        results.append({host, names});
    });

    for (const QString& s : steps) {
        if (s == u"!")
            discovery.cancelAll();
        else
            QCOMPARE(discovery.start(s), !s.trimmed().isEmpty());
    }
    for (int i = 0; i < release.size(); ++i) {
        gates.at(release[i])->release();
        // Waiting for each listing before opening the next gate is what fixes the order of ending.
        // The macro also runs the event loop, which delivers signals queued from other threads.
        QTRY_COMPARE(ended.load(), i + 1);
        QTest::qWait(50); // let the result, if any, reach this thread
    }
    // A failed comparison leaves the function, so the sizes are checked first to keep the indexes
    // below in range.
    QCOMPARE(results.size(), emitted.size());
    for (int i = 0; i < emitted.size(); ++i) {
        QCOMPARE(results[i].first, emitted[i]);
        QCOMPARE(results[i].second, QStringList{emitted[i] + QStringLiteral("_RECOUV")});
    }
    QVERIFY(!offThread);
}

void TestDatabaseListing::discoveryListsTheServer()
{
    Databases dbs;
    dbs.create({"CABINET_RECOUV"});
    auto discovery = std::make_unique<DatabaseDiscovery>(DatabaseDiscovery::ServerLister(dbs.params, 500));
    // The spy is attached before start() so that no signal can be missed. The host is started with
    // spaces around it and must be reported without them.
    QSignalSpy spy(discovery.get(), &DatabaseDiscovery::finished);
    QVERIFY(discovery->start(QStringLiteral(" %1 ").arg(dbs.params.host)));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 10000);
    QCOMPARE(spy.at(0).at(0).toString(), dbs.params.host);
    QCOMPARE(dbs.ours(spy.at(0).at(1).toStringList()), dbs.names({"CABINET_RECOUV"}));

    // Deleting the object while a listing runs: the result goes nowhere.
    std::atomic<bool> done{false};
    QSemaphore gate;
    auto late = std::make_unique<DatabaseDiscovery>([&](const QString&, QStringList& names) {
        gate.acquire();
        names << QStringLiteral("A_RECOUV");
        done = true;
        return true;
    });
    QVERIFY(late->start(QStringLiteral("A")));
    // The gate is still closed here, so the destructor has to return without waiting for the
    // listing; if it waited, the test would hang.
    late.reset();
    gate.release();
    // The listing holds references to gate and done, so the function must not return before the
    // listing has used them. The short wait afterwards gives a stray result time to arrive while
    // the test is still running.
    QTRY_VERIFY(done.load());
    QTest::qWait(50);
}

// Creates a QCoreApplication, enough for the event loop these tests need without a display. The
// moc file is included below because the Q_OBJECT class is defined in this source file rather than
// in a header.
QTEST_GUILESS_MAIN(TestDatabaseListing)
#include "tst_databaselisting.moc"
