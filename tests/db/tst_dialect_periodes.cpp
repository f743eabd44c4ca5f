// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The year and month the engines read from stored dates and date-times: the
// last instant of a month stays in that month, a leap day in February, NULL
// stays NULL, and the extracted values group and compare as integers.
#include "db/Connection.h"
#include "support/TestDatabase.h"

#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Type;

// QTest::addColumn and QFETCH need the type known to the meta-type system to carry it in the data
// table.
Q_DECLARE_METATYPE(db::Type)

class TestDialectPeriodes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anneeMois_data();
    void anneeMois();
    void regroupement();
};

// The expected year and month are QVariant rather than int, so that the "null" line can leave them
// invalid.
void TestDialectPeriodes::anneeMois_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("annee");
    QTest::addColumn<QVariant>("mois");
    QTest::newRow("date") << Type::Date << QVariant(QDate(2026, 3, 15)) << QVariant(2026) << QVariant(3);
    QTest::newRow("leap day") << Type::Date << QVariant(QDate(2024, 2, 29)) << QVariant(2024) << QVariant(2);
    QTest::newRow("first day") << Type::Date << QVariant(QDate(1999, 1, 1)) << QVariant(1999) << QVariant(1);
    // One millisecond before 2026: any rounding up would give year 2026 and month 1.
    QTest::newRow("last instant of the year")
        << Type::DateTime << QVariant(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999))) << QVariant(2025)
        << QVariant(12);
    // The opposite edge: a shift to an earlier time would fall in October.
    QTest::newRow("midnight") << Type::DateTime << QVariant(QDateTime(QDate(2026, 11, 1), QTime(0, 0)))
                              << QVariant(2026) << QVariant(11);
    QTest::newRow("null") << Type::Date << QVariant() << QVariant() << QVariant();
}

void TestDialectPeriodes::anneeMois()
{
    QFETCH(Type, type);
    QFETCH(QVariant, value);
    QFETCH(QVariant, annee);
    QFETCH(QVariant, mois);
    test::TestDatabase t;
    auto& c = t.connection();
    const db::Column column("Valeur", db::ColumnType{type, 0});
    // The dialect writes the column definition, so the value is stored in the engine's own form
    // for this type.
    c.exec(u"create table Essai ("_s + c.dialect().columnDefinition(column, false) + u')');
    db::Query insert(c, u"insert into Essai (Valeur) values (:v)"_s);
    // The type is passed along with the value because an invalid QVariant, used for NULL, has none
    // of its own.
    insert.bind(u"v"_s, value, type).exec();

    const db::Dialect& d = c.dialect();
    // yearOf and monthOf return SQL text, which is placed directly in the select list.
    db::Query read(c, u"select "_s + d.yearOf(u"Valeur"_s) + u", "_s + d.monthOf(u"Valeur"_s) + u" from Essai"_s);
    read.exec();
    QVERIFY(read.next());
    // The null case ends here: NULL equals nothing in SQL, so the count below would be 0.
    if (!annee.isValid()) {
        QVERIFY(read.value(0).isNull());
        QVERIFY(read.value(1).isNull());
        return;
    }
    // toInt() would also turn a text "03" into 3, so these two checks don't prove that the engine
    // returns numbers. The comparison made in SQL below does.
    QCOMPARE(read.value(0).toInt(), annee.toInt());
    QCOMPARE(read.value(1).toInt(), mois.toInt());
    // Releases the result still open on Essai before the next query.
    read.sql().finish();
    // The values compare as numbers, not as text ("3" against 3, no leading zero).
    db::Query same(c, u"select count(*) from Essai where "_s + d.monthOf(u"Valeur"_s) + u" = :m and "_s
                          + d.yearOf(u"Valeur"_s) + u" = :a"_s);
    same.bind(u"m"_s, mois.toInt()).bind(u"a"_s, annee.toInt()).exec();
    QVERIFY(same.next());
    QCOMPARE(same.value(0).toInt(), 1);
}

void TestDialectPeriodes::regroupement()
{
    // Months group and sort as numbers: October comes after September.
    test::TestDatabase t;
    auto& c = t.connection();
    const db::Column column("Valeur", db::ColumnType{Type::Date, 0});
    c.exec(u"create table Essai ("_s + c.dialect().columnDefinition(column, false) + u')');
    // Two days in October 2026, one in September and one in December 2025, inserted out of order
    // so that the sorting is really tested.
    for (const QDate& day : {QDate(2026, 10, 2), QDate(2026, 9, 30), QDate(2026, 10, 31), QDate(2025, 12, 1)}) {
        db::Query insert(c, u"insert into Essai (Valeur) values (:v)"_s);
        insert.bind(u"v"_s, day, Type::Date).exec();
    }
    const db::Dialect& d = c.dialect();
    // The same expression text serves in the select list and in group by, as PostgreSQL requires
    // of selected columns that are not aggregated.
    const QString a = d.yearOf(u"Valeur"_s), m = d.monthOf(u"Valeur"_s);
    // Order by 1, 2 sorts on year, then month. As text, "10" would come before "9" and the
    // expected list would not match.
    db::Query q(c, u"select "_s + a + u", "_s + m + u", count(*) from Essai group by "_s + a + u", "_s + m
                       + u" order by 1, 2"_s);
    q.exec();
    QStringList rows;
    // Each group becomes year-month:count, so 2 and 31 October give "2026-10:2".
    while (q.next())
        rows << u"%1-%2:%3"_s.arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt());
    QCOMPARE(rows, (QStringList{u"2025-12:1"_s, u"2026-9:1"_s, u"2026-10:2"_s}));
}

QTEST_GUILESS_MAIN(TestDialectPeriodes)
#include "tst_dialect_periodes.moc"
