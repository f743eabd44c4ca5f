// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Money.h"
#include "db/PgRows.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"

#include <QSqlRecord>
#include <QtTest>

#include <ctime>
#include <limits>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Money;
using db::Type;

Q_DECLARE_METATYPE(db::Type)

class TestConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void nestedTransactions();
    void failedCommitLeavesNoTransaction();
    void uniqueViolation_data();
    void uniqueViolation();
    void roundTrip_data();
    void roundTrip();
    void serverNow();
    void missingDatabase();
    void busyDatabaseIsSaidInFrench();
    void statementsAreKeptUntilReconnect();
    void statementWhileRowsAreRead_data();
    void statementWhileRowsAreRead();
    void sameTextInUseGetsItsOwnStatement();
    void failureInAbortedTransactionThenReuse();
};

void TestConnection::initTestCase()
{
    // A workstation away from UTC: a driver that shifts date-times by the
    // local offset is caught by the round trips.
    qputenv("TZ", "Africa/Algiers");
    tzset();
    QCOMPARE(QDateTime(QDate(2024, 1, 1), QTime(12, 0)).offsetFromUtc(), 3600);
}

void TestConnection::nestedTransactions()
{
    test::TestDatabase t;
    auto& c = t.connection();
    c.exec(u"create table Essai (Num INTEGER not null primary key)"_s);
    const auto insert = [&](int n) { c.exec(u"insert into Essai (Num) values (:n)"_s, {{u"n"_s, n}}); };
    const auto count = [&] { return c.scalar(u"select count(*) from Essai"_s).toInt(); };

    c.begin();
    insert(1);
    c.begin(); // a savepoint
    QCOMPARE(c.transactionDepth(), 2);
    insert(2);
    c.rollback(); // undoes 2 only
    QCOMPARE(count(), 1);
    c.begin();
    insert(3);
    c.begin();
    insert(4);
    c.commit();
    c.commit();
    QCOMPARE(c.transactionDepth(), 1);
    c.commit();
    QCOMPARE(c.transactionDepth(), 0);
    QCOMPARE(c.scalar(u"select sum(Num) from Essai"_s).toInt(), 1 + 3 + 4);

    // A failed statement inside a savepoint: rolling the savepoint back
    // leaves the outer transaction usable (PostgreSQL aborts it otherwise).
    c.begin();
    insert(5);
    c.begin();
    QVERIFY_THROWS_EXCEPTION(db::Error, insert(5));
    c.rollback();
    insert(6);
    c.rollback(); // the outer one: 5 and 6 go
    QCOMPARE(count(), 3);
    {
        db::Transaction tx(c);
        insert(7);
    } // not committed: rolled back
    QCOMPARE(count(), 3);
    QVERIFY_THROWS_EXCEPTION(db::Error, c.commit());
}

void TestConnection::failedCommitLeavesNoTransaction()
{
    // A constraint checked only at commit makes the commit itself fail.
    test::TestDatabase t;
    auto& c = t.connection();
    const bool postgres = c.engine() == db::Engine::Postgres;
    if (postgres) {
        c.exec(u"create table Essai (Num INTEGER not null, constraint u unique (Num) deferrable initially deferred)"_s);
    } else {
        c.exec(u"pragma foreign_keys = on"_s);
        c.exec(u"create table Parent (Num INTEGER primary key)"_s);
        c.exec(u"insert into Parent (Num) values (2)"_s);
        c.exec(u"create table Essai (Num INTEGER references Parent (Num) deferrable initially deferred)"_s);
    }
    c.begin();
    c.exec(u"insert into Essai (Num) values (1)"_s);
    if (postgres)
        c.exec(u"insert into Essai (Num) values (1)"_s);
    try {
        c.commit();
        QFAIL("the commit should fail");
    } catch (const db::Error& e) {
        QCOMPARE(e.isUniqueViolation(), postgres);
    }
    QCOMPARE(c.transactionDepth(), 0);
    QCOMPARE(c.scalar(u"select count(*) from Essai"_s).toInt(), 0);
    c.begin(); // the connection is usable again
    c.exec(u"insert into Essai (Num) values (2)"_s);
    c.commit();
    QCOMPARE(c.scalar(u"select count(*) from Essai"_s).toInt(), 1);
}

void TestConnection::uniqueViolation_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("unique");
    QTest::newRow("primary key") << u"insert into Client (Num_Client, Nom) values (1, 'X')"_s << true;
    QTest::newRow("composite key") << u"insert into Debiteur (Num_Client, Num_Debiteur, Nom) values (1, 1, 'X')"_s
                                   << true;
    QTest::newRow("unique column")
        << u"insert into Debiteur (Num_Client, Num_Debiteur, Nom, Num_Code) values (3, 1, 'X', 'C1-1')"_s << true;
    QTest::newRow("not null") << u"insert into Client (Num_Client) values (9)"_s << false;
    QTest::newRow("syntax") << u"insert into Client values values"_s << false;
    QTest::newRow("missing table") << u"select * from Absente"_s << false;
}

void TestConnection::uniqueViolation()
{
    QFETCH(QString, statement);
    QFETCH(bool, unique);
    test::TestDatabase t;
    test::createTestData(t.connection());
    try {
        t.connection().exec(statement);
        QFAIL("the statement should fail");
    } catch (const db::Error& e) {
        QCOMPARE(e.isUniqueViolation(), unique);
        QCOMPARE(e.statement(), statement);
        QVERIFY(!e.message().isEmpty());
    }
}

void TestConnection::roundTrip_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored"); // as the server shows it, when it is a date or time
    QTest::newRow("date") << Type::Date << QVariant(QDate(2024, 2, 29)) << u"2024-02-29"_s;
    QTest::newRow("date early") << Type::Date << QVariant(QDate(1961, 12, 31)) << u"1961-12-31"_s;
    QTest::newRow("date-time") << Type::DateTime << QVariant(QDateTime(QDate(2024, 3, 31), QTime(2, 30, 15, 123)))
                               << u"2024-03-31 02:30:15.123"_s;
    QTest::newRow("date-time midnight") << Type::DateTime << QVariant(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)))
                                        << u"2023-12-31 23:59:59.999"_s;
    QTest::newRow("time") << Type::Time << QVariant(QTime(23, 59, 59, 999)) << u"23:59:59.999"_s;
    QTest::newRow("time morning") << Type::Time << QVariant(QTime(0, 0, 1)) << u"00:00:01"_s;
    QTest::newRow("money") << Type::Money << QVariant::fromValue(Money::fromRaw(-12345678)) << QString();
    QTest::newRow("money large") << Type::Money << QVariant::fromValue(Money::fromRaw(std::numeric_limits<qint64>::max()))
                                 << QString();
    QTest::newRow("bool true") << Type::Bool << QVariant(true) << QString();
    QTest::newRow("bool false") << Type::Bool << QVariant(false) << QString();
    QTest::newRow("text") << Type::Text << QVariant(u"Société « Ü » — الجزائر"_s) << QString();
    QTest::newRow("big integer") << Type::BigInt << QVariant(qlonglong(9000000000123LL)) << QString();
    QTest::newRow("null date") << Type::Date << QVariant() << QString();
}

void TestConnection::roundTrip()
{
    QFETCH(Type, type);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    test::TestDatabase t;
    auto& c = t.connection();
    const db::Column column("Valeur", db::ColumnType{type, type == Type::Text ? 100 : 0});
    c.exec(u"create table Essai (Num INTEGER not null, "_s + c.dialect().columnDefinition(column, false) + u')');
    db::Query insert(c, u"insert into Essai (Num, Valeur) values (1, :v)"_s);
    insert.bind(u"v"_s, value, type);
    insert.exec();

    db::Query read(c, u"select Valeur from Essai"_s);
    read.exec();
    QVERIFY(read.next());
    const QVariant back = read.value(0, type);
    if (!value.isValid()) {
        QVERIFY(back.isNull());
        return;
    }
    QCOMPARE(back.metaType(), value.metaType());
    QCOMPARE(back, value);
    if (type == Type::DateTime)
        QCOMPARE(back.toDateTime().timeSpec(), Qt::LocalTime);
    read.sql().finish();

    if (!stored.isEmpty()) {
        // The server holds the wall-clock value, whatever the workstation's zone.
        const QString text = c.scalar(u"select cast(Valeur as varchar(40)) from Essai"_s).toString();
        QCOMPARE(text.left(stored.size()), stored);
        QVERIFY(text.size() == stored.size() || text.mid(stored.size()).contains(QRegularExpression(u"^(\\.0+)?$"_s)));
    }
    // The server finds the row by the value bound the same way.
    db::Query same(c, u"select count(*) from Essai where Valeur = :v"_s);
    same.bind(u"v"_s, value, type).exec();
    QVERIFY(same.next());
    QCOMPARE(same.value(0).toInt(), 1);
    if (type == Type::DateTime) {
        // A period of days on a date-time column: [D1, D2 + 1 day).
        const QDate day = value.toDateTime().date();
        db::Query period(c, u"select count(*) from Essai where Valeur >= :d1 and Valeur < :d2"_s);
        period.bind(u"d1"_s, day, type).bind(u"d2"_s, day.addDays(1), type).exec();
        QVERIFY(period.next());
        QCOMPARE(period.value(0).toInt(), 1);
    }
}

void TestConnection::serverNow()
{
    test::TestDatabase t;
    auto& c = t.connection();
    // The server's own reading of its clock, as text, against serverNow().
    const QString sql = c.engine() == db::Engine::Postgres
                            ? u"select cast(localtimestamp(3) as varchar(40))"_s
                            : u"select strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')"_s;
    const QDateTime server = QDateTime::fromString(c.scalar(sql).toString().left(19), u"yyyy-MM-dd HH:mm:ss"_s);
    QVERIFY(server.isValid());
    const QDateTime now = c.serverNow();
    QVERIFY2(qAbs(server.secsTo(now)) <= 5, qPrintable(server.toString() + u" / "_s + now.toString()));
    const QDateTime fixed(QDate(2025, 6, 30), QTime(16, 45));
    c.setClockOverride([&] { return fixed; });
    QCOMPARE(c.serverNow(), fixed);
    c.setClockOverride({});
    QVERIFY(qAbs(c.serverNow().secsTo(now)) <= 5);
}

void TestConnection::missingDatabase()
{
    test::TestDatabase t;
    db::ConnectionParams p = t.params();
    p.database = u"tulm_absente_%1"_s.arg(QCoreApplication::applicationPid());
    QVERIFY(!db::Connection::databaseExists(p));
    db::Connection other(u"absente"_s);
    try {
        other.open(p);
        QFAIL("opened a database that does not exist");
    } catch (const db::Error& e) {
        QCOMPARE(e.kind(), db::Error::Kind::Connection);
    }
    db::Connection::createDatabase(p);
    QVERIFY(db::Connection::databaseExists(p));
    QVERIFY(db::Connection::listDatabases(p).contains(p.database));
    db::Connection::dropDatabase(p);
    QVERIFY(!db::Connection::databaseExists(p));
    p.database = u"x; drop database postgres"_s;
    QVERIFY_THROWS_EXCEPTION(db::Error, db::Connection::createDatabase(p));
}

void TestConnection::busyDatabaseIsSaidInFrench()
{
    if (test::TestDatabase::engine() == db::Engine::Postgres)
        QSKIP("PostgreSQL makes a writer wait for the lock until the other transaction ends");
    test::TestDatabase t;
    auto& a = t.connection();
    a.exec(u"create table Essai (Num INTEGER not null primary key)"_s);
    // Another workstation that waits a short time for the write lock.
    db::ConnectionParams params = t.params();
    params.sqliteBusyTimeout = 50;
    db::Connection b(u"B"_s);
    b.open(params);
    const auto insert = [](db::Connection& c, int n) { c.exec(u"insert into Essai (Num) values (:n)"_s, {{u"n"_s, n}}); };

    a.begin();
    insert(a, 1); // holds the write lock
    QElapsedTimer waited;
    waited.start();
    const QList<std::function<void()>> writes{[&] { b.begin(); }, [&] { insert(b, 2); }};
    for (const auto& write : writes) {
        try {
            write();
            QFAIL("a write went through while another workstation held the lock");
        } catch (const db::Error& e) {
            QCOMPARE(e.message(), u"La base de données est occupée par un autre poste : l'opération n'a pas pu être "
                                  "faite. Réessayez dans un instant."_s);
        }
    }
    QVERIFY(waited.elapsed() < 5000);
    QCOMPARE(b.transactionDepth(), 0);
    a.commit();
    // Once the lock is free, the same connection writes.
    b.begin();
    insert(b, 2);
    b.commit();
    QCOMPARE(a.scalar(u"select count(*) from Essai"_s).toInt(), 2);
}

namespace {

// The statements prepared on the server for this session (PostgreSQL), or
// those the connection keeps (SQLite prepares in the client).
int preparedOnServer(db::Connection& c)
{
    if (c.engine() != db::Engine::Postgres)
        return c.preparedCount();
    return c.scalar(u"select count(*) from pg_prepared_statements"_s).toInt();
}

int countOf(db::Connection& c, const QString& where = u"1 = 1"_s)
{
    return c.scalar(u"select count(*) from Essai where "_s + where).toInt();
}

} // namespace

// Rows read straight from the engine's library while other statements run
// on the same connection: on PostgreSQL the read shares libpq's connection
// with the driver, which would drop the rows left (the list ending short,
// without an error) or, under a COPY, wait forever. Every row still comes,
// in order, and each statement does its own work.
void TestConnection::statementWhileRowsAreRead_data()
{
    QTest::addColumn<QString>("how");   // how the rows are read
    QTest::addColumn<int>("before");    // rows read before the other statement
    QTest::addColumn<QString>("other"); // what runs meanwhile
    for (const char* how : {"query", "copy"}) {
        for (int before : {0, 1, 3}) {
            for (const char* other : {"kept", "plain", "transaction", "same", "close"})
                QTest::addRow("%s, %d read, %s", how, before, other) << QString::fromLatin1(how) << before
                                                                     << QString::fromLatin1(other);
        }
    }
}

void TestConnection::statementWhileRowsAreRead()
{
    QFETCH(QString, how);
    QFETCH(int, before);
    QFETCH(QString, other);
    test::TestDatabase t;
    auto& c = t.connection();
    if (c.engine() != db::Engine::Postgres)
        QSKIP("Only PostgreSQL's reads share the driver's connection.");
    c.exec(u"create table Essai (Num INTEGER not null primary key, Nom VARCHAR(20))"_s);
    c.exec(u"insert into Essai (Num, Nom) select g, 'N' || g from generate_series(1, 6) g"_s);
    const QString select = u"select Num, Nom from Essai order by Num"_s;

    db::Statement statement(c, select);
    statement.exec();
    std::unique_ptr<db::RowSource> rows;
    if (how == u"query") {
        rows = c.dialect().rows(statement.query());
        QVERIFY(dynamic_cast<db::PgRows*>(rows.get()));
    } else {
        const QSqlRecord columns = statement.query().record();
        while (statement.query().next()) {
        }
        // The driver takes the end of its query with the next statement.
        QCOMPARE(c.scalar(u"select count(*) from Essai"_s).toInt(), 6);
        bool again = false;
        rows = c.dialect().rowsAgain(c.database(), select, columns, again);
        QVERIFY(dynamic_cast<db::PgCopyRows*>(rows.get()));
    }
    QStringList read;
    const auto readOne = [&] {
        if (!rows->next())
            return false;
        read << rows->value(0).toString() + u':' + rows->value(1).toString();
        return true;
    };
    for (int i = 0; i < before; ++i)
        QVERIFY(readOne());

    if (other == u"kept") {
        // A statement the connection keeps prepared, run twice (its second
        // run is an EXECUTE alone).
        for (int n : {2, 5}) {
            db::Query q(c, u"select Nom from Essai where Num = :n"_s);
            q.bind(u"n"_s, n).exec();
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), u"N%1"_s.arg(n));
        }
    } else if (other == u"plain") {
        QCOMPARE(c.scalar(u"select count(*) from Essai"_s).toInt(), 6);
    } else if (other == u"transaction") {
        db::Transaction tx(c);
        c.exec(u"insert into Essai (Num, Nom) values (7, 'N7')"_s);
        tx.commit();
    } else if (other == u"same") {
        // The very statement being read runs again, for rows of its own.
        statement.exec();
        int again = 0;
        while (statement.query().next())
            ++again;
        QCOMPARE(again, 6);
    } else {
        c.close();
    }

    while (readOne()) {
    }
    QVERIFY2(!rows->error().isValid(), qPrintable(rows->error().text()));
    QCOMPARE(read, (QStringList{u"1:N1"_s, u"2:N2"_s, u"3:N3"_s, u"4:N4"_s, u"5:N5"_s, u"6:N6"_s}));
    rows.reset();
    if (other != u"close") {
        // The connection is free for the next statement.
        QCOMPARE(c.scalar(u"select count(*) from Essai"_s).toInt(), other == u"transaction" ? 7 : 6);
        QCOMPARE(c.transactionDepth(), 0);
    }
}

void TestConnection::statementsAreKeptUntilReconnect()
{
    test::TestDatabase t;
    auto& c = t.connection();
    c.exec(u"create table Essai (Num INTEGER not null primary key, Nom VARCHAR(20))"_s);
    const QString insert = u"insert into Essai (Num, Nom) values (:n, :nom)"_s;
    const auto add = [&](int n, const QVariant& nom) {
        db::Query q(c, insert);
        q.bind(u"n"_s, n);
        if (nom.isValid())
            q.bind(u"nom"_s, nom);
        q.exec();
    };
    add(1, u"UN"_s);
    add(2, {}); // binds no name: NULL, not the previous use's value
    add(3, u"TROIS"_s);
    QCOMPARE(countOf(c), 3);
    QCOMPARE(countOf(c, u"Nom is null"_s), 1);
    QCOMPARE(c.preparedCount(), 1);
    QCOMPARE(preparedOnServer(c), 1); // prepared once, never freed in between

    // A new session: the statements of the old one are gone, the same text
    // is prepared again.
    c.close();
    QCOMPARE(c.preparedCount(), 0);
    c.open(t.params());
    add(4, u"QUATRE"_s);
    QCOMPARE(countOf(c), 4);
    QCOMPARE(preparedOnServer(c), 1);

    // A statement changing the schema drops them: a kept "select *" reads
    // the table as it is now.
    const QString all = u"select * from Essai order by Num"_s;
    const auto columns = [&] {
        db::Query q(c, all);
        q.exec();
        return q.next() ? q.sql().record().count() : -1;
    };
    QCOMPARE(columns(), 2);
    c.exec(u"alter table Essai add column Ville VARCHAR(20)"_s);
    QCOMPARE(c.preparedCount(), 0);
    QCOMPARE(columns(), 3);
}

void TestConnection::sameTextInUseGetsItsOwnStatement()
{
    test::TestDatabase t;
    auto& c = t.connection();
    c.exec(u"create table Essai (Num INTEGER not null primary key, Nom VARCHAR(20))"_s);
    for (int n = 1; n <= 5; ++n)
        c.exec(u"insert into Essai (Num) values (:n)"_s, {{u"n"_s, n}});
    const QString above = u"select Num from Essai where Num > :n order by Num"_s;
    const auto rowsAbove = [&](int n) {
        db::Query q(c, above);
        q.bind(u"n"_s, n);
        q.exec();
        QList<int> rows;
        while (q.next())
            rows << q.value(0).toInt();
        return rows;
    };

    db::Query outer(c, above);
    outer.bind(u"n"_s, 0);
    outer.exec();
    QList<int> seen;
    while (outer.next()) {
        const int n = outer.value(0).toInt();
        seen << n;
        // The same text again while the outer read is open, through a Query
        // and through a dataset's read.
        QCOMPARE(rowsAbove(n).size(), 5 - n);
        db::Dataset d(c, u"Essai"_s);
        d.setSql(above);
        d.setParam(u"n"_s, n);
        d.open();
        QCOMPARE(d.recordCount(), 5 - n);
        if (n < 5)
            QCOMPARE(d.value(u"Num"_s).toInt(), n + 1);
    }
    QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(c.preparedCount(), 2); // the outer statement and one other, reused for every inner read
    QCOMPARE(rowsAbove(3), (QList<int>{4, 5}));
    QCOMPARE(c.preparedCount(), 2);
}

void TestConnection::failureInAbortedTransactionThenReuse()
{
    test::TestDatabase t;
    auto& c = t.connection();
    const bool postgres = c.engine() == db::Engine::Postgres;
    c.exec(u"create table Essai (Num INTEGER not null primary key, Nom VARCHAR(20))"_s);
    const auto add = [&](int n) {
        db::Query q(c, u"insert into Essai (Num) values (:n)"_s);
        q.bind(u"n"_s, n);
        q.exec();
    };
    const auto above = [&](int n) {
        db::Query q(c, u"select count(*) from Essai where Num > :n"_s);
        q.bind(u"n"_s, n);
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    };
    add(1);
    // Nothing may fail to be freed or lose its results on the way.
    QTest::failOnWarning(QRegularExpression(u".*"_s));

    c.begin();
    add(2);
    QCOMPARE(above(0), 2); // first prepared inside the transaction that is rolled back
    try {
        add(1);
        QFAIL("the duplicate key should fail");
    } catch (const db::Error& e) {
        QVERIFY(e.isUniqueViolation());
    }
    if (postgres) {
        // The transaction is aborted: kept and new statements are refused
        // until it ends.
        QVERIFY_THROWS_EXCEPTION(db::Error, add(3));
        QVERIFY_THROWS_EXCEPTION(db::Error, c.scalar(u"select count(*) from Essai where Num < :n"_s, {{u"n"_s, 9}}));
    }
    c.rollback();
    QCOMPARE(c.transactionDepth(), 0);

    // The same statements after the rollback, prepared before or inside it.
    const int kept = c.preparedCount();
    add(3);
    QCOMPARE(above(0), 2);
    QCOMPARE(c.preparedCount(), kept);
    QCOMPARE(countOf(c), 2);

    // The same inside a savepoint: the outer transaction goes on.
    c.begin();
    add(4);
    c.begin();
    QVERIFY_THROWS_EXCEPTION(db::Error, add(4));
    c.rollback();
    add(5);
    c.commit();
    QCOMPARE(countOf(c), 4);
    QCOMPARE(preparedOnServer(c), c.preparedCount());
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
