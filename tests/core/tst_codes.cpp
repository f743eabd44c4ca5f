/*
 * Checks the text codes built from a date and a number for clients, debtors and invoices, and the
 * opposite step that reads the highest number out of existing codes. Most tests are table-driven:
 * Qt Test calls the slot ending in _data to fill the rows, then runs the slot of the same name
 * once per row. Two tests chain both steps, feeding the number read from old codes into the next
 * one. The tests share no state, so their order does not matter.
 */
#include "core/Codes.h"

#include <QTest>

#include <stdexcept>

using namespace tulm::core;

class TestCodes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void datedCodes_data();
    void datedCodes();
    void missingDateIsRefused();
    void invoiceNumber_data();
    void invoiceNumber();
    void invoiceRunning_data();
    void invoiceRunning();
    void invoiceAfterYearChange();
    void debtorCodeNumber_data();
    void debtorCodeNumber();
    void malformedDebtorCodeIsRefused();
    void confirmedCodeExample();
};

void TestCodes::datedCodes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDate>("date");
    // QFETCH needs the exact column type, which is why the rows wrap their numbers in qint64(); a
    // plain int would not match the column.
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("expected");

    // After the letter come year and month, then "00" and the unpadded number: 57 gives 0057, 1
    // gives 001. The day is dropped and the length varies.
    QTest::newRow("client 57, March 2021") << "C" << QDate(2021, 3, 3) << qint64(57) << "C2021030057";
    QTest::newRow("first client") << "C" << QDate(2021, 3, 3) << qint64(1) << "C202103001";
    QTest::newRow("client, contract moved to April") << "C" << QDate(2021, 4, 30) << qint64(57) << "C2021040057";
    QTest::newRow("client, two-digit month") << "C" << QDate(2025, 12, 31) << qint64(1234) << "C202512001234";
    QTest::newRow("provisional debtor") << "P" << QDate(2024, 3, 5) << qint64(9) << "P202403009";
    QTest::newRow("provisional debtor, large number") << "P" << QDate(2024, 3, 5) << qint64(1000000)
                                                      << "P202403001000000";
}

void TestCodes::datedCodes()
{
    QFETCH(QString, kind);
    QFETCH(QDate, date);
    QFETCH(qint64, number);
    QFETCH(QString, expected);
    // Every kind other than "C" takes the provisional debtor branch, so a further kind of code
    // needs its own case here.
    const QString code = kind == u"C" ? codeClient(date, number) : codeDebiteurProvisoire(date, number);
    QCOMPARE(code, expected);
}

void TestCodes::missingDateIsRefused()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, codeClient(QDate(), 1));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, codeDebiteurProvisoire(QDate(), 1));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, numeroFacture(QDate(), 1));
}

void TestCodes::invoiceNumber_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qint64>("running");
    QTest::addColumn<QString>("expected");
    // Unlike the other codes, invoices pad the number to six digits and grow beyond that without
    // truncation.
    QTest::newRow("first ever") << QDate(2027, 1, 10) << qint64(1) << "F202701-000001";
    QTest::newRow("six digits") << QDate(2026, 12, 1) << qint64(999999) << "F202612-999999";
    QTest::newRow("seven digits in full") << QDate(2027, 1, 1) << qint64(1000000) << "F202701-1000000";
}

void TestCodes::invoiceNumber()
{
    QFETCH(QDate, date);
    QFETCH(qint64, running);
    QFETCH(QString, expected);
    QCOMPARE(numeroFacture(date, running), expected);
}

void TestCodes::invoiceRunning_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("no invoice") << QStringList() << qint64(1);
    QTest::newRow("one invoice") << QStringList{"F202612-000041"} << qint64(42);
    // The highest number stands in the middle, so taking the first or last entry would fail; a new
    // month does not restart the count.
    QTest::newRow("runs on across months")
        << QStringList{"F202611-000040", "F202612-000041", "F202610-000039"} << qint64(42);
    QTest::newRow("past six digits") << QStringList{"F202612-999999"} << qint64(1000000);
    // As text "999999" sorts above "1000000"; as numbers it does not.
    QTest::newRow("after the rollover") << QStringList{"F202612-999999", "F202701-1000000", "F202612-999998"}
                                        << qint64(1000001);
    // QString's own number parsing accepts leading blanks and a plus sign, which would read 99999
    // here and give 100000 instead of 8.
    QTest::newRow("non-numeric tails left out")
        << QStringList{"F202612-00004A", "F202612-000007", "F202612- 99999", "F202612-+99999", "F202612-"}
        << qint64(8);
    // Unreadable invoice numbers count as none, whereas a malformed debtor code throws.
    QTest::newRow("only non-numeric tails") << QStringList{"F202612-ABCDEF", "", "F2026"} << qint64(1);
    // These are Arabic-Indic nines, which QChar::isDigit accepts; only ASCII digits may count.
    QTest::newRow("other scripts' digits left out")
        << QStringList{QStringLiteral("F202612-\u0669\u0669\u0669\u0669\u0669\u0669"), "F202612-000003"} << qint64(4);
}

void TestCodes::invoiceRunning()
{
    QFETCH(QStringList, existing);
    QFETCH(qint64, expected);
    QCOMPARE(nextInvoiceRunning(existing), expected);
}

void TestCodes::invoiceAfterYearChange()
{
    const qint64 running = nextInvoiceRunning({QStringLiteral("F202612-000041")});
    QCOMPARE(numeroFacture(QDate(2027, 1, 15), running), QStringLiteral("F202701-000042"));
}

void TestCodes::debtorCodeNumber_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("no debtor") << QStringList() << qint64(0);
    // Empty codes are skipped, not refused as malformed.
    QTest::newRow("no code yet") << QStringList{QString(), ""} << qint64(0);
    QTest::newRow("provisional above confirmed")
        << QStringList{"D2024030041", "P2021030057", "P2024030012"} << qint64(57);
    QTest::newRow("confirmed above provisional") << QStringList{"P2024030009", "D2024030041"} << qint64(41);
    // As text "0099" sorts above "00100"; as numbers 100 wins.
    QTest::newRow("compared as numbers") << QStringList{"P2021030099", "D20210300100"} << qint64(100);
}

void TestCodes::debtorCodeNumber()
{
    QFETCH(QStringList, codes);
    QFETCH(qint64, expected);
    QCOMPARE(largestCodeNumber(codes), expected);
}

void TestCodes::malformedDebtorCodeIsRefused()
{
    // Caught by hand because the message must also name the offending code; the valid code before
    // it does not prevent the refusal.
    try {
        largestCodeNumber({QStringLiteral("D2024030041"), QStringLiteral("D202403004X")});
        QFAIL("a debtor code without a number was accepted");
    } catch (const std::invalid_argument& e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(QStringLiteral("D202403004X")), e.what());
    }
}

// A debtor dated 05/03/2024 confirmed when the largest number in use is 41.
void TestCodes::confirmedCodeExample()
{
    const QStringList codes{QStringLiteral("D2023110041"), QStringLiteral("P2024030007")};
    // Both prefixes share one sequence: the larger of 41 and 7, plus one, gives 42, written as
    // 0042 after 202403.
    QCOMPARE(codeDebiteurConfirme(QDate(2024, 3, 5), largestCodeNumber(codes) + 1),
             QStringLiteral("D2024030042"));
}

QTEST_APPLESS_MAIN(TestCodes)
#include "tst_codes.moc"
