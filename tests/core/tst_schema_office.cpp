// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The back-office and administration tables, created on their own, with
// their seed rows.
#include "core/Passwords.h"
#include "core/Rights.h"
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Money.h"
#include "support/ReservedWords.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

using tulm::db::Connection;
using tulm::db::Money;
using tulm::db::Query;
using tulm::db::Schema;
using tulm::db::Transaction;
using tulm::db::Type;
using tulm::test::TestDatabase;

// The checks cover the names of tables and columns, then the seed rows, then keys, numbering and
// column widths. A test that writes needs its own Transaction, or the seed rows counted by the
// others would shift.
class TestSchemaOffice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everyTableIsCreated();
    void noNameIsReserved();
    void reservedListCoversTheServer();

    void configurationRowIsUnstampedWithZeroRates();
    void companyRowHoldsOnlyThePlaceholderName();
    void noUserIsCreated();
    void taskCatalogueHoldsEveryRightOnce();
    void taskCatalogue_data();
    void taskCatalogue();
    void weekdaysRunFromSundayToSaturday();

    void keyRefusesSecondRow_data();
    void keyRefusesSecondRow();
    void identityNumbersNewRows();
    void widenedSecretsFit();

private:
    static Schema officeSchema();
    qlonglong count(const QString& sql, const QVariantMap& params = {});

    std::unique_ptr<TestDatabase> m_db;
};

// Built anew at each call and returned by value, so a test that looks at the declarations alone
// needs no database.
Schema TestSchemaOffice::officeSchema()
{
    Schema s;
    tulm::core::addOfficeTables(s);
    return s;
}

// One database for the whole test; the tests that write do it inside a
// transaction they never commit, so every test sees the seeded state.
void TestSchemaOffice::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    officeSchema().create(m_db->connection());
}

// Releases the database as the last step of the run, before the test object itself goes.
void TestSchemaOffice::cleanupTestCase()
{
    m_db.reset();
}

// A null or a text that is no number comes back as 0, so this suits count queries. It reads
// through the shared connection and therefore sees the uncommitted rows of a Transaction open in
// the calling test.
qlonglong TestSchemaOffice::count(const QString& sql, const QVariantMap& params)
{
    return m_db->connection().scalar(sql, params).toLongLong();
}

// Two checks cover both directions. The loop asks the database for each expected table; the count
// compares the 23 names with the schema, so a table added there without being listed here fails
// too. Tables the database may hold beyond the schema are not counted.
void TestSchemaOffice::everyTableIsCreated()
{
    const QStringList expected{
        "personnel", "personnel_conge", "personnel_pointage", "personnel_retard", "personnel_avertissement",
        "personnel_salaire", "pret", "pret_retre", "acompte", "jour_justification", "compte", "order_virement",
        "comptes", "encaissement_decaissement", "utilisateur_rondi_veau", "societe", "utilisateur",
        "utilisateur_tache", "tache", "t_configuration", "categorie", "remise_de_cheque_natixis", "message_config"};
    const QStringList tables = m_db->tables();
    for (const QString& t : expected)
        QVERIFY2(tables.contains(t), qPrintable(t));
    // Both sizes are cast because QCOMPARE wants operands of one type.
    QCOMPARE(int(officeSchema().tables().size()), int(expected.size()));
}

// Names are gathered before the verdict, so one run reports every reserved one. A column is shown
// behind its table, as in table.column.
void TestSchemaOffice::noNameIsReserved()
{
    const Schema schema = officeSchema();
    QStringList reserved;
    for (const auto& t : schema.tables()) {
        if (tulm::test::isReservedWord(t.name))
            reserved << t.name;
        for (const auto& c : t.columns)
            if (tulm::test::isReservedWord(c.name))
                reserved << t.name + u'.' + c.name;
    }
    QVERIFY2(reserved.isEmpty(), qPrintable(reserved.join(u", ")));
}

// Checks the list that the previous test relies on. It works one way: a word the server reserves
// and the list lacks is a failure, while extra words in the list are accepted.
void TestSchemaOffice::reservedListCoversTheServer()
{
    if (TestDatabase::engine() != tulm::db::Engine::Postgres)
        QSKIP("the server's own key-word list is read on PostgreSQL");
    // Category R is fully reserved and T is reserved except as a function or type name; neither
    // can name a table or column without quotes. The server gives the words in lower case and the
    // list is searched in capitals, hence toUpper() below.
    QSqlQuery q = m_db->connection().exec(
        QStringLiteral("select word from pg_get_keywords() where catcode in ('R', 'T')"));
    QStringList missing;
    while (q.next())
        if (!tulm::test::postgresReservedWords().contains(q.value(0).toString().toUpper()))
            missing << q.value(0).toString();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
}

void TestSchemaOffice::configurationRowIsUnstampedWithZeroRates()
{
    // The count comes first because the query further down reads one row and would not notice a
    // second.
    QCOMPARE(count(QStringLiteral("select count(*) from t_configuration")), 1);
    // The cash box exists from the start: new cash movements are put on it.
    QCOMPARE(count(QStringLiteral("select count(*) from Comptes where Compte1 = 'CAISSE'")), 1);
    Query q(m_db->connection(),
            QStringLiteral("select date_mise_a_jour, Taux_utilisateur, Montant_Point from t_configuration"));
    q.exec();
    QVERIFY(q.next());
    // No date at all, as distinct from the day the database was made.
    QVERIFY(q.value(0).isNull());
    // The column is read as Type::Money so that the variant holds a Money; both amounts must equal
    // a default-built one.
    QCOMPARE(q.value(1, Type::Money).value<Money>(), Money());
    QCOMPARE(q.value(2, Type::Money).value<Money>(), Money());
}

void TestSchemaOffice::companyRowHoldsOnlyThePlaceholderName()
{
    QCOMPARE(count(QStringLiteral("select count(*) from societe")), 1);
    QSqlQuery q = m_db->connection().exec(QStringLiteral("select societe, adresse, gmail_password from societe"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("NOM DE LA SOCIETE"));
    // The columns the seed leaves out must be null and not empty text, so isNull() is asked rather
    // than isEmpty().
    QVERIFY(q.value(1).isNull());
    QVERIFY(q.value(2).isNull());
}

void TestSchemaOffice::noUserIsCreated()
{
    // Neither an account nor a granted task comes with the tables. The tests below can therefore
    // insert users such as 'a' without meeting a seeded name.
    QCOMPARE(count(QStringLiteral("select count(*) from utilisateur")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from utilisateur_tache")), 0);
}

void TestSchemaOffice::taskCatalogueHoldsEveryRightOnce()
{
    const QStringList rights = tulm::core::rightNames();
    // Equal sizes of the list and of its set mean that no right is named twice in the program
    // itself, before the table is looked at.
    QCOMPARE(rights.size(), tulm::core::RightCount);
    QCOMPARE(QSet<QString>(rights.begin(), rights.end()).size(), tulm::core::RightCount);

    QStringList missing;
    // Anything but 1 is reported, so the list named missing also catches a right seeded twice.
    for (const QString& right : rights)
        if (count(QStringLiteral("select count(*) from tache where tache = :t"), {{QStringLiteral("t"), right}}) != 1)
            missing << right;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
    // The rights, the 51 ribbon buttons and the skin gallery, none of them twice.
    QCOMPARE(count(QStringLiteral("select count(*) from tache")), tulm::core::RightCount + 52);
    // 52 is the 51 buttons plus the gallery. The count above catches a row too many or too few;
    // this one, over distinct names, falls short when a name stands twice.
    QCOMPARE(count(QStringLiteral("select count(distinct tache) from tache")), tulm::core::RightCount + 52);
}

void TestSchemaOffice::taskCatalogue_data()
{
    // The rows pick kinds of names that are easily lost or altered on the way in: an accent, a
    // trailing underscore, a right that looks like a button.
    QTest::addColumn<QString>("task");
    QTest::newRow("first right") << QStringLiteral("Client_Ajoutter");
    QTest::newRow("accented right") << QString::fromUtf8("Ajouter_Catégorie");
    QTest::newRow("right read by no form") << QStringLiteral("Paiement_utilisateur_Tous");
    QTest::newRow("right named like a button") << QStringLiteral("B_Stat_Paie");
    QTest::newRow("ribbon button") << QStringLiteral("B_Client");
    QTest::newRow("administration button") << QStringLiteral("B_Tache");
    QTest::newRow("trailing underscore") << QStringLiteral("B_Reparer_Base_");
    QTest::newRow("skin gallery") << QStringLiteral("B_Affichage");
}

void TestSchemaOffice::taskCatalogue()
{
    QFETCH(QString, task);
    QSqlQuery q = m_db->connection().exec(
        QStringLiteral("select tache, button, forme1, type1 from tache where tache = :t"), {{QStringLiteral("t"), task}});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), task); // read back exactly, accents included
    // The seed fills the name alone. The last check makes sure that the row found is the only one.
    QVERIFY(q.value(1).isNull());
    QVERIFY(q.value(2).isNull());
    QVERIFY(q.value(3).isNull());
    QVERIFY(!q.next());
}

void TestSchemaOffice::weekdaysRunFromSundayToSaturday()
{
    QSqlQuery q = m_db->connection().exec(QStringLiteral(
        "select Num_Jour, Jour, Nombre_Jour_Justifier, Nombre_Jour_Non_Justifier from Jour_Justification order by Num_Jour"));
    const QStringList names{"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"};
    // day counts from 0 for the list while Num_Jour counts from 1: Dimanche is entry 0 with number
    // 1, Mercredi entry 3 with number 4.
    int day = 0;
    while (q.next()) {
        QCOMPARE(q.value(0).toInt(), day + 1);
        // value() returns a default for a position past the end, so a row after the seventh does
        // not read outside the list.
        QCOMPARE(q.value(1).toString(), names.value(day));
        QCOMPARE(q.value(2).toInt(), 0);
        QCOMPARE(q.value(3).toInt(), 0);
        ++day;
    }
    // A table that stopped early would pass the loop, so the number of rows is checked as well.
    QCOMPARE(day, 7);
}

void TestSchemaOffice::keyRefusesSecondRow_data()
{
    // The test runs each statement twice. The values stay clear of the seed rows, for instance
    // BANQUE and not CAISSE, because the first insert has to succeed.
    QTest::addColumn<QString>("insert");
    // Numbered rows rely on the key refusing a number another workstation took.
    QTest::newRow("cash movement number")
        << QStringLiteral("insert into Encaissement_Decaissement (Num, Datep) values (7, '2024-01-02')");
    QTest::newRow("transfer order number") << QStringLiteral("insert into Order_Virement (Num) values (7)");
    QTest::newRow("remitted cheque number") << QStringLiteral("insert into REMISE_DE_CHEQUE_NATIXIS (Num) values (7)");
    QTest::newRow("payslip of the same month")
        << QStringLiteral("insert into Personnel_Salaire (Num, Annee, Mois) values (1, 2024, 3)");
    QTest::newRow("loan instalment of the same month")
        << QStringLiteral("insert into Pret_Retre (Num, Datep, Annee, Mois) values (1, '2024-01-02', 2024, 3)");
    QTest::newRow("task granted twice")
        << QStringLiteral("insert into utilisateur_tache (utilisateur, tache, valide) values ('a', 'B_Client', '1')");
    QTest::newRow("user name") << QStringLiteral("insert into utilisateur (utilisateur, admin) values ('a', '1')");
    QTest::newRow("category") << QStringLiteral("insert into Categorie (Categorie) values ('Loyer')");
    QTest::newRow("cash account") << QStringLiteral("insert into Comptes (Compte1) values ('BANQUE')");
}

void TestSchemaOffice::keyRefusesSecondRow()
{
    QFETCH(QString, insert);
    Connection& c = m_db->connection();
    // Left uncommitted, so the first row disappears with tx and the next data row starts from the
    // seed again.
    Transaction tx(c);
    // Stands outside the try: an error on the first insert is a real failure and must not pass for
    // the expected refusal.
    c.exec(insert);
    try {
        c.exec(insert);
        QFAIL("the second row was accepted");
    } catch (const tulm::db::Error& e) {
        // Asking for a unique violation tells the key's refusal from other errors, such as a null
        // in a required column. No statement follows it, as PostgreSQL rejects further ones in a
        // transaction that has failed.
        QVERIFY2(e.isUniqueViolation(), qPrintable(e.message()));
    }
}

void TestSchemaOffice::identityNumbersNewRows()
{
    Connection& c = m_db->connection();
    Transaction tx(c);
    c.exec(QStringLiteral("insert into Personnel (Nom) values ('A')"));
    c.exec(QStringLiteral("insert into Personnel (Nom) values ('B')"));
    // Two different numbers are asked for, not particular ones: a PostgreSQL sequence does not
    // take its numbers back on rollback, so the values can depend on earlier inserts.
    QCOMPARE(count(QStringLiteral("select count(distinct Num) from Personnel where Num is not null")), 2);

    // Appointments are numbered over all users, not per user.
    c.exec(QStringLiteral("insert into utilisateur_Rondi_veau (utilisateur, Caption) values ('a', 'x')"));
    c.exec(QStringLiteral("insert into utilisateur_Rondi_veau (utilisateur, Caption) values ('b', 'y')"));
    // Numbering per user would give both rows the same ID, and the count would be 1.
    QCOMPARE(count(QStringLiteral("select count(distinct ID) from utilisateur_Rondi_veau where ID is not null")), 2);
}

void TestSchemaOffice::widenedSecretsFit()
{
    Connection& c = m_db->connection();
    Transaction tx(c);
    // A real hash as the users window stores it, and the longest encoded
    // string libsodium can produce (crypto_pwhash_STRBYTES - 1).
    const QString hash = tulm::core::hashPassword(QStringLiteral("Mot de passe é"));
    const QString longest(127, u'h');
    int n = 0;
    // SQLite does not enforce a declared text length, so a column too narrow shows up on
    // PostgreSQL. Comparing what is read back also catches a value stored cut short.
    for (const QString& pass : {hash, longest}) {
        // Gives u1, then u2: the user name is a key and both rows live in the same transaction.
        const QString user = QStringLiteral("u%1").arg(++n);
        Query q(c, QStringLiteral("insert into utilisateur (utilisateur, pass, admin) values (:u, :p, :a)"));
        q.bind(QStringLiteral("u"), user).bind(QStringLiteral("p"), pass).bind(QStringLiteral("a"), true);
        q.exec();
        QCOMPARE(c.scalar(QStringLiteral("select pass from utilisateur where utilisateur = :u"),
                          {{QStringLiteral("u"), user}}).toString(), pass);
    }

    // A 100-character password of four-byte characters, encrypted and encoded:
    // "v1:" + base64(12-byte nonce + 400 bytes + 16-byte tag).
    const QString encrypted = QStringLiteral("v1:") + QString(572, u'A');
    // The bytes are 12 + 400 + 16 = 428. Base64 turns each started group of 3 into 4 characters;
    // 143 groups make 572, and the prefix brings the text to 575. Its content is filler, since the
    // length is what is tried. The update needs no where clause because the table holds one row.
    c.exec(QStringLiteral("update societe set gmail_password = :p"), {{QStringLiteral("p"), encrypted}});
    QCOMPARE(c.scalar(QStringLiteral("select gmail_password from societe")).toString(), encrypted);
}

QTEST_GUILESS_MAIN(TestSchemaOffice)
#include "tst_schema_office.moc"
