// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/Connection.h"
#include "db/Dataset.h"
#include "support/PrivateCluster.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"

#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(tulm::db::LostWrite)

using namespace tulm;
using namespace Qt::StringLiterals;

namespace {

const QString Lost = u"La connexion au serveur de la base de données a été perdue. "
                     "Elle sera rétablie à la prochaine action."_s;
const QString NotRecorded = Lost + u" L'opération en cours n'a pas été enregistrée : refaites-la."_s;

int clientCount(db::Connection& c)
{
    return c.scalar(u"select count(*) from Client"_s).toInt();
}

void addClient(db::Dataset& d, int num, const QString& nom)
{
    d.append();
    d[u"Num_Client"_s] = num;
    d[u"Nom"_s] = nom;
    d.post();
}

// The error the action raises; fails the test when it raises none.
db::Error errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const db::Error& e) {
        return e;
    }
    throw std::runtime_error("the action should have failed");
}

} // namespace

class TestLostSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ordinaryFailuresKeepTheSession_data();
    void ordinaryFailuresKeepTheSession();
    void serverRestartDuringWork();
    void failureTexts_data();
    void failureTexts();
    void lostWrites_data();
    void lostWrites();
};

void TestLostSession::ordinaryFailuresKeepTheSession_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("duplicate key") << u"insert into Client (Num_Client, Nom) values (1, 'X')"_s;
    QTest::newRow("missing value") << u"insert into Client (Num_Client) values (9)"_s;
    QTest::newRow("unknown table") << u"select * from Inconnue"_s;
    QTest::newRow("syntax") << u"selct 1"_s;
}

// A statement the engine refuses is that statement's failure: the session,
// its prepared statements and the transaction under way stay as they were,
// and the user reads the engine's reason, not a lost connection.
void TestLostSession::ordinaryFailuresKeepTheSession()
{
    QFETCH(QString, statement);
    test::TestDatabase t;
    auto& c = t.connection();
    test::createTestData(c);
    db::Dataset clients(c, u"Client"_s);
    clients.setTable(&test::testTable("Client"));
    clients.setSql(u"select * from Client order by Num_Client"_s);
    clients.open();
    const int prepared = c.preparedCount();

    c.begin();
    c.begin(); // the failure is undone alone
    const db::Error e = errorOf([&] {
        db::Query q(c, statement);
        q.exec();
    });
    QVERIFY(!c.isSessionLost());
    QVERIFY(!e.message().trimmed().isEmpty());
    QVERIFY2(!e.message().contains(u"connexion au serveur"_s), qPrintable(e.message()));
    c.rollback();
    addClient(clients, 7, u"Sept"_s);
    c.commit();
    QCOMPARE(c.transactionDepth(), 0);
    QCOMPARE(clientCount(c), 4);
    QVERIFY(c.preparedCount() >= prepared); // none forgotten by a reconnection
}

// The server stops at once and starts again while the workstation works:
// the action under way is told in French that the connection was lost and
// that its write was not recorded (nothing of it is in); the next action
// opens the session again with the same account and succeeds, statements
// prepared again and the open lists read again. Run on a cluster of the
// test's own: stopping the suite's shared cluster would break the tests
// running beside it.
void TestLostSession::serverRestartDuringWork()
{
    if (test::TestDatabase::engine() != db::Engine::Postgres)
        QSKIP("an embedded database has no server to lose");
    test::PrivateCluster cluster;
    db::ConnectionParams p = cluster.serverParams();
    p.database = u"tulm_reprise"_s;
    p.connectTimeoutSeconds = 5;
    db::Connection::createDatabase(p);
    db::Connection c(u"C1_reprise"_s);
    c.open(p);
    test::createTestData(c);

    db::Dataset clients(c, u"Client"_s);
    clients.setTable(&test::testTable("Client"));
    clients.setSql(u"select * from Client order by Num_Client"_s);
    clients.open();
    addClient(clients, 4, u"Quatre"_s); // posts once: its statements are prepared
    QCOMPARE(clients.recordCount(), 4);
    QVERIFY(c.preparedCount() > 0);

    // 1. Between two actions.
    cluster.crash();
    cluster.resume();
    clients.append();
    clients[u"Num_Client"_s] = 5;
    clients[u"Nom"_s] = u"Cinq"_s;
    db::Error e = errorOf([&] { clients.post(); });
    QCOMPARE(e.message(), NotRecorded);
    QVERIFY(e.isSessionLost());
    QVERIFY(c.isSessionLost());
    QCOMPARE(c.transactionDepth(), 0);
    QCOMPARE(clients.state(), db::Dataset::Insert); // the user's values stay for the next try

    // Another workstation writes while this one is away.
    {
        auto other = std::make_unique<db::Connection>(u"C2_reprise"_s);
        other->open(p);
        test::insertRow(*other, "Client", {{u"Num_Client"_s, 6}, {u"Nom"_s, u"Six"_s}});
    }

    clients.post(); // the next action: the session is opened again
    QVERIFY(!c.isSessionLost());
    QCOMPARE(clientCount(c), 6);
    QCOMPARE(c.scalar(u"select Nom from Client where Num_Client = 5"_s).toString(), u"Cinq"_s);
    // The list is read again once the action is over: it shows the row
    // written meanwhile by the other workstation.
    QTRY_COMPARE(clients.recordCount(), 6);
    QVERIFY(clients.locate(u"Num_Client"_s, 6));

    // 2. In the middle of a transaction: what it wrote before is not in,
    // every statement until its rollback says so, the one after reconnects.
    c.begin();
    db::Query(c, u"update Client set Nom = 'Changé' where Num_Client = 1"_s).exec();
    cluster.crash();
    cluster.resume();
    e = errorOf([&] { test::insertRow(c, "Client", {{u"Num_Client"_s, 7}, {u"Nom"_s, u"Sept"_s}}); });
    QCOMPARE(e.message(), NotRecorded);
    e = errorOf([&] { c.scalar(u"select count(*) from Client"_s); });
    QCOMPARE(e.message(), NotRecorded);
    QCOMPARE(c.transactionDepth(), 1);
    c.rollback();
    QCOMPARE(c.transactionDepth(), 0);
    QCOMPARE(c.scalar(u"select Nom from Client where Num_Client = 1"_s).toString(), u"Alpha"_s);
    QCOMPARE(clientCount(c), 6);

    // 3. A read alone: nothing was being written, nothing more is said.
    cluster.crash();
    cluster.resume();
    e = errorOf([&] { c.scalar(u"select count(*) from Client"_s); });
    QCOMPARE(e.message(), Lost);
    QCOMPARE(clientCount(c), 6);

    // 4. The server still away at the next action: that action fails too
    // (its text is never empty), the one after the server's return works.
    cluster.crash();
    e = errorOf([&] { clientCount(c); });
    QCOMPARE(e.message(), Lost);
    e = errorOf([&] { clientCount(c); });
    QVERIFY(!e.message().trimmed().isEmpty());
    QVERIFY(c.isSessionLost());
    cluster.resume();
    addClient(clients, 8, u"Huit"_s);
    QCOMPARE(clientCount(c), 7);

    c.close();
    db::Connection::dropDatabase(p);
}

void TestLostSession::failureTexts_data()
{
    QTest::addColumn<QSqlError>("error");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("text");
    const QSqlError none;
    const auto said = [](const char* what) {
        return u"La base de données n'a pas pu faire %1 et n'en a pas donné la raison."_s.arg(QString::fromUtf8(what));
    };
    QTest::newRow("engine's text") << QSqlError(u"pilote"_s, u"relation \"x\" does not exist"_s)
                                   << u"select * from x"_s << u"relation \"x\" does not exist"_s;
    QTest::newRow("driver's text only") << QSqlError(u"Unable to send query"_s, {}) << u"select 1"_s
                                        << u"Unable to send query"_s;
    QTest::newRow("blank read") << QSqlError(u" "_s, u"\n"_s) << u"  SELECT * from Client"_s
                                << said("la lecture des données");
    QTest::newRow("insert") << none << u"insert into Client values (1)"_s << said("l'ajout des données");
    QTest::newRow("update") << none << u"update Client set Nom = 'x'"_s << said("la modification des données");
    QTest::newRow("delete") << none << u"delete from Client"_s << said("la suppression des données");
    QTest::newRow("commit") << none << u"commit"_s << said("l'enregistrement de l'opération");
    QTest::newRow("savepoint") << none << u"savepoint sp_1"_s << said("la transaction");
    QTest::newRow("schema") << none << u"alter table Client add X int"_s
                            << said("le changement de la structure de la base");
    QTest::newRow("no statement") << none << QString() << said("l'opération demandée");
}

// No error is ever without text: when the driver gives none, what failed is said.
void TestLostSession::failureTexts()
{
    QFETCH(QSqlError, error);
    QFETCH(QString, statement);
    QFETCH(QString, text);
    QCOMPARE(db::failureText(error, statement), text);
    if (!error.databaseText().trimmed().isEmpty() || !error.driverText().trimmed().isEmpty())
        return;
    // An error made without a text takes the same one.
    QCOMPARE(db::Error(QString(), db::Error::Kind::Other, statement).message(), text);
    QCOMPARE(QString::fromUtf8(db::Error(u"  "_s, db::Error::Kind::Other, statement).what()), text);
}

void TestLostSession::lostWrites_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("depth");
    QTest::addColumn<db::LostWrite>("write");
    QTest::newRow("read alone") << u"select * from Client"_s << 0 << db::LostWrite::None;
    QTest::newRow("read in a transaction") << u"select * from Client"_s << 1 << db::LostWrite::NotRecorded;
    QTest::newRow("write in a transaction") << u"insert into Client values (1)"_s << 2 << db::LostWrite::NotRecorded;
    QTest::newRow("start of a post") << u"begin"_s << 0 << db::LostWrite::NotRecorded;
    QTest::newRow("rollback") << u"rollback"_s << 0 << db::LostWrite::NotRecorded;
    QTest::newRow("commit sent, no answer") << u"commit"_s << 1 << db::LostWrite::Unknown;
    QTest::newRow("write alone") << u" UPDATE Client set Nom = 'x'"_s << 0 << db::LostWrite::Unknown;
    QTest::newRow("session settings") << u"set client_min_messages to warning"_s << 0 << db::LostWrite::None;
}

// What the user is told about the write under way when the session died.
void TestLostSession::lostWrites()
{
    QFETCH(QString, statement);
    QFETCH(int, depth);
    QFETCH(db::LostWrite, write);
    QCOMPARE(db::lostWriteOf(statement, depth), write);
}

QTEST_GUILESS_MAIN(TestLostSession)
#include "tst_lostsession.moc"
