// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The secondary indexes of the application's database: made with a new
// database, added to one made before them, and serving what the windows
// search and join on.
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "support/Catalogue.h"
#include "support/TestDatabase.h"

#include <QTest>

#include <memory>

using namespace tulm;
using namespace Qt::StringLiterals;
using test::StoredIndex;

namespace {

const db::Schema& app()
{
    return core::appSchema();
}

// What the catalogue must hold: every declared index, nothing else.
QMap<QString, StoredIndex> declaredIndexes()
{
    // Keyed by index name, so two declarations sharing a name would collapse into one entry, the
    // later replacing the earlier. The map is compared whole with the catalogue: an index too many
    // fails as surely as one too few.
    QMap<QString, StoredIndex> out;
    for (const db::Table& t : app().tables())
        for (const db::Index& ix : t.indexes) {
            QStringList columns;
            // Table and column names go in lower case, as PostgreSQL folds unquoted names; the
            // index name goes in as declared. The column order is kept, so an index on (a, b) does
            // not equal one on (b, a).
            for (const QString& c : ix.columns)
                columns << c.toLower();
            out.insert(ix.name, {t.name.toLower(), columns, ix.unique});
        }
    return out;
}

// The application's tables with the indexes an older version made: those
// brought up to that version, and the agent's index as version 2 made it
// (version 5 widened it).
db::Schema olderVersion(int version)
{
    db::Schema s;
    // Each table is taken by value: its indexes are cut down below and it is then moved into the
    // result, while the application's schema stays whole for the upgrade that follows.
    for (db::Table t : app().tables()) {
        if (t.since > version)
            continue;
        // Filters on the version that introduced each index. With version 1 none is left, which
        // the upgrade test checks on the database itself.
        std::erase_if(t.indexes, [version](const db::Index& ix) { return ix.since > version; });
        // Added after the filter, because the index declared today is the wider one and is erased
        // for a version before it. The upgrade test looks for this one under the name
        // ix_debiteur_utilisateur.
        if (t.name == u"Debiteur"_s && version >= core::VersionIndex)
            t.index({"utilisateur"}, core::VersionIndex);
        s.add(std::move(t));
    }
    return s;
}

// On PostgreSQL the planner reads a few empty pages faster than an index:
// forbid the scan so that the plan says whether an index could serve.
void preferIndexes(db::Connection& c)
{
    // Turning the setting off makes a sequential scan very costly but not impossible: a query
    // without a usable index still gets one, and its test fails. The setting belongs to the
    // session, so each connection whose plan is read needs this call. SQLite is left as it is.
    if (c.engine() == db::Engine::Postgres)
        c.exec(u"set enable_seqscan = off"_s);
}

// Used in the list of look-ups and again before and after the upgrade, so the same words are tried
// on a new database and on an old one.
const QString AgentsDebtors = u"select * from Debiteur where utilisateur = 'agent1'"_s;

} // namespace

// The look-ups share the database made by initTestCase(); each row of the upgrade test builds its
// own, because it starts from an older schema. Qt Test runs the slots in the order declared and
// calls a slot once for every row of its _data twin.
class TestSchemaIndexes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void newDatabaseHasEveryIndex();
    void windowsSearchByIndex_data();
    void windowsSearchByIndex();
    void upgradeAddsIndexesAndKeepsRows_data();
    void upgradeAddsIndexesAndKeepsRows();

private:
    // Made in initTestCase() and released with the test object. The tests that use it read the
    // catalogue and plans and add no rows.
    std::unique_ptr<test::TestDatabase> m_db;
};

void TestSchemaIndexes::initTestCase()
{
    // A failure in initTestCase() keeps the test functions from running, so a schema whose version
    // differs from the constant is reported once, here.
    QCOMPARE(app().version(), core::VersionSchema);
    m_db = std::make_unique<test::TestDatabase>();
    app().createOrUpgrade(m_db->connection());
    preferIndexes(m_db->connection());
}

void TestSchemaIndexes::newDatabaseHasEveryIndex()
{
    QCOMPARE(db::Schema::storedVersion(m_db->connection()), core::VersionSchema);
    const QMap<QString, StoredIndex> declared = declaredIndexes();
    // The last comparison checks the database against the same declarations that made it, so an
    // index dropped from the schema would vanish from both sides unnoticed. Naming these two keeps
    // them from being lost that way.
    QVERIFY(declared.contains(u"ix_debiteur_utilisateur_creances_total_num_client_num_debiteur"_s));
    QVERIFY(declared.contains(u"ix_debiteur_paiement_num_client_num_debiteur_regler_montant"_s));
    QCOMPARE(test::storedIndexes(m_db->connection()), declared);
}

// Each look-up of a window, with its values written in: the table is reached
// through an index (a key, a unique column or a secondary index), never scanned.
void TestSchemaIndexes::windowsSearchByIndex_data()
{
    QTest::addColumn<QString>("select");
    // This fragment and the next open with a space because they are glued directly behind a table
    // or column name.
    const QString ofDebtor = u" where Num_Client = 3 and Num_Debiteur = 41"_s;
    // between takes in both ends, so this is the seven days from 1 to 7 March. The appointments
    // row spells the same week as from the 1st to before the 8th, which also keeps a time of day
    // on the 7th.
    const QString week = u" between '2027-03-01' and '2027-03-07'"_s;
    // No row has to match these values, since the plan is what gets checked. A week for one agent
    // and a week for all agents are separate rows: an index that leads with the agent may serve
    // the first and not the second.
    const struct {
        const char* name;
        QString select;
    } rows[] = {
        {"debtors of a client", u"select * from Debiteur where Num_Client = 3"_s},
        {"debtors of an agent", AgentsDebtors},
        {"debtor by name", u"select * from Debiteur where Nom = 'BENALI' and Prenom = 'KARIM'"_s},
        {"debtor by surname", u"select * from Debiteur where Nom = 'BENALI'"_s},
        {"debtor by company", u"select * from Debiteur where Societe = 'SARL BENALI'"_s},
        {"debtor by code", u"select * from Debiteur where Num_Code_Debiteur = 'D202101010001'"_s},
        {"debtor by number", u"select * from Debiteur where Num_Debiteur = 41"_s},
        {"payments", u"select * from Debiteur_Paiement"_s + ofDebtor},
        {"instalments", u"select * from Debiteur_Echeance"_s + ofDebtor},
        {"amicable steps", u"select * from Debiteur_P_amiable"_s + ofDebtor},
        {"judicial steps", u"select * from Debiteur_P_judiciaires"_s + ofDebtor},
        {"lawyer assignments", u"select * from Debiteur_Avocat"_s + ofDebtor},
        {"steps of an assignment", u"select * from Debiteur_Avocat_judicaires"_s + ofDebtor + u" and Num = 2"_s},
        {"invoices", u"select * from Debiteur_Facture_Client"_s + ofDebtor},
        {"debtor SMS", u"select * from Debiteur_SMS"_s + ofDebtor},
        {"print log", u"select * from Impression_Debiteur"_s + ofDebtor},
        {"admin notes", u"select * from Debiteur_Message_Admin"_s + ofDebtor},
        {"files of a lawyer", u"select * from Debiteur_Avocat where Num_Avocat = 5"_s},
        {"payments of a lawyer", u"select * from Avocat_Paiement where Num_Avocat = 5"_s},
        {"lawyer SMS", u"select * from Avocat_SMS where Num_Avocat = 5"_s},
        {"client by name", u"select * from Client where Nom = 'BENALI' and Prenom = 'KARIM'"_s},
        {"client SMS", u"select * from Client_SMS where Num_Client = 3"_s},
        {"black list by name", u"select * from Client_List_Noir where Nom = 'BENALI' and Prenom = 'KARIM'"_s},
        {"black-list credits of a client", u"select * from Client_Paiement_Liste_Noir where Num_Client = 3"_s},
        {"settlements of a prospector", u"select * from Prospection_Reglement where Prospecteur = 'SAIDI'"_s},
        {"bank debtors of a client", u"select * from Debiteur_Banque where Num_Client = 3"_s},
        {"bank debtors of an agent", u"select * from Debiteur_Banque where utilisateur = 'agent1'"_s},
        {"cheques of a bank debtor",
         u"select * from Debiteur_Banque_Echeance where Num_Client = 3 and Num_Debiteur_Banque = 8"_s},
        {"amicable reminders of an agent",
         u"select * from Debiteur_P_amiable where utilisateur = 'agent1' and Date_Rappel"_s + week},
        {"amicable reminders of every agent", u"select * from Debiteur_P_amiable where Date_Rappel"_s + week},
        {"judicial reminders of an agent",
         u"select * from Debiteur_P_judiciaires where utilisateur = 'agent1' and Date_Rappel"_s + week},
        {"lawyer-step reminders of an agent",
         u"select * from Debiteur_Avocat_judicaires where utilisateur = 'agent1' and Date_Rappel"_s + week},
        {"instalments due of an agent",
         u"select * from Debiteur_Echeance where utilisateur = 'agent1' and date_ech"_s + week},
        {"instalments due of every agent", u"select * from Debiteur_Echeance where date_ech"_s + week},
        {"appointments of an agent",
         u"select * from utilisateur_Rondi_veau where utilisateur = 'agent1' and Start >= '2027-03-01' "
         "and Start < '2027-03-08'"_s},
        {"calendar of an agent", u"select * from utilisateur_Rondi_veau where utilisateur = 'agent1'"_s},
        {"cheque reminders of an agent",
         u"select * from Debiteur_Banque_Echeance where utilisateur = 'agent1' and date_Rappel"_s + week},
        {"cheques by due date", u"select * from Debiteur_Banque_Echeance where date_ech"_s + week},
        {"movements of a cash account",
         u"select * from Encaissement_Decaissement where Compte1 = 'CAISSE'"_s},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.select;
}

void TestSchemaIndexes::windowsSearchByIndex()
{
    QFETCH(QString, select);
    db::Connection& c = m_db->connection();
    // The engine goes along with the plan because SQLite and PostgreSQL word theirs differently.
    // On failure the plan is printed whole.
    const QStringList plan = test::queryPlan(c, select);
    QVERIFY2(test::planSearchesByIndex(c.engine(), plan), qPrintable(plan.join(u'\n')));
}

void TestSchemaIndexes::upgradeAddsIndexesAndKeepsRows_data()
{
    // The starting version also decides what is expected: version 1 has no secondary index and the
    // later one has the agents' index, so one test body covers both.
    QTest::addColumn<int>("version");
    QTest::newRow("tables only") << 1;
    QTest::newRow("indexes of the periods") << core::VersionIndexPeriodes;
}

// Builds a database as an older program left it, fills it, upgrades it and compares the outcome
// with the declarations; then winds the version back and upgrades again. The steps share one
// connection, so each check relies on those before it.
void TestSchemaIndexes::upgradeAddsIndexesAndKeepsRows()
{
    QFETCH(int, version);
    test::TestDatabase old(u"ancienne"_s);
    db::Connection& c = old.connection();
    olderVersion(version).create(c);
    // The upgrade starts from the stored version, so the old database must carry the old number
    // and not the current one.
    QCOMPARE(db::Schema::storedVersion(c), version);
    // For version 1 this compares true with true, for the later version false with false.
    QCOMPARE(test::storedIndexes(c).isEmpty(), version == 1);
    QCOMPARE(test::storedIndexes(c).contains(u"ix_debiteur_utilisateur"_s), version > 1);
    // The rows go in before the upgrade so that they can be looked for after it: two BENALI of
    // agent1, one SAIDI of agent2, then one instalment.
    c.exec(u"insert into Debiteur (Num_Client, Num_Debiteur, Nom, Prenom, utilisateur) values "
           "(1, 1, 'BENALI', 'KARIM', 'agent1'), (1, 2, 'SAIDI', 'AMEL', 'agent2'), (2, 3, 'BENALI', 'NADIA', 'agent1')"_s);
    c.exec(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech, utilisateur) values "
           "(1, 1, 1, '2027-03-02', 'agent1')"_s);
    preferIndexes(c);
    // With version 1 the plan has to be a scan. Without this check, the search by index after the
    // upgrade could owe nothing to the upgrade.
    QCOMPARE(test::planSearchesByIndex(c.engine(), test::queryPlan(c, AgentsDebtors)), version > 1);

    // The program connecting to it brings it up to date.
    app().createOrUpgrade(c);
    QCOMPARE(db::Schema::storedVersion(c), core::VersionSchema);
    QCOMPARE(test::storedIndexes(c), declaredIndexes());
    QVERIFY(test::planSearchesByIndex(c.engine(), test::queryPlan(c, AgentsDebtors)));
    // Debtors 1 and 3 match, and debtor 2 is still AMEL: the values survived, not just the number
    // of rows.
    QCOMPARE(c.scalar(u"select count(*) from Debiteur where utilisateur = 'agent1' and Nom = 'BENALI'"_s).toInt(), 2);
    QCOMPARE(c.scalar(u"select Prenom from Debiteur where Num_Debiteur = 2"_s).toString(), u"AMEL"_s);
    QCOMPARE(c.scalar(u"select count(*) from Debiteur_Echeance"_s).toInt(), 1);

    // Once up to date nothing runs again; and a step run over indexes it
    // already made (an interrupted start, a version put back) does not fail.
    app().createOrUpgrade(c);
    // Puts the recorded version back while the indexes stay in place, so upgrade() goes through
    // steps whose work is already done.
    db::Schema::setMetaValue(c, u"schema_version"_s, QString::number(version));
    app().upgrade(c);
    QCOMPARE(db::Schema::storedVersion(c), core::VersionSchema);
    QCOMPARE(test::storedIndexes(c), declaredIndexes());
    // Still the three debtors inserted above: the repeated steps neither emptied the table nor
    // doubled its rows.
    QCOMPARE(c.scalar(u"select count(*) from Debiteur"_s).toInt(), 3);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSchemaIndexes)
#include "tst_schema_indexes.moc"
