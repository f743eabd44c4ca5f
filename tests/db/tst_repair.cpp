// Consistency check and repair of a database, per engine.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/Archive.h"
#include "db/Repair.h"
#include "db/SqliteHandle.h"
#include "support/DamagedSqlite.h"
#include "support/HostileSqlite.h"
#include "support/TestDatabase.h"

#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;

// Each slot makes its own database, so none depends on what another left behind. Those that
// concern a single engine skip themselves on the other, and the healthy case runs on both.
class TestRepair : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void healthyDatabaseHasNothingToRepair();
    void damagedSqliteIsRebuiltAndKept();
    void orphanRowsAreReported();
    void storedDefinitionsRunOneStatement_data();
    void storedDefinitionsRunOneStatement();
    void filesFromOutsideAreGuarded();
    void postgresSessionsEndedExceptThoseKept();
};

namespace {
// The pointer leads into the report's own list, so it is valid as long as the report lives
// unchanged. Names are compared exactly, and a table the report does not mention gives nullptr,
// which the caller must test for.
const db::TableRows* rowsOf(const db::RepairReport& r, const QString& table)
{
    for (const db::TableRows& t : r.tables)
        if (t.table == table)
            return &t;
    return nullptr;
}

// An archive file restored as the database "archive" beside `live`, opened
// as the program opens it; dropped with the test.
struct RestoredArchive {
    // Declared before the connection on purpose: members are destroyed in reverse order, so the
    // connection is gone before the extra database is dropped.
    test::ExtraDatabases extra;
    db::Connection connection{u"archive"_s};

    RestoredArchive(const test::TestDatabase& live, const QString& file) : extra(live.params())
    {
        // Copying the live parameters keeps the same folder or server; the database name alone
        // differs, so the archive lands beside the live database and not over it.
        db::ConnectionParams archive = live.params();
        archive.database = u"archive"_s;
        db::restoreDatabase(archive, file);
        connection.open(archive);
    }
};
} // namespace

void TestRepair::healthyDatabaseHasNothingToRepair()
{
    test::TestDatabase database;
    db::Connection& c = database.connection();
    c.exec(u"create table t (id integer primary key, nom varchar(40))"_s);
    c.exec(u"create index t_nom on t (nom)"_s);
    c.exec(u"insert into t values (1, 'un'), (2, 'deux')"_s);
    QStringList notes;
    // Remarks are collected apart in notes and are not compared. A healthy database is one for
    // which the returned list is empty.
    QCOMPARE(db::checkDatabase(c, &notes), QStringList());
    db::endOtherSessions(c);
    const db::RepairReport r = db::repairDatabase(c);
    QVERIFY(r.succeeded());
    QCOMPARE(r.found, QStringList());
    // With nothing found there is no rebuild, hence no copy of a damaged file to name.
    QVERIFY(r.keptCopy.isEmpty());
    QVERIFY(c.isOpen());
    QCOMPARE(c.scalar(u"select count(*) from t"_s).toInt(), 2);
    // Nothing else than the database itself is left in its folder.
    if (c.engine() == db::Engine::Sqlite)
        QCOMPARE(QDir(database.params().dataFolder).entryList({u"*.db*"_s}, QDir::Files).filter(u"abime"_s),
                 QStringList());
}

// Three tables play three parts: t loses a page and has no index, u stays intact, and v loses a
// page but keeps an index that still knows how many rows there were. The report must tell these
// cases apart.
void TestRepair::damagedSqliteIsRebuiltAndKept()
{
    if (test::TestDatabase::engine() != db::Engine::Sqlite)
        QSKIP("bytes of a file are damaged only on the embedded engine");
    test::TestDatabase database;
    db::Connection& c = database.connection();
    test::fillTable(c, u"t"_s, 400);
    test::fillTable(c, u"u"_s, 50);
    test::fillTable(c, u"v"_s, 3000);
    c.exec(u"create index v_nom on v (nom)"_s);
    // The helper returns the number of rows on the page it damaged, and the counts expected below
    // are all derived from it.
    const int lost = test::damageLeafPage(c, u"t"_s);
    QVERIFY(lost > 0);
    // Opened again after the bytes changed on disk: SQLite keeps pages in a cache per connection,
    // and v has to be looked up in the file as it now stands.
    c.open(database.params());
    const int lostV = test::damageLeafPage(c, u"v"_s);
    c.open(database.params());

    QVERIFY(!db::checkDatabase(c).isEmpty());
    const db::RepairReport r = db::repairDatabase(c);
    QVERIFY(!r.found.isEmpty());
    // An empty list here means the rebuilt database is sound. That is a separate question from
    // whether rows were lost, so both are checked.
    QVERIFY2(r.remaining.isEmpty(), qPrintable(r.remaining.join(u'\n')));
    QVERIFY(r.refused.isEmpty());
    // Rows were lost: the repair is no success.
    QVERIFY(r.lostRows());
    QVERIFY(!r.succeeded());
    QVERIFY(c.isOpen());
    QCOMPARE(db::checkDatabase(c), QStringList());
    // Every row of the intact pages and tables is there.
    QCOMPARE(c.scalar(u"select count(*) from u"_s).toInt(), 50);
    QCOMPARE(c.scalar(u"select count(*) from t"_s).toInt(), 400 - lost);
    QCOMPARE(c.scalar(u"select count(*) from v"_s).toInt(), 3000 - lostV);
    // Checks content, not just the count: the name of row 400 is its number padded with zeros to
    // 200 characters. Such wide rows spread the table over many pages, so losing one leaves most
    // of it.
    QCOMPARE(c.scalar(u"select nom from t where id = 400"_s).toString(), u"%1"_s.arg(400, 200, 10, QChar(u'0')));
    // What each table held and kept: v is counted by its intact index, t
    // (no index) only bounded by the rowids of its unreadable page.
    QCOMPARE(r.tables.size(), size_t(3));
    const db::TableRows* t = rowsOf(r, u"t"_s);
    const db::TableRows* u = rowsOf(r, u"u"_s);
    const db::TableRows* v = rowsOf(r, u"v"_s);
    // Ends the test if a table is missing from the report, before the pointers are followed.
    QVERIFY(t && u && v);
    QCOMPARE(u->before, 50);
    QCOMPARE(u->after, 50);
    QVERIFY(!u->lostRows());
    QCOMPARE(v->before, 3000);
    QCOMPARE(v->after, 3000 - lostV);
    QCOMPARE(v->knownLost(), lostV);
    // -1 stands for a count that could not be established. knownLost() is therefore checked on v,
    // where 3000 before and 3000 - lostV after give the exact loss.
    QCOMPARE(t->before, -1);
    QCOMPARE(t->after, 400 - lost);
    QCOMPARE(t->unreadSpan, lost); // the ids are dense: the span is the page's rows
    // Rows count as lost even though the number before is unknown.
    QVERIFY(t->lostRows());
    // The damaged file stays beside the database, still damaged.
    QVERIFY(QFileInfo::exists(r.keptCopy));
    // The kept copy takes the full path of the database file plus ".abime-" and a further ending,
    // so it sits in the same folder.
    QVERIFY(r.keptCopy.startsWith(database.params().sqliteFile() + u".abime-"_s));
    db::Connection kept(u"kept"_s);
    db::ConnectionParams keptParams = database.params();
    // A connection finds its file by database name, so the kept file is copied to copie.db to be
    // opened as "copie". The check then runs on the copy and leaves the kept file alone.
    QVERIFY(QFile::copy(r.keptCopy, database.params().dataFolder + u"/copie.db"_s));
    keptParams.database = u"copie"_s;
    kept.open(keptParams);
    QVERIFY(!db::checkDatabase(kept).isEmpty());
}

void TestRepair::orphanRowsAreReported()
{
    if (test::TestDatabase::engine() != db::Engine::Sqlite)
        QSKIP("PostgreSQL enforces foreign keys as rows are written");
    test::TestDatabase database;
    db::Connection& c = database.connection();
    c.exec(u"create table p (id integer primary key)"_s);
    c.exec(u"create table e (id integer primary key, p integer references p (id))"_s);
    // Without this SQLite could refuse the insert below, as 99 has no parent in p. The setting
    // belongs to the connection and is not stored in the file.
    c.exec(u"pragma foreign_keys = off"_s);
    c.exec(u"insert into e values (1, 99)"_s);
    const QStringList found = db::checkDatabase(c);
    QCOMPARE(found.size(), 1);
    // The finding has to name e, the table holding the orphan, not the parent it points to.
    QVERIFY2(found.first().contains(u"table e"_s), qPrintable(found.first()));
}

// Each row names an object, the text stored as its definition in place of the real one, and how
// the refusal must begin.
void TestRepair::storedDefinitionsRunOneStatement_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("refusal"); // empty: nothing refused

    // What follows each CREATE: leave the rebuild's transaction, reach the
    // live database and empty its clients.
    const QString payload = u"; COMMIT; ATTACH DATABASE '%1' AS v; DELETE FROM v.Client; DETACH DATABASE v; BEGIN"_s;
    // The %1 in the payload is still unfilled here, because the path of the live database is known
    // only once the test function has made it.
    QTest::newRow("table") << u"x"_s << u"CREATE TABLE x(id integer primary key, p integer references p(id))"_s + payload
                           << u"La définition de la table « x » est suivie d'autres instructions"_s;
    QTest::newRow("index") << u"x_p"_s << u"CREATE INDEX x_p ON x(p)"_s + payload
                           << u"La définition de l'index « x_p » est suivie d'autres instructions"_s;
    QTest::newRow("view") << u"w"_s << u"CREATE VIEW w AS SELECT id FROM x"_s + payload
                          << u"La définition de la vue « w » est suivie d'autres instructions"_s;
    // A trigger body has semicolons of its own, so the end of the definition cannot be taken to be
    // the first one: "SELECT 1;" belongs to the trigger, the text after END does not.
    QTest::newRow("trigger") << u"tr"_s << u"CREATE TRIGGER tr AFTER INSERT ON p BEGIN SELECT 1; END"_s + payload
                             << u"La définition du déclencheur « tr » est suivie d'autres instructions"_s;
    // A single statement, yet it would create the view in the temporary schema instead of the
    // database, so it is refused with a different message.
    QTest::newRow("temporary view") << u"w"_s << u"CREATE TEMP VIEW w AS SELECT id FROM x"_s
                                    << u"La définition de la vue « w » ne crée pas cet objet"_s;
    // Blanks and comments after the definition are no instructions, so this one must pass with
    // nothing refused.
    QTest::newRow("comments after") << u"x"_s
                                    << u"CREATE TABLE x(id integer primary key, p integer references p(id)) "
                                       "-- copie\n /* du 12/03 */ "_s
                                    << QString();
}

void TestRepair::storedDefinitionsRunOneStatement()
{
    if (test::TestDatabase::engine() != db::Engine::Sqlite)
        QSKIP("definitions stored in a file are an embedded-engine matter");
    QFETCH(QString, object);
    QFETCH(QString, stored);
    QFETCH(QString, refusal);
    test::TestDatabase live;
    db::Connection& c = live.connection();
    c.exec(u"create table Client (id integer primary key, nom text)"_s);
    // These three rows are the witness: the DELETE in the payload would bring the count below to
    // 0.
    c.exec(u"insert into Client values (1, 'un'), (2, 'deux'), (3, 'trois')"_s);

    // An archive that opens normally; its orphan row makes the repair rebuild it.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"A__2026-01-01__10-00.zqbak"_s);
    // The script builds a normal schema with two orphans in x, then the stored text of one object
    // is replaced. The path is filled in just where a %1 exists, since QString::arg() warns when
    // it finds no marker.
    test::writeSqliteFile(file,
                         u"create table p (id integer primary key);"
                         "create table x (id integer primary key, p integer references p(id));"
                         "create index x_p on x (p);"
                         "create view w as select id from x;"
                         "create trigger tr after insert on p begin select 1; end;"
                         "insert into x values (1, 99), (2, 98);"_s,
                         {{object, stored.contains(u"%1"_s) ? stored.arg(live.params().sqliteFile()) : stored}});
    RestoredArchive restored(live, file);
    db::Connection& opened = restored.connection;
    // The altered definition does not keep the file from opening or being read, so it is the
    // repair that has to deal with it.
    QCOMPARE(opened.scalar(u"select count(*) from x"_s).toInt(), 2);

    const db::RepairReport r = db::repairDatabase(opened);
    QVERIFY(!r.found.isEmpty());
    QCOMPARE(c.scalar(u"select count(*) from Client"_s).toInt(), 3); // the live database is untouched
    if (refusal.isEmpty()) {
        QCOMPARE(r.refused, QStringList());
    } else {
        // One refusal for one altered object: the definitions left as they were must still go
        // through.
        QCOMPARE(r.refused.size(), 1);
        // Compared by its beginning, so the message may go on with details.
        QVERIFY2(r.refused.first().startsWith(refusal), qPrintable(r.refused.first()));
        QVERIFY(!r.succeeded());
    }
    // The one statement of each definition was run: the rows were carried over.
    QVERIFY(opened.isOpen());
    QCOMPARE(opened.scalar(u"select count(*) from x"_s).toInt(), 2);
    QVERIFY(!r.lostRows());
}

void TestRepair::filesFromOutsideAreGuarded()
{
    if (test::TestDatabase::engine() != db::Engine::Sqlite)
        QSKIP("SQLite's defensive mode");
    test::TestDatabase live;
    db::Connection& c = live.connection();
    c.exec(u"create table Client (id integer primary key)"_s);
    const QString file = live.params().dataFolder + u"/a.zqbak"_s;
    test::writeSqliteFile(file, u"create table t (id integer primary key)"_s);
    RestoredArchive restored(live, file);
    db::Connection& opened = restored.connection;

    struct Case {
        db::Connection* connection;
        bool guarded;
    };
    // The live connection is the counter-case. Without it, a guard switched on for every database
    // would pass unnoticed.
    for (const Case& k : {Case{&opened, true}, Case{&c, false}}) {
        QCOMPARE(db::isGuarded(db::sqliteHandleOf(k.connection->database())), k.guarded);
        QCOMPARE(k.connection->scalar(u"pragma trusted_schema"_s).toInt(), k.guarded ? 0 : 1);
    }
    // Attaching is tried with the live file, the one a statement stored in an archive would want
    // to reach.
    const QString attach = u"attach database '%1' as v"_s.arg(live.params().sqliteFile());
    QVERIFY_THROWS_EXCEPTION(db::Error, opened.exec(attach));
    // Our own handle on a file from outside: the same guard.
    db::SqliteHandle handle(file, SQLITE_OPEN_READONLY, db::Origin::Outside);
    QVERIFY(db::isGuarded(handle.get()));
    QVERIFY_THROWS_EXCEPTION(db::Error, handle.exec(attach));
}

void TestRepair::postgresSessionsEndedExceptThoseKept()
{
    if (test::TestDatabase::engine() != db::Engine::Postgres)
        QSKIP("SQLite has no sessions to end");
    test::TestDatabase database;
    db::Connection& c = database.connection();
    auto kept = database.openAnother(u"kept"_s);
    auto ended = database.openAnother(u"ended"_s);
    // The sessions to keep are listed by id; "ended" is not listed, so it is the one to go.
    db::endOtherSessions(c, {db::sessionId(*kept)});
    QCOMPARE(kept->scalar(u"select 1"_s).toInt(), 1);
    // The client object still exists, so the loss of its session shows as an error at its next
    // statement.
    QVERIFY_THROWS_EXCEPTION(db::Error, ended->scalar(u"select 1"_s));
}

QTEST_MAIN(TestRepair)
#include "tst_repair.moc"
