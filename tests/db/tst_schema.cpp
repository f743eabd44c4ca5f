// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/Connection.h"
#include "db/Schema.h"
#include "support/TestDatabase.h"

#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;
using namespace tulm::db;

namespace {

// Version 1 of a small schema: keys, a unique column, a unique pair, an
// identity beside key columns, and a table without key (surrogate).
Schema baseSchema(QStringList* log = nullptr)
{
    Schema s;
    s.add(Table("Famille", {{"Num_Famille", Int, Key}, {"Nom", Text(10), Required | Unique}}));
    s.add(Table("Ligne", {{"Num_Famille", Int, Key}, {"Num_Ligne", Int, Key}, {"Montant", Currency}, {"Actif", Bool}}));
    s.add(Table("Evenement", {{"Num_Famille", Int, Key}, {"Id", Int, Key | Identity}, {"Texte", Text(30)}}));
    s.add(Table("Trace", {{"Texte", Text(20)}}));
    s.add(Table("Tarif", {{"Code", Text(5), Key}, {"Annee", Int}, {"Mois", Int}}, {{"Annee", "Mois"}}));
    s.addSeed([log](Connection& c) {
        c.exec(u"insert into Famille (Num_Famille, Nom) values (1, 'Base')"_s);
        if (log)
            *log << u"seed"_s;
    });
    return s;
}

// Versions 2 and 3 of it; step 3 fails when asked to.
Schema upgradedSchema(QStringList* log, bool failStep3 = false)
{
    Schema s = baseSchema(log);
    s.addUpgrade({2, [log](Connection& c) {
                      c.exec(u"alter table Famille add column Note varchar(50)"_s);
                      *log << u"2"_s;
                  }});
    s.addUpgrade({3, [log, failStep3](Connection& c) {
                      c.exec(u"update Famille set Note = 'trois'"_s);
                      *log << u"3"_s;
                      if (failStep3)
                          c.exec(u"insert into Absente values (1)"_s);
                  }});
    return s;
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tableKeys();
    void createEnforcesDeclarations();
    void upgradeInSteps();
    void failedStepKeepsPreviousVersion();
    void newerDatabaseIsRefused();
    void metaValues();
};

void TestSchema::tableKeys()
{
    const Schema s = baseSchema();
    QCOMPARE(s.table(u"LIGNE")->writeKey(), (QStringList{u"Num_Famille"_s, u"Num_Ligne"_s}));
    QCOMPARE(s.table(u"Evenement")->writeKey(), QStringList{u"Id"_s});
    const Table* trace = s.table(u"trace");
    QVERIFY(trace->hasSurrogateKey());
    QCOMPARE(trace->writeKey(), QStringList{Table::SurrogateKey});
    QVERIFY(trace->column(u"id_ligne")->isIdentity());
    QVERIFY(s.table(u"Famille")->column(u"num_famille")->isRequired()); // a key is NOT NULL
    QCOMPARE(s.table(u"Absente"), nullptr);
    QCOMPARE(s.version(), 1);
}

void TestSchema::createEnforcesDeclarations()
{
    test::TestDatabase t;
    auto& c = t.connection();
    QStringList log;
    QCOMPARE(Schema::storedVersion(c), 0);
    baseSchema(&log).createOrUpgrade(c);
    QCOMPARE(log, QStringList{u"seed"_s});
    QCOMPARE(Schema::storedVersion(c), 1);
    for (const char* table : {"famille", "ligne", "evenement", "trace", "tarif"})
        QVERIFY2(t.tables().contains(QString::fromUtf8(table)), table);
    QCOMPARE(c.scalar(u"select Nom from Famille where Num_Famille = 1"_s).toString(), u"Base"_s);

    struct Case {
        const char* sql;
        bool accepted;
        bool unique;
    };
    const Case cases[] = {
        {"insert into Ligne (Num_Famille, Num_Ligne, Montant) values (1, 1, 25000)", true, false},
        {"insert into Ligne (Num_Famille, Num_Ligne) values (1, 1)", false, true},     // key
        {"insert into Ligne (Num_Famille, Num_Ligne) values (1, 2)", true, false},
        {"insert into Ligne (Num_Famille) values (1)", false, false},                   // key NOT NULL
        {"insert into Famille (Num_Famille, Nom) values (2, 'Base')", false, true},     // unique column
        {"insert into Famille (Num_Famille) values (3)", false, false},                 // required
        {"insert into Tarif (Code, Annee, Mois) values ('A', 2024, 1)", true, false},
        {"insert into Tarif (Code, Annee, Mois) values ('B', 2024, 1)", false, true},   // unique pair
        {"insert into Tarif (Code, Annee, Mois) values ('C', 2024, 2)", true, false},
        {"insert into Evenement (Num_Famille, Texte) values (1, 'un')", true, false},   // identity given
        {"insert into Evenement (Num_Famille, Texte) values (1, 'deux')", true, false}, // key repeats
        {"insert into Trace (Texte) values ('a')", true, false},
        {"insert into Trace (Texte) values ('a')", true, false},
    };
    for (const Case& k : cases) {
        const QString sql = QString::fromUtf8(k.sql);
        try {
            c.exec(sql);
            QVERIFY2(k.accepted, k.sql);
        } catch (const Error& e) {
            QVERIFY2(!k.accepted, qPrintable(sql + u" : "_s + e.message()));
            QVERIFY2(e.isUniqueViolation() == k.unique, k.sql);
        }
    }
    QCOMPARE(c.scalar(u"select count(distinct Id) from Evenement"_s).toInt(), 2);
    QCOMPARE(c.scalar(u"select min(Id) from Evenement"_s).toInt(), 1);
    QCOMPARE(c.scalar(u"select count(distinct Id_Ligne) from Trace"_s).toInt(), 2);
    // The identity is the primary key.
    c.exec(u"insert into Evenement (Num_Famille, Id, Texte) values (1, 3, 'trois')"_s);
    QVERIFY_THROWS_EXCEPTION(Error, c.exec(u"insert into Evenement (Num_Famille, Id) values (1, 3)"_s));
}

void TestSchema::upgradeInSteps()
{
    test::TestDatabase t;
    auto& c = t.connection();
    QStringList log;
    baseSchema(&log).create(c);
    const Schema v3 = upgradedSchema(&log);
    QCOMPARE(v3.version(), 3);
    v3.createOrUpgrade(c);
    QCOMPARE(log, (QStringList{u"seed"_s, u"2"_s, u"3"_s}));
    QCOMPARE(Schema::storedVersion(c), 3);
    QCOMPARE(c.scalar(u"select Note from Famille where Num_Famille = 1"_s).toString(), u"trois"_s);
    v3.upgrade(c); // already there: nothing runs
    QCOMPARE(log.size(), 3);

    // A new database is created at the latest version without running the steps.
    test::TestDatabase latest(u"latest"_s);
    QStringList latestLog;
    Schema created = upgradedSchema(&latestLog);
    created.createOrUpgrade(latest.connection());
    QCOMPARE(latestLog, QStringList{u"seed"_s});
    QCOMPARE(Schema::storedVersion(latest.connection()), 3);
}

void TestSchema::failedStepKeepsPreviousVersion()
{
    test::TestDatabase t;
    auto& c = t.connection();
    QStringList log;
    baseSchema().create(c);
    QVERIFY_THROWS_EXCEPTION(Error, upgradedSchema(&log, true).upgrade(c));
    QCOMPARE(log, (QStringList{u"2"_s, u"3"_s}));
    QCOMPARE(Schema::storedVersion(c), 2);
    QCOMPARE(c.transactionDepth(), 0);
    QVERIFY(c.scalar(u"select Note from Famille where Num_Famille = 1"_s).isNull()); // step 3 undone
    upgradedSchema(&log).upgrade(c);
    QCOMPARE(Schema::storedVersion(c), 3);
}

void TestSchema::newerDatabaseIsRefused()
{
    test::TestDatabase t;
    QStringList log;
    upgradedSchema(&log).create(t.connection());
    try {
        baseSchema().createOrUpgrade(t.connection());
        QFAIL("an older program upgraded a newer database");
    } catch (const Error& e) {
        QCOMPARE(e.message(), u"La base de données a été créée par une version plus récente du programme."_s);
    }
    QCOMPARE(Schema::storedVersion(t.connection()), 3);
}

void TestSchema::metaValues()
{
    test::TestDatabase t;
    auto& c = t.connection();
    baseSchema().create(c);
    QCOMPARE(Schema::metaValue(c, u"cle"_s), QString());
    Schema::setMetaValue(c, u"cle"_s, u"première"_s);
    Schema::setMetaValue(c, u"cle"_s, u"seconde"_s);
    Schema::setMetaValue(c, u"autre"_s, u"x"_s);
    QCOMPARE(Schema::metaValue(c, u"cle"_s), u"seconde"_s);
    QCOMPARE(Schema::metaValue(c, u"autre"_s), u"x"_s);
    QCOMPARE(Schema::storedVersion(c), 1); // the version is a meta value too, untouched
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
