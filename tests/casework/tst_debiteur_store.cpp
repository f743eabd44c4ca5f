// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// What the debtor file reads besides its datasets: the remaining claim,
// exact on both engines, and the duplicate-name question.
#include "../core/tst_data1_fixture.h"

#include "casework/DebiteurStore.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Money;
namespace Store = tulm::casework::DebiteurStore;

namespace {

// The text must be a readable amount: the parse result is dereferenced without testing for an
// empty one.
Money m(const QString& text)
{
    return *Money::parse(text);
}

} // namespace

class TestDebiteurStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. m_config is a member, so the temporary directory lasts as long
    // as the test object.
    void initTestCase() { data1test::isolateWorkstation(m_config); }
    void resteAPayer_data();
    void resteAPayer();
    void nomExiste();

private:
    QTemporaryDir m_config;
};

// Each row gives the total claim, the payments of debtor 1 and what must remain. A payment text
// carries its settled flag as a trailing "+".
void TestDebiteurStore::resteAPayer_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("payments"); // amount, "+" when settled
    QTest::addColumn<QString>("rest");
    QTest::newRow("unsettled not counted") << u"1000"_s << QStringList{u"300+"_s, u"200"_s} << u"700"_s;
    QTest::newRow("both settled") << u"1000"_s << QStringList{u"300+"_s, u"200+"_s} << u"500"_s;
    QTest::newRow("no payment") << u"1000"_s << QStringList{} << u"1000"_s;
    // 1000 - 0.0001 - 0.0002 = 999.9997; rounding to two decimals anywhere on the way would lose
    // both payments.
    QTest::newRow("four decimals") << u"1000"_s << QStringList{u"0.0001+"_s, u"0.0002+"_s} << u"999.9997"_s;
    // 1000 - 1050 = -50: an overpayment stays negative and is not cut off at zero.
    QTest::newRow("overpaid") << u"1000"_s << QStringList{u"1050+"_s} << u"-50"_s;
    // Beyond what a double holds to the last ten-thousandth.
    QTest::newRow("large amounts exact") << u"2000000000000"_s
                                         << QStringList{u"500000000000.0001+"_s, u"500000000000.0002+"_s}
                                         << u"999999999999.9997"_s;
}

// Writes the claim and its payments straight through the setup connection, then asks the store
// over C1 for the rest of each debtor.
void TestDebiteurStore::resteAPayer()
{
    QFETCH(QString, total);
    QFETCH(QStringList, payments);
    QFETCH(QString, rest);
    Fixture f;
    f.addClientAndDebtor();
    f.addClientAndDebtor(u"Autre"_s);
    // There is no where clause, so both debtors get the same total; the check on debtor 2 further
    // down relies on it.
    f.setup().exec(u"update Debiteur set Creances_Total = :t"_s, {{u"t"_s, QVariant::fromValue(m(total))}});
    int num = 0;
    for (const QString& p : payments) {
        // "300+" gives a settled payment of 300 once the last character is chopped; "200" is taken
        // whole and stays unsettled.
        const bool regle = p.endsWith(u'+');
        f.setup().exec(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Montant, regler) "
                       "values (1, 1, :n, :m, :r)"_s,
                       {{u"n"_s, ++num}, {u"m"_s, QVariant::fromValue(m(regle ? p.chopped(1) : p))}, {u"r"_s, regle}});
    }
    // Another debtor's settled payment counts for that debtor only.
    f.setup().exec(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Montant, regler) "
                   "values (2, 2, 1, :m, :r)"_s,
                   {{u"m"_s, QVariant::fromValue(m(u"1"_s))}, {u"r"_s, true}});
    // Compared as text with four decimals, so a difference of 0.0001 fails and the report shows
    // both amounts.
    QCOMPARE(Store::resteAPayer(f.d().C1, 1, 1).toString(4), m(rest).toString(4));
    // Debtor 2 has a single settled payment of 1, so a total of 1000 must leave 999, whatever
    // debtor 1 has paid.
    QCOMPARE(Store::resteAPayer(f.d().C1, 2, 2).toString(4), (m(total) - m(u"1"_s)).toString(4));
    // No such debtor: nothing is owed.
    QCOMPARE(Store::resteAPayer(f.d().C1, 1, 99), Money());
}

void TestDebiteurStore::nomExiste()
{
    Fixture f;
    f.addClientAndDebtor();
    // The only debtor gets a known name, in capitals, for the three questions below.
    f.setup().exec(u"update Debiteur set Nom = 'SAIDI', Prenom = 'NADIA'"_s);
    QVERIFY(Store::nomExiste(f.d().C1, u"SAIDI"_s, u"NADIA"_s));
    // Whole values, case-sensitive.
    QVERIFY(!Store::nomExiste(f.d().C1, u"Saidi"_s, u"NADIA"_s));
    // "NADI" is the beginning of "NADIA"; a prefix match would wrongly find it.
    QVERIFY(!Store::nomExiste(f.d().C1, u"SAIDI"_s, u"NADI"_s));
}

QTEST_MAIN(TestDebiteurStore)
#include "tst_debiteur_store.moc"
