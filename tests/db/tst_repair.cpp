// Consistency check and repair of a database, per engine.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/Repair.h"
#include "support/DamagedSqlite.h"
#include "support/TestDatabase.h"

#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;

class TestRepair : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void healthyDatabaseHasNothingToRepair();
    void damagedSqliteIsRebuiltAndKept();
    void orphanRowsAreReported();
};

void TestRepair::healthyDatabaseHasNothingToRepair()
{
    test::TestDatabase database;
    db::Connection& c = database.connection();
    c.exec(u"create table t (id integer primary key, nom varchar(40))"_s);
    c.exec(u"create index t_nom on t (nom)"_s);
    c.exec(u"insert into t values (1, 'un'), (2, 'deux')"_s);
    QStringList notes;
    QCOMPARE(db::checkDatabase(c, &notes), QStringList());
    db::endOtherSessions(c);
    const db::RepairReport r = db::repairDatabase(c);
    QVERIFY(r.succeeded());
    QCOMPARE(r.found, QStringList());
    QVERIFY(r.keptCopy.isEmpty());
    QVERIFY(c.isOpen());
    QCOMPARE(c.scalar(u"select count(*) from t"_s).toInt(), 2);
    // Nothing else than the database itself is left in its folder.
    if (c.engine() == db::Engine::Sqlite)
        QCOMPARE(QDir(database.params().dataFolder).entryList({u"*.db*"_s}, QDir::Files).filter(u"abime"_s),
                 QStringList());
}

void TestRepair::damagedSqliteIsRebuiltAndKept()
{
    if (test::TestDatabase::engine() != db::Engine::Sqlite)
        QSKIP("bytes of a file are damaged only on the embedded engine");
    test::TestDatabase database;
    db::Connection& c = database.connection();
    test::fillTable(c, u"t"_s, 400);
    test::fillTable(c, u"u"_s, 50);
    const int lost = test::damageLeafPage(c, u"t"_s);
    QVERIFY(lost > 0);
    c.open(database.params());

    QVERIFY(!db::checkDatabase(c).isEmpty());
    const db::RepairReport r = db::repairDatabase(c);
    QVERIFY(!r.found.isEmpty());
    QVERIFY2(r.succeeded(), qPrintable(r.remaining.join(u'\n')));
    QVERIFY(c.isOpen());
    QCOMPARE(db::checkDatabase(c), QStringList());
    // Every row of the intact pages and tables is there.
    QCOMPARE(c.scalar(u"select count(*) from u"_s).toInt(), 50);
    QCOMPARE(c.scalar(u"select count(*) from t"_s).toInt(), 400 - lost);
    QCOMPARE(c.scalar(u"select nom from t where id = 400"_s).toString(), u"%1"_s.arg(400, 200, 10, QChar(u'0')));
    // The damaged file stays beside the database, still damaged.
    QVERIFY(QFileInfo::exists(r.keptCopy));
    QVERIFY(r.keptCopy.startsWith(database.params().sqliteFile() + u".abime-"_s));
    db::Connection kept(u"kept"_s);
    db::ConnectionParams keptParams = database.params();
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
    c.exec(u"pragma foreign_keys = off"_s);
    c.exec(u"insert into e values (1, 99)"_s);
    const QStringList found = db::checkDatabase(c);
    QCOMPARE(found.size(), 1);
    QVERIFY2(found.first().contains(u"table e"_s), qPrintable(found.first()));
}

QTEST_MAIN(TestRepair)
#include "tst_repair.moc"
