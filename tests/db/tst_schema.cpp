// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/Connection.h"
#include "db/Schema.h"
#include "support/Catalogue.h"
#include "support/TestDatabase.h"

#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace tulm;
using namespace Qt::StringLiterals;
using namespace tulm::db;

namespace {

// Version 1 of a small schema: keys, a unique column, a unique pair, an
// identity beside key columns, and a table without key (surrogate).
Schema baseSchema(QStringList* log = nullptr)
{
    // The log is optional: pass nothing when the order of events does not matter. The seed keeps
    // the pointer, so the list must outlive each use of the schema.
    Schema s;
    s.add(Table("Famille", {{"Num_Famille", Int, Key}, {"Nom", Text(10), Required | Unique}}));
    s.add(Table("Ligne", {{"Num_Famille", Int, Key}, {"Num_Ligne", Int, Key}, {"Montant", Currency}, {"Actif", Bool}}));
    // With an identity among the key columns, the identity alone becomes the primary key, so
    // Num_Famille may repeat.
    s.add(Table("Evenement", {{"Num_Famille", Int, Key}, {"Id", Int, Key | Identity}, {"Texte", Text(30)}}));
    // No key is declared, so the table is given a surrogate column, Id_Ligne, which tableKeys()
    // looks up.
    s.add(Table("Trace", {{"Texte", Text(20)}}));
    // The last argument lists groups of columns that must be unique together: the same year may
    // come back with another month.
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
    // Unlike in baseSchema(), the log must not be null, because the steps write to it without a
    // check.
    Schema s = baseSchema(log);
    s.addUpgrade({2, [log](Connection& c) {
                      c.exec(u"alter table Famille add column Note varchar(50)"_s);
                      *log << u"2"_s;
                  }});
    // The failing insert comes after the update and the log entry, so a failure leaves work to
    // undo. The log is no part of the transaction and keeps its "3" even when the database goes
    // back.
    s.addUpgrade({3, [log, failStep3](Connection& c) {
                      c.exec(u"update Famille set Note = 'trois'"_s);
                      *log << u"3"_s;
                      if (failStep3)
                          c.exec(u"insert into Absente values (1)"_s);
                  }});
    return s;
}

// Version 2 of the small schema: indexes only, one of them unique.
Schema indexedSchema()
{
    // Takes over the tables alone, without the seed. There is no upgrade step either: version 2
    // comes from the number given to each index.
    Schema s;
    const Schema base = baseSchema();
    for (const Table& t : base.tables()) {
        // The tables of the base schema are read through a const reference, so the indexes are
        // declared on a copy.
        Table copy = t;
        if (t.name == u"Ligne"_s)
            copy.index({"Actif", "Montant"}, 2).uniqueIndex({"Montant"}, 2);
        if (t.name == u"Trace"_s)
            copy.index({"texte"}, 2); // the declared spelling of the column is kept
        s.add(copy);
    }
    return s;
}

// What the catalogue must hold, by index name: the table, the columns in index order, and whether
// it is unique. Names are in lower case whatever the declared spelling, so one list serves both
// engines.
const QMap<QString, test::StoredIndex> IndexedCatalogue{
    {u"ix_ligne_actif_montant"_s, {u"ligne"_s, {u"actif"_s, u"montant"_s}, false}},
    {u"ix_ligne_montant"_s, {u"ligne"_s, {u"montant"_s}, true}},
    {u"ix_trace_texte"_s, {u"trace"_s, {u"texte"_s}, false}},
};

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
    void redundantOrBadIndexesAreRefused();
    void indexesComeWithANewDatabase();
    void upgradeAddsIndexesOnce();
    void upgradeThatCannotIndexChangesNothing();
    void tableOfALaterVersion();
};

// Needs no database: keys, columns and version are worked out from the declarations.
void TestSchema::tableKeys()
{
    const Schema s = baseSchema();
    // Tables are found whatever the case of the name, but the key comes back in its declared
    // spelling and order.
    QCOMPARE(s.table(u"LIGNE")->writeKey(), (QStringList{u"Num_Famille"_s, u"Num_Ligne"_s}));
    // The identity alone is enough to find a row again, so Num_Famille is left out although it is
    // declared as a key.
    QCOMPARE(s.table(u"Evenement")->writeKey(), QStringList{u"Id"_s});
    const Table* trace = s.table(u"trace");
    QVERIFY(trace->hasSurrogateKey());
    QCOMPARE(trace->writeKey(), QStringList{Table::SurrogateKey});
    QVERIFY(trace->column(u"id_ligne")->isIdentity());
    QVERIFY(s.table(u"Famille")->column(u"num_famille")->isRequired()); // a key is NOT NULL
    QCOMPARE(s.table(u"Absente"), nullptr);
    // A schema without upgrades or numbered indexes is at version 1; 0 is kept for a database not
    // yet created.
    QCOMPARE(s.version(), 1);
}

void TestSchema::createEnforcesDeclarations()
{
    test::TestDatabase t;
    auto& c = t.connection();
    QStringList log;
    // Asking an empty database for its version must give 0 and not fail on a table that is not
    // there yet, since this is how creation is told from upgrade.
    QCOMPARE(Schema::storedVersion(c), 0);
    baseSchema(&log).createOrUpgrade(c);
    QCOMPARE(log, QStringList{u"seed"_s});
    QCOMPARE(Schema::storedVersion(c), 1);
    for (const char* table : {"famille", "ligne", "evenement", "trace", "tarif"})
        QVERIFY2(t.tables().contains(QString::fromUtf8(table)), table);
    QCOMPARE(c.scalar(u"select Nom from Famille where Num_Famille = 1"_s).toString(), u"Base"_s);

    // The unique flag matters for refused statements: it tells a duplicate from a missing required
    // value, which is reported as another kind of error.
    struct Case {
        const char* sql;
        bool accepted;
        bool unique;
    };
    // The statements run in this order on one database and build on each other. The second is
    // refused because the first took the key (1, 1), and 'Base' is a duplicate because the seed
    // inserted it.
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
            // Reached when the statement went through, so a statement expected to fail is caught
            // here and not in the handler.
            QVERIFY2(k.accepted, k.sql);
        } catch (const Error& e) {
            QVERIFY2(!k.accepted, qPrintable(sql + u" : "_s + e.message()));
            QVERIFY2(e.isUniqueViolation() == k.unique, k.sql);
        }
    }
    // Both events belong to family 1 and still get an Id each, numbered from 1.
    QCOMPARE(c.scalar(u"select count(distinct Id) from Evenement"_s).toInt(), 2);
    QCOMPARE(c.scalar(u"select min(Id) from Evenement"_s).toInt(), 1);
    // The two rows of Trace are identical in their declared column; the surrogate key is what
    // tells them apart.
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
    // Shares the log with the first schema, so the order of seed and steps can be read from a
    // single list.
    const Schema v3 = upgradedSchema(&log);
    QCOMPARE(v3.version(), 3);
    v3.createOrUpgrade(c);
    // The seed appears once: upgrading an existing database must not insert the first rows again.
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
    // Only the seed ran, so the tables of a new database come from their declarations alone, and
    // what a step adds by itself is not there. Famille has no Note column at this point.
    QCOMPARE(latestLog, QStringList{u"seed"_s});
    QCOMPARE(Schema::storedVersion(latest.connection()), 3);
}

void TestSchema::failedStepKeepsPreviousVersion()
{
    test::TestDatabase t;
    auto& c = t.connection();
    QStringList log;
    // Created without a log, so the list below holds the steps and nothing else.
    baseSchema().create(c);
    QVERIFY_THROWS_EXCEPTION(Error, upgradedSchema(&log, true).upgrade(c));
    // Step 3 is logged because it had begun, although none of its changes remain.
    QCOMPARE(log, (QStringList{u"2"_s, u"3"_s}));
    // Each step commits together with its own version number. Step 2 therefore stands when step 3
    // fails, and the database is left at a version that really exists.
    QCOMPARE(Schema::storedVersion(c), 2);
    // The failed step's transaction must be closed, or the next upgrade would run inside it.
    QCOMPARE(c.transactionDepth(), 0);
    // The query itself shows that step 2 was kept: without its Note column it would throw instead
    // of returning null.
    QVERIFY(c.scalar(u"select Note from Famille where Num_Famille = 1"_s).isNull()); // step 3 undone
    // Starts again from the stored version 2. Were step 2 run a second time, adding the same
    // column again would fail.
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
        // Without this line the test would pass silently if no error were thrown.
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
    // An unknown key gives an empty text, not an error. QCOMPARE treats null and empty strings as
    // equal, so nothing here relies on the difference.
    QCOMPARE(Schema::metaValue(c, u"cle"_s), QString());
    Schema::setMetaValue(c, u"cle"_s, u"première"_s);
    // The second write under the same key replaces the first and must not fail as a duplicate.
    Schema::setMetaValue(c, u"cle"_s, u"seconde"_s);
    Schema::setMetaValue(c, u"autre"_s, u"x"_s);
    QCOMPARE(Schema::metaValue(c, u"cle"_s), u"seconde"_s);
    QCOMPARE(Schema::metaValue(c, u"autre"_s), u"x"_s);
    QCOMPARE(Schema::storedVersion(c), 1); // the version is a meta value too, untouched
}

void TestSchema::redundantOrBadIndexesAreRefused()
{
    // Each of these functions returns a new table, because index() changes the table it is called
    // on. With a shared table one case could be refused for an index left by another.
    const auto famille = [] { return Table("Famille", {{"Num_Famille", Int, Key}, {"Nom", Text(10), Unique}}); };
    const auto ligne = [] {
        return Table("Ligne", {{"Num_Famille", Int, Key}, {"Num_Ligne", Int, Key}, {"A", Int}, {"B", Int}});
    };
    const auto evenement = [] {
        return Table("Evenement", {{"Num_Famille", Int, Key}, {"Id", Int, Key | Identity}, {"A", Int}});
    };
    const auto tarif = [] { return Table("Tarif", {{"Code", Text(5), Key}, {"Annee", Int}, {"Mois", Int}}, {{"Annee", "Mois"}}); };
    // The declaration is wrapped in a function so that its exception is thrown inside the check
    // below and not while the list is built.
    struct Case {
        const char* what;
        std::function<void()> declare;
    };
    // An index is redundant when its columns lead a key, a unique group or another index, or are
    // led by another index, whatever the order of declaration or the case of the names. These are
    // mistakes in the program, so they raise std::logic_error, without a database being involved.
    const Case refused[] = {
        {"unknown column", [&] { ligne().index({"C"}); }},
        {"no column", [&] { ligne().index({}); }},
        {"leading key column", [&] { ligne().index({"Num_Famille"}); }},
        {"the whole key", [&] { ligne().index({"num_famille", "NUM_LIGNE"}); }},
        {"key beside an identity", [&] { evenement().index({"Num_Famille"}); }},
        {"the identity", [&] { evenement().index({"Id"}); }},
        {"unique column", [&] { famille().index({"Nom"}); }},
        {"leading column of a unique pair", [&] { tarif().index({"Annee"}); }},
        {"surrogate key", [&] { Table("Trace", {{"Texte", Text(20)}}).index({"Id_Ligne"}); }},
        {"twice", [&] { ligne().index({"A"}).index({"A"}); }},
        {"leading another index", [&] { ligne().index({"A", "B"}).index({"A"}); }},
        {"led by another index", [&] { ligne().index({"A"}).index({"A", "B"}); }},
        {"plain under a unique index", [&] { ligne().uniqueIndex({"A", "B"}).index({"A"}); }},
        {"unique repeating the key", [&] { ligne().uniqueIndex({"Num_Famille", "Num_Ligne"}); }},
        {"unique repeating a unique column", [&] { famille().uniqueIndex({"Nom"}); }},
        {"unique twice", [&] { ligne().uniqueIndex({"A"}).uniqueIndex({"a"}); }},
        // Names: PostgreSQL keeps tables and indexes in one name space.
        {"name of another table's index",
         [] {
             // Each table is valid alone. The clash of names can show only when the second joins
             // the same schema.
             Schema s;
             s.add(Table("Ab", {{"Num", Int, Key}, {"C_D", Int}}).index({"C_D"}));
             s.add(Table("Ab_C", {{"Num", Int, Key}, {"D", Int}}).index({"D"})); // ix_ab_c_d again
         }},
        {"name of a table",
         [] {
             Schema s;
             s.add(Table("ix_ab_c", {{"Num", Int, Key}}));
             s.add(Table("Ab", {{"Num", Int, Key}, {"C", Int}}).index({"C"}));
         }},
        {"table named like an index",
         [] {
             // The previous case in reverse order, with the name in capitals: the index is known
             // first and the table is the newcomer. Names must be compared without regard to case.
             Schema s;
             s.add(Table("Ab", {{"Num", Int, Key}, {"C", Int}}).index({"C"}));
             s.add(Table("IX_AB_C", {{"Num", Int, Key}}));
         }},
        {"name longer than PostgreSQL keeps",
         [] {
             // The name would be
             // ix_debiteur_avocat_judicaires_observation_procedure_date_rappel_procedure, 73
             // characters. PostgreSQL cuts identifiers to 63 bytes by default, so the stored name
             // would no longer be the declared one.
             Schema s;
             s.add(Table("Debiteur_Avocat_judicaires", {{"Num", Int, Key}, {"Observation_Procedure", Int},
                                                        {"Date_Rappel_Procedure", Int}})
                       .index({"Observation_Procedure", "Date_Rappel_Procedure"}));
         }},
        {"name that is no identifier",
         [] {
             // The index name is built from the table name, so the accented letter would end up in
             // it.
             Schema s;
             s.add(Table("Tâche", {{"Num", Int, Key}, {"A", Int}}).index({"A"}));
         }},
    };
    for (const Case& k : refused)
        QVERIFY_THROWS_EXCEPTION(std::logic_error, k.declare());

    // Accepted: a key column that does not lead, a unique index over fewer
    // columns than the key (it says more), two indexes sharing no leading column.
    Table ok = ligne();
    ok.index({"Num_Ligne"}).uniqueIndex({"Num_Famille"}).index({"B", "A"}).index({"A"}, 3);
    QCOMPARE(ok.indexes.size(), size_t(4));
    // Indexes keep the order of declaration. The name joins "ix", the table and the columns in
    // their index order, all in lower case, so an index on B then A is distinct from one on A then
    // B.
    QCOMPARE(ok.indexes[2].name, u"ix_ligne_b_a"_s);
    QVERIFY(ok.indexes[1].unique);
    Schema s;
    s.add(ok);
    QCOMPARE(s.version(), 3); // an index's version counts like an upgrade's
}

void TestSchema::indexesComeWithANewDatabase()
{
    test::TestDatabase t;
    auto& c = t.connection();
    const Schema s = indexedSchema();
    // No step is declared, so the version comes from the indexes, and a database at version 1 will
    // be seen as older.
    QCOMPARE(s.version(), 2);
    s.createOrUpgrade(c);
    QCOMPARE(Schema::storedVersion(c), 2);
    // The whole catalogue is compared, so a missing index, an extra one or a wrong column order
    // fails alike.
    QCOMPARE(test::storedIndexes(c), IndexedCatalogue);
    c.exec(u"insert into Ligne (Num_Famille, Num_Ligne, Montant) values (1, 1, 100)"_s);
    try {
        // The key (1, 2) is new, so the repeated amount alone can cause the refusal, through
        // ix_ligne_montant.
        c.exec(u"insert into Ligne (Num_Famille, Num_Ligne, Montant) values (1, 2, 100)"_s);
        QFAIL("the unique index let a duplicate in");
    } catch (const Error& e) {
        QVERIFY2(e.isUniqueViolation(), qPrintable(e.message()));
    }
}

void TestSchema::upgradeAddsIndexesOnce()
{
    test::TestDatabase t;
    auto& c = t.connection();
    baseSchema().create(c);
    // The amounts differ because version 2 puts a unique index on them; with equal ones the
    // upgrade would fail, as another test shows.
    c.exec(u"insert into Ligne (Num_Famille, Num_Ligne, Montant, Actif) values (1, 1, 100, true), (1, 2, 200, false)"_s);
    c.exec(u"insert into Trace (Texte) values ('a')"_s);
    // The helper leaves out the indexes an engine makes by itself for keys and unique columns,
    // which this database already has.
    QVERIFY(test::storedIndexes(c).isEmpty());

    const Schema v2 = indexedSchema();
    v2.createOrUpgrade(c);
    QCOMPARE(Schema::storedVersion(c), 2);
    QCOMPARE(test::storedIndexes(c), IndexedCatalogue);
    // Building the indexes must leave the rows as they were: 100 + 200.
    QCOMPARE(c.scalar(u"select sum(Montant) from Ligne"_s).toLongLong(), 300);
    QCOMPARE(c.scalar(u"select count(*) from Trace"_s).toInt(), 1);

    v2.upgrade(c); // up to date: nothing to do
    // A step that runs again over indexes it already made does not fail.
    Schema::setMetaValue(c, u"schema_version"_s, u"1"_s);
    // The stored version was set back to 1 while the indexes stay in place, so the step for
    // version 2 meets its own earlier work.
    v2.upgrade(c);
    QCOMPARE(Schema::storedVersion(c), 2);
    // The same three indexes as before: none made twice, none gone.
    QCOMPARE(test::storedIndexes(c), IndexedCatalogue);
    QCOMPARE(c.scalar(u"select count(*) from Ligne"_s).toInt(), 2);
}

void TestSchema::upgradeThatCannotIndexChangesNothing()
{
    test::TestDatabase t;
    auto& c = t.connection();
    baseSchema().create(c);
    // Two rows with the same amount: the unique index of version 2 cannot be built.
    c.exec(u"insert into Ligne (Num_Famille, Num_Ligne, Montant) values (1, 1, 100), (1, 2, 100)"_s);
    // On Ligne the plain index is declared ahead of the unique one, so there can be work already
    // done when the duplicate amount stops the step.
    QVERIFY_THROWS_EXCEPTION(Error, indexedSchema().upgrade(c));
    QCOMPARE(c.transactionDepth(), 0);
    // The version must stay at 1, so that the step is tried again once the duplicate rows are
    // dealt with.
    QCOMPARE(Schema::storedVersion(c), 1);
    QVERIFY(test::storedIndexes(c).isEmpty()); // the indexes made before the failure are undone
    QCOMPARE(c.scalar(u"select count(*) from Ligne"_s).toInt(), 2);
}

// A table brought by version 2: made by that version's step, before the
// step's upgrades, with its indexes; a step run again finds it made; a new
// database has it at once.
void TestSchema::tableOfALaterVersion()
{
    // Builds a new schema at each call, as the test uses it in several roles.
    const auto v2 = [] {
        Schema s = baseSchema();
        Table journal("Journal", {{"Num_Famille", Int, Key}, {"Ligne", Int, Key}, {"Note", Text(10)}});
        // Ties the table to version 2. A database at version 1 lacks it, so the upgrade has to
        // create it.
        journal.since = 2;
        journal.index({"Note"}, 2);
        s.add(std::move(journal));
        // The step writes into Journal, so it can succeed only if the table has been made before
        // the step's own statements run.
        s.addUpgrade({2, [](Connection& c) { c.exec(u"insert into Journal (Num_Famille, Ligne) values (1, 1)"_s); }});
        return s;
    };
    // The table, its index and the step all carry the number 2 and make one version together, not
    // three.
    QCOMPARE(v2().version(), 2);
    test::TestDatabase t;
    auto& c = t.connection();
    baseSchema().create(c);
    v2().upgrade(c);
    QCOMPARE(Schema::storedVersion(c), 2);
    // The row comes from the step, which proves both that the table existed in time and that the
    // step ran once.
    QCOMPARE(c.scalar(u"select count(*) from Journal"_s).toInt(), 1);
    QVERIFY(test::storedIndexes(c).contains(u"ix_journal_note"_s));
    Schema::setMetaValue(c, u"schema_version"_s, u"1"_s);
    // The table is emptied but kept. The step inserts the key (1, 1) again, which the row already
    // there would have refused.
    c.exec(u"delete from Journal"_s);
    v2().upgrade(c);
    // The step ran again over a table it found in place, without trying to create it a second
    // time.
    QCOMPARE(c.scalar(u"select count(*) from Journal"_s).toInt(), 1);

    test::TestDatabase nouvelle(u"nouvelle"_s);
    v2().createOrUpgrade(nouvelle.connection());
    // The query works, so the table is there from the start, and the count of 0 shows that the
    // step's insert was not run.
    QCOMPARE(nouvelle.connection().scalar(u"select count(*) from Journal"_s).toInt(), 0);
}

// A main function with a core application only, since these tests need no window system. The moc
// file is included after it because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
