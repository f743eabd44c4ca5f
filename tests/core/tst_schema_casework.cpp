// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "db/Money.h"
#include "support/ReservedWords.h"
#include "support/TestDatabase.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace tulm;
using db::Money;
using db::Type;

namespace {

// Gives one fixed, non-null value per column type. Two rows built from it are therefore equal in
// each required column, which serverNumbersRows relies on. A type without a case falls through to
// an invalid QVariant, which stands for null.
QVariant sampleValue(Type type)
{
    switch (type) {
    case Type::Integer: return 1;
    case Type::BigInt: return qlonglong(1);
    case Type::Text:
    case Type::Memo: return QStringLiteral("x");
    case Type::Money: return QVariant::fromValue(Money::fromUnits(1));
    case Type::Bool: return false;
    case Type::Date: return QDate(2024, 1, 1);
    case Type::DateTime: return QDateTime(QDate(2024, 1, 1), QTime(8, 0));
    case Type::Time: return QTime(8, 0);
    case Type::Real: return 1.0;
    case Type::Blob: return QByteArray("x");
    }
    return {};
}

// A value for every required column the server does not fill itself.
QVariantMap requiredRow(const db::Table& t)
{
    // The map's keys are column names, and insert() turns them into both the column list and the
    // named parameters.
    QVariantMap row;
    for (const db::Column& c : t.columns)
        if (c.isRequired() && !c.isIdentity())
            row.insert(c.name, sampleValue(c.type));
    return row;
}

// Builds one insert statement with named parameters: {Num_Client: 1, Num_Debiteur: 7} gives
// "(Num_Client, Num_Debiteur) values (:Num_Client, :Num_Debiteur)". Both lists come from
// row.keys(), which QVariantMap returns sorted, so names and values stay paired. A refusal by the
// database leaves as db::Error, which the callers catch.
void insert(db::Connection& c, const QString& table, const QVariantMap& row)
{
    // Empty column and value lists are not valid SQL on SQLite or PostgreSQL, so a row with
    // nothing to set needs the "default values" form.
    if (row.isEmpty()) {
        c.exec(QStringLiteral("insert into %1 default values").arg(table));
        return;
    }
    QStringList params;
    for (const QString& col : row.keys())
        params << u':' + col;
    c.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, row.keys().join(u", "), params.join(u", ")),
           row);
}

} // namespace

// The slots share one schema and one database, built once in initTestCase. Tests that insert do so
// inside a db::Transaction that is rolled back when it leaves scope, so no row reaches the next
// case. Several checks read a whole table without a where clause and depend on that.
class TestSchemaCasework : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyTableIsCreated();
    void vatRateIsSeeded();
    void globalNumbersAreUnique_data();
    void globalNumbersAreUnique();
    void moneyRoundTripsExactly_data();
    void moneyRoundTripsExactly();
    void requiredColumnsRefuseNull_data();
    void requiredColumnsRefuseNull();
    void serverNumbersRows_data();
    void serverNumbersRows();
    void namesAvoidReservedWords();

private:
    // Filled in initTestCase and read afterwards, both to build rows and as the list of what
    // should exist.
    db::Schema m_schema;
    std::unique_ptr<test::TestDatabase> m_db;
};

void TestSchemaCasework::initTestCase()
{
    // The tables must be declared before create() runs, since create() works from what m_schema
    // holds.
    core::addCaseworkTables(m_schema);
    m_db = std::make_unique<test::TestDatabase>();
    m_schema.create(m_db->connection());
}

void TestSchemaCasework::everyTableIsCreated()
{
    // Adding or removing a casework table means changing this list too: it is compared for
    // equality with the declared names, so an extra table fails as well as a missing one.
    QStringList expected{
        "Client", "Debiteur", "Debiteur_P_amiable", "Debiteur_P_judiciaires", "P_amiable", "P_judiciaires",
        "Debiteur_Avocat", "Debiteur_Avocat_judicaires", "Avocat", "Debiteur_Facture_Client", "Debiteur_SMS",
        "Client_SMS", "Avocat_SMS", "Taux_HONORAIRES", "Taxe_Tva", "Trub", "Debiteur_Banque", "Client_List_Noir",
        "Client_Paiement_Liste_Noir", "Prospection", "Prospection_Reglement", "Reclamation",
        "Reclamation_Procedure", "Reclamation_SMS", "Message_SMS", "Nature_Creance", "Debiteur_Echeance",
        "Debiteur_Paiement", "Impression_Debiteur", "Avocat_Paiement", "Debiteur_Message_Admin",
        "Debiteur_Banque_Echeance", "Versement_Client", "Client_Control", "Debiteur_Import"};
    QStringList declared;
    for (const db::Table& t : m_schema.tables())
        declared << t.name;
    // Sorting both lists makes the order of declaration irrelevant to the comparison.
    std::sort(expected.begin(), expected.end());
    std::sort(declared.begin(), declared.end());
    QCOMPARE(declared, expected);

    // A declared table may still be absent from the database, so the names are also looked up
    // there. They are lowered first because PostgreSQL folds unquoted identifiers to lower case.
    const QStringList existing = m_db->tables();
    for (const QString& name : expected)
        QVERIFY2(existing.contains(name.toLower()), qPrintable(name));
}

void TestSchemaCasework::vatRateIsSeeded()
{
    db::Query q(m_db->connection(), QStringLiteral("select Taxe_Tva from Taxe_Tva"));
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.value(0, Type::Money).value<Money>(), Money::fromUnits(19));
    // Creating the schema must leave exactly one rate; a second row would make the select
    // ambiguous.
    QVERIFY(!q.next());
}

// Numbers that run over the whole table, whatever the row's own key: a second
// row with another key but the same number must be refused, so that numbering
// can retry instead of writing a duplicate.
void TestSchemaCasework::globalNumbersAreUnique_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantMap>("first");
    QTest::addColumn<QVariantMap>("other");
    QTest::addColumn<QVariantMap>("duplicate");

    // The duplicate (2, 7) repeats neither earlier pair, (1, 7) or (2, 8). A key over client and
    // debtor together would accept it, so only uniqueness of Num_Debiteur alone can refuse it.
    QTest::newRow("debtor number under another client")
        << "Debiteur" << QVariantMap{{"Num_Client", 1}, {"Num_Debiteur", 7}}
        << QVariantMap{{"Num_Client", 2}, {"Num_Debiteur", 8}} << QVariantMap{{"Num_Client", 2}, {"Num_Debiteur", 7}};
    // The duplicate takes the unused debtor number 3, so that the code is the one value that
    // clashes.
    QTest::newRow("debtor code on another debtor")
        << "Debiteur" << QVariantMap{{"Num_Client", 1}, {"Num_Debiteur", 1}, {"Num_Code_Debiteur", "D2024030042"}}
        << QVariantMap{{"Num_Client", 1}, {"Num_Debiteur", 2}, {"Num_Code_Debiteur", "D2024030043"}}
        << QVariantMap{{"Num_Client", 2}, {"Num_Debiteur", 3}, {"Num_Code_Debiteur", "D2024030042"}};
    QTest::newRow("bank-debtor number under another client")
        << "Debiteur_Banque" << QVariantMap{{"Num_Client", 1}, {"Num_Debiteur_Banque", 5}}
        << QVariantMap{{"Num_Client", 2}, {"Num_Debiteur_Banque", 6}}
        << QVariantMap{{"Num_Client", 2}, {"Num_Debiteur_Banque", 5}};
    // Client 2 with debtor 3 appears in neither earlier row, which leaves the invoice number as
    // the sole cause of refusal.
    QTest::newRow("invoice number under another debtor")
        << "Debiteur_Facture_Client"
        << QVariantMap{{"Num_Client", 1}, {"Num_Debiteur", 1}, {"Num_Facture", "F202701-000001"}}
        << QVariantMap{{"Num_Client", 1}, {"Num_Debiteur", 2}, {"Num_Facture", "F202701-000002"}}
        << QVariantMap{{"Num_Client", 2}, {"Num_Debiteur", 3}, {"Num_Facture", "F202701-000001"}};
}

void TestSchemaCasework::globalNumbersAreUnique()
{
    QFETCH(QString, table);
    QFETCH(QVariantMap, first);
    QFETCH(QVariantMap, other);
    QFETCH(QVariantMap, duplicate);
    db::Connection& c = m_db->connection();
    db::Transaction tx(c); // rolled back: the next case starts empty

    insert(c, table, first);
    insert(c, table, other); // another key with another number is fine
    // The failing insert comes last on purpose: after an error PostgreSQL refuses further
    // statements in the transaction until it is rolled back.
    try {
        insert(c, table, duplicate);
        QFAIL("the duplicate number was stored");
    } catch (const db::Error& e) {
        // A refusal for another reason, such as a missing required column, must not pass for a
        // uniqueness check.
        QVERIFY2(e.isUniqueViolation(), qPrintable(e.message()));
    }
}

void TestSchemaCasework::moneyRoundTripsExactly_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<qlonglong>("raw");

    // The raw values count ten-thousandths: 125000 is 12.5. This one is 2^53 + 1, which a double
    // cannot hold; a trip through floating point would bring back 9007199254740992.
    QTest::newRow("total claim beyond double precision") << "Debiteur" << "Creances_Total" << 9007199254740993LL;
    QTest::newRow("negative ten-thousandth") << "Debiteur_Paiement" << "Montant" << -1LL;
    QTest::newRow("fee rate 12.5 %") << "Taux_HONORAIRES" << "Taux_HONORAIRES" << 125000LL;
    QTest::newRow("half a cent") << "Versement_Client" << "Montant" << 50LL;
}

void TestSchemaCasework::moneyRoundTripsExactly()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(qlonglong, raw);
    db::Connection& c = m_db->connection();
    db::Transaction tx(c);

    // The table name must be one the schema declares, as the pointer is dereferenced at once.
    QVariantMap row = requiredRow(*m_schema.table(table));
    // Set after the required columns so that it replaces the sample value when the tested column
    // is itself required, as Taux_HONORAIRES is.
    row.insert(column, QVariant::fromValue(Money::fromRaw(raw)));
    insert(c, table, row);

    db::Query q(c, QStringLiteral("select %1 from %2").arg(column, table));
    q.exec();
    QVERIFY(q.next());
    // Comparing raw integers leaves no room for rounding or formatting to hide a difference.
    QCOMPARE(q.value(0, Type::Money).value<Money>().raw(), raw);
}

void TestSchemaCasework::requiredColumnsRefuseNull_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");

    // Identity columns cannot be listed here: requiredRow leaves them out, and the test would stop
    // at its check that the column is required.
    QTest::newRow("debtor number") << "Debiteur" << "Num_Debiteur";
    QTest::newRow("client number") << "Client" << "Num_Client";
    QTest::newRow("lawyer name") << "Avocat" << "Avocat";
    QTest::newRow("lawyer wilaya") << "Avocat" << "Wilaya";
    QTest::newRow("invoice number") << "Debiteur_Facture_Client" << "Num_Facture";
    QTest::newRow("fee bracket lower bound") << "Taux_HONORAIRES" << "De";
    QTest::newRow("fee bracket upper bound") << "Taux_HONORAIRES" << "A";
    QTest::newRow("fee bracket rate") << "Taux_HONORAIRES" << "Taux_HONORAIRES";
    QTest::newRow("VAT rate") << "Taxe_Tva" << "Taxe_Tva";
    QTest::newRow("instalment due date") << "Debiteur_Echeance" << "date_ech";
    QTest::newRow("cheque due date") << "Debiteur_Banque_Echeance" << "date_ech";
    QTest::newRow("complaint time") << "Reclamation" << "Date_Heur";
    QTest::newRow("settlement date") << "Prospection_Reglement" << "Date_r";
    QTest::newRow("settlement prospector") << "Prospection_Reglement" << "Prospecteur";
    QTest::newRow("credit date") << "Client_Paiement_Liste_Noir" << "Datep";
    QTest::newRow("verification client") << "Client_Control" << "Num_Client";
    QTest::newRow("text sent at") << "Debiteur_SMS" << "date_Envoi";
    QTest::newRow("template name") << "Message_SMS" << "Message1";
}

void TestSchemaCasework::requiredColumnsRefuseNull()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    db::Connection& c = m_db->connection();
    const QVariantMap full = requiredRow(*m_schema.table(table));
    // Guards the row itself: without it, removing an absent column would change nothing and the
    // second insert would repeat the complete row.
    QVERIFY2(full.contains(column), "the column is not declared required");

    {
        // The block ends this transaction before the next one opens. If the complete row stayed,
        // the second insert could be refused for a duplicate number and not for the missing
        // column.
        db::Transaction tx(c);
        insert(c, table, full); // the complete row is accepted
    }
    db::Transaction tx(c);
    QVariantMap missing = full;
    // The column is left out rather than bound to null, so a default on the server that filled it
    // in would also fail the test. If it was the only required column, the map is now empty and
    // insert() uses "default values".
    missing.remove(column);
    bool stored = true;
    try {
        insert(c, table, missing);
    } catch (const db::Error& e) {
        stored = false;
        QVERIFY2(!e.isUniqueViolation(), qPrintable(e.message()));
    }
    QVERIFY2(!stored, "a row without the column was stored");
}

// Rows whose number the database gives. Credits bought on the same day by the
// same client are two rows, not a clash.
void TestSchemaCasework::serverNumbersRows_data()
{
    QTest::addColumn<QString>("table");

    QTest::newRow("black list") << "Client_List_Noir";
    QTest::newRow("complaints") << "Reclamation";
    QTest::newRow("verification requests") << "Client_Control";
    QTest::newRow("print log") << "Impression_Debiteur";
    QTest::newRow("amicable catalogue") << "P_amiable";
    QTest::newRow("judicial catalogue") << "P_judiciaires";
    QTest::newRow("two credits on one day") << "Client_Paiement_Liste_Noir";
}

void TestSchemaCasework::serverNumbersRows()
{
    QFETCH(QString, table);
    db::Connection& c = m_db->connection();
    const db::Table& t = *m_schema.table(table);
    // Also protects the select below, which dereferences identity() for the column name.
    QVERIFY(t.identity());
    db::Transaction tx(c);

    // The two rows carry the same values, so a unique rule on any of the required columns, such as
    // client and date, would refuse the second one.
    insert(c, table, requiredRow(t));
    insert(c, table, requiredRow(t));

    db::Query q(c, QStringLiteral("select %1 from %2 order by %1").arg(t.identity()->name, table));
    q.exec();
    QVERIFY(q.next());
    const qlonglong a = q.value(0).toLongLong();
    QVERIFY(q.next());
    // The rows come back ordered by number, so the check is for two distinct numbers; gaps between
    // them are allowed.
    QVERIFY(q.value(0).toLongLong() > a);
    QVERIFY(!q.next());
}

// Identifiers are never quoted, so no table or column may be a key word.
void TestSchemaCasework::namesAvoidReservedWords()
{
    QSet<QString> serverWords; // the server's own list, in case it reserves more than ours
    if (test::TestDatabase::engine() == db::Engine::Postgres) {
        // In pg_get_keywords, R marks reserved words and T those reserved except as function or
        // type names. On SQLite the set stays empty and isReservedWord decides alone.
        db::Query q(m_db->connection(),
                    QStringLiteral("select word from pg_get_keywords() where catcode in ('R', 'T')"));
        q.exec();
        while (q.next())
            serverWords.insert(q.value(0).toString());
    }
    const auto reserved = [&](const QString& name) {
        return test::isReservedWord(name) || serverWords.contains(name.toLower());
    };
    // Names are gathered rather than failing at the first, so one run reports them all, columns in
    // the form table.column.
    QStringList offenders;
    for (const db::Table& t : m_schema.tables()) {
        if (reserved(t.name))
            offenders << t.name;
        for (const db::Column& col : t.columns)
            if (reserved(col.name))
                offenders << t.name + u'.' + col.name;
    }
    QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u", ")));
}

// Creates a QCoreApplication without the GUI part, so the test needs no display.
QTEST_GUILESS_MAIN(TestSchemaCasework)
#include "tst_schema_casework.moc"
