// The bank-debtor rules: the cheque plan (amounts and due dates), the
// reminder of a remitted cheque, the number of cheques typed and what a
// user may do on a bank debtor.
#include "casework/RegleBanque.h"
#include "core/U_Data1.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using tulm::casework::ChequePrevu;
using tulm::casework::RegleDebiteurBanque;
using tulm::db::Money;

namespace {

// Unwraps the result unchecked, unlike a caller that must expect a refusal: the text passed has to
// be an amount that parse accepts.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

} // namespace

// The rights object is created once for the whole run and only ownership() reads or changes it.
// The other slots call the rule functions with nothing but their own row's values.
class TestRegleBanque : public QObject {
    Q_OBJECT
    TData1* droits = nullptr;

private Q_SLOTS:
    void initTestCase() { droits = new TData1; }
    void cleanupTestCase() { delete droits; }

    void amounts_data();
    void amounts();
    void dueDates_data();
    void dueDates();
    void noPlan();
    void reminder_data();
    void reminder();
    void numberTyped_data();
    void numberTyped();
    void ownership();
};

// Each cheque gets the total divided by the count, rounded to the cent, and no cheque makes up the
// difference. 1000 in 3 gives 333.33 each, so the plan adds up to 999.99.
void TestRegleBanque::amounts_data()
{
    QTest::addColumn<Money>("total");
    QTest::addColumn<int>("n");
    QTest::addColumn<Money>("cheque");
    QTest::newRow("1000 in 3: no cheque takes the cent") << m("1000") << 3 << m("333.33");
    QTest::newRow("even split") << m("1200") << 4 << m("300");
    // An exact half cent goes to the even neighbour: 0.25 / 2 = 0.125 becomes 0.12, while 0.35 / 2
    // = 0.175 becomes 0.18 in the next row.
    QTest::newRow("half cent down to even") << m("0.25") << 2 << m("0.12");
    QTest::newRow("half cent up to even") << m("0.35") << 2 << m("0.18");
    QTest::newRow("one cheque") << m("1234.56") << 1 << m("1234.56");
    // 0.02 / 3 is about 0.0067 and rounds to 0.01, so the three cheques together come to 0.03,
    // above the total.
    QTest::newRow("more cheques than cents") << m("0.02") << 3 << m("0.01");
    QTest::newRow("nothing to pay") << m("0") << 2 << m("0");
}

void TestRegleBanque::amounts()
{
    QFETCH(Money, total);
    QFETCH(int, n);
    QFETCH(Money, cheque);
    const QList<ChequePrevu> plan = tulm::casework::planCheques(total, n, QDate(2026, 5, 10));
    // QCOMPARE leaves the function when it fails, so the indexing below cannot run past a plan
    // that is too short.
    QCOMPARE(plan.size(), n);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(plan[i].Num, i + 1);
        QCOMPARE(plan[i].Somme, cheque);
    }
}

// The first cheque falls due on the 5th of the month after the purchase, whatever the day of
// purchase, and the following ones on the 5th of each next month.
void TestRegleBanque::dueDates_data()
{
    QTest::addColumn<QDate>("achat");
    QTest::addColumn<QList<QDate>>("echeances");
    using L = QList<QDate>;
    QTest::newRow("31 January") << QDate(2026, 1, 31)
                                << L{QDate(2026, 2, 5), QDate(2026, 3, 5), QDate(2026, 4, 5), QDate(2026, 5, 5)};
    QTest::newRow("1 December: the next year") << QDate(2026, 12, 1)
                                               << L{QDate(2027, 1, 5), QDate(2027, 2, 5), QDate(2027, 3, 5)};
    QTest::newRow("29 February of a leap year") << QDate(2028, 2, 29) << L{QDate(2028, 3, 5), QDate(2028, 4, 5)};
    // A purchase on the 5th does not fall due the same day: 5 March gives 5 April.
    QTest::newRow("the 5th itself") << QDate(2026, 3, 5) << L{QDate(2026, 4, 5)};
    QTest::newRow("end of March (clock change)") << QDate(2026, 3, 29) << L{QDate(2026, 4, 5), QDate(2026, 5, 5)};
    QTest::newRow("over a year") << QDate(2026, 6, 20)
                                 << L{QDate(2026, 7, 5), QDate(2026, 8, 5), QDate(2026, 9, 5), QDate(2026, 10, 5),
                                      QDate(2026, 11, 5), QDate(2026, 12, 5), QDate(2027, 1, 5), QDate(2027, 2, 5),
                                      QDate(2027, 3, 5), QDate(2027, 4, 5), QDate(2027, 5, 5), QDate(2027, 6, 5),
                                      QDate(2027, 7, 5)};
}

// The number of cheques comes from the length of the expected list, so a row states only dates.
// The amount of 100 plays no part in what is compared.
void TestRegleBanque::dueDates()
{
    QFETCH(QDate, achat);
    QFETCH(QList<QDate>, echeances);
    const QList<ChequePrevu> plan = tulm::casework::planCheques(m("100"), int(echeances.size()), achat);
    QList<QDate> dates;
    for (const ChequePrevu& c : plan)
        dates << c.date_ech;
    QCOMPARE(dates, echeances);
}

// A count of zero, a negative count and an invalid purchase date each give an empty plan instead
// of a partial one.
void TestRegleBanque::noPlan()
{
    QVERIFY(tulm::casework::planCheques(m("100"), 0, QDate(2026, 1, 1)).isEmpty());
    QVERIFY(tulm::casework::planCheques(m("100"), -2, QDate(2026, 1, 1)).isEmpty());
    QVERIFY(tulm::casework::planCheques(m("100"), 3, QDate()).isEmpty());
}

// The reminder comes seven calendar days after the remittance. From 25 February 2028, four days
// lead to the 29th and three more to 3 March.
void TestRegleBanque::reminder_data()
{
    QTest::addColumn<QDate>("remise");
    QTest::addColumn<QDate>("rappel");
    QTest::newRow("10 May") << QDate(2026, 5, 10) << QDate(2026, 5, 17);
    QTest::newRow("over the month end") << QDate(2026, 1, 28) << QDate(2026, 2, 4);
    QTest::newRow("over 29 February") << QDate(2028, 2, 25) << QDate(2028, 3, 3);
    QTest::newRow("over the year end") << QDate(2026, 12, 29) << QDate(2027, 1, 5);
    QTest::newRow("over the clock change") << QDate(2026, 3, 27) << QDate(2026, 4, 3);
    // An invalid date stands for a cheque not remitted and comes back as an invalid date, which
    // QDate compares as equal to another one.
    QTest::newRow("not remitted: no reminder") << QDate() << QDate();
}

void TestRegleBanque::reminder()
{
    QFETCH(QDate, remise);
    QFETCH(QDate, rappel);
    QCOMPARE(tulm::casework::dateRappelCheque(remise), rappel);
}

void TestRegleBanque::numberTyped_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<int>("attendu"); // 0: refused
    QTest::newRow("3") << u"3"_s << 3;
    QTest::newRow("blanks around") << u" 12 "_s << 12;
    QTest::newRow("leading zero") << u"03"_s << 3;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("negative") << u"-3"_s << 0;
    QTest::newRow("plus sign") << u"+3"_s << 0;
    QTest::newRow("decimal") << u"2.5"_s << 0;
    QTest::newRow("letters") << u"trois"_s << 0;
    QTest::newRow("inner blank") << u"1 2"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    // This character is a decimal digit in Unicode, yet it is refused: only the digits 0 to 9
    // count.
    QTest::newRow("Arabic-Indic digits") << u"٣"_s << 0;
    // The text is all digits but exceeds the largest 32-bit int, 2147483647, so it is refused and
    // not wrapped round.
    QTest::newRow("absurdly long") << u"99999999999"_s << 0;
}

void TestRegleBanque::numberTyped()
{
    QFETCH(QString, texte);
    QFETCH(int, attendu);
    // A refused text has no value, and value_or turns that into the 0 which the table uses for a
    // refusal.
    QCOMPARE(tulm::casework::nombreCheques(texte).value_or(0), attendu);
}

void TestRegleBanque::ownership()
{
// TULM_RIGHTS applies the macro it is given to the name of each right, so a right added to that
// list is switched on here without touching the test.
#define TULM_SET_RIGHT(name) droits->name = true;
    TULM_RIGHTS(TULM_SET_RIGHT)
#undef TULM_SET_RIGHT
    const RegleDebiteurBanque tout = tulm::casework::regleDebiteurBanque(true, *droits);
    QVERIFY(tout.ajouter && tout.modifier && tout.supprimer && tout.documents && tout.echeancesCree
            && tout.echeancesAjouter && tout.imprimerRemise && tout.imprimer && tout.suiviPar && tout.dateAchat);
    // Another agent's bank debtor: only "Ajouter" and "Documents" remain.
    RegleDebiteurBanque lecture;
    lecture.ajouter = lecture.documents = true;
    QCOMPARE(tulm::casework::regleDebiteurBanque(false, *droits), lecture);
    // Each command still needs its own right.
    droits->Debiteur_Banque_Supprimer = false;
    // The contract-date right also governs the purchase date of a bank debtor: clearing it is what
    // makes dateAchat false in the expected rule below.
    droits->Date_Contrat = false;
    droits->Debiteur_Banque_Documents = false;
    // Starting from a copy of the full rule and clearing three flags makes the comparison cover
    // the others too: they must not move when these rights are withdrawn.
    RegleDebiteurBanque sans = tout;
    sans.supprimer = sans.dateAchat = sans.documents = false;
    QCOMPARE(tulm::casework::regleDebiteurBanque(true, *droits), sans);
    // The documents command of another agent's file depends on the right as well, so with the
    // right gone only ajouter is left.
    lecture.documents = false;
    QCOMPARE(tulm::casework::regleDebiteurBanque(false, *droits), lecture);
}

// The rules need no window, so the test runs with a QCoreApplication and no display.
QTEST_GUILESS_MAIN(TestRegleBanque)
#include "tst_regle_banque.moc"
