/*
 * Checks splitRib, which cuts a 20-character RIB into bank (3), branch (5), account (10) and key
 * (2), and adds a computed key and a bank name. Each test has a _data slot that fills a table, and
 * Qt Test runs the matching slot once per row. Two kinds of refusal are kept apart: a wrong length
 * or key gives a default RibParts, while a non-digit in branch or account throws
 * std::invalid_argument.
 */
#include "core/Rib.h"

#include <QTest>

#include <stdexcept>

using tulm::core::RibParts;
using tulm::core::splitRib;

Q_DECLARE_METATYPE(RibParts)

namespace QTest {
// QCOMPARE calls this to print both sides on a mismatch and frees the result with delete[], hence
// qstrdup: the UTF-8 buffer is a temporary that dies with the statement.
template <>
char* toString(const RibParts& p)
{
    return qstrdup(QStringLiteral("[%1|%2|%3|%4|%5|%6]")
                       .arg(p.Code_banque, p.Code_agence, p.Compte, p.Cle, p.Cle_Calcul, p.Banque)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class TestRib : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void split_data();
    void split();
    void bankNames_data();
    void bankNames();
    void nonDigitBranchOrAccountIsRefused_data();
    void nonDigitBranchOrAccountIsRefused();
};

// The key fills both Cle and Cle_Calcul, because a RIB is accepted here when the key it carries
// equals the computed one.
static RibParts parts(const char* bank, const char* branch, const char* account, const char* key, const char* name)
{
    const QString k = QString::fromLatin1(key);
    return {QString::fromLatin1(bank), QString::fromLatin1(branch), QString::fromLatin1(account), k, k,
            QString::fromLatin1(name)};
}

void TestRib::split_data()
{
    QTest::addColumn<QString>("rib");
    QTest::addColumn<RibParts>("expected");
    const RibParts none;

    // The keys fit 97 - (branch and account as one number, times 100, mod 97). Here
    // 001230123456789 times 100 leaves 59, and 97 - 59 = 38. A remainder of 0 gives 97, so a key
    // of 00 does not occur.
    QTest::newRow("reference example") << "00100123012345678938" << parts("001", "00123", "0123456789", "38", "BNA");
    QTest::newRow("bank not in the table") << "00900123012345678938" << parts("009", "00123", "0123456789", "38", "");
    QTest::newRow("bank code not digits") << "XY100123012345678938" << parts("XY1", "00123", "0123456789", "38", "");
    QTest::newRow("key below ten") << "00100123000000005005" << parts("001", "00123", "0000000050", "05", "BNA");
    QTest::newRow("key one") << "00100123000000001901" << parts("001", "00123", "0000000019", "01", "BNA");
    QTest::newRow("all zeros give 97") << "00000000000000000097" << parts("000", "00000", "0000000000", "97", "Non Banque");
    QTest::newRow("largest branch and account") << "11199999999999999962"
                                                << parts("111", "99999", "9999999999", "62", "BA");

    QTest::newRow("wrong key") << "00100123012345678939" << none;
    // The computed key is 5 here and in the next row, so reading "5 " or " 5" as a number would
    // match. The key must be two digits, "05".
    QTest::newRow("key without its zero") << "0010012300000000505 " << none;
    QTest::newRow("key with a blank") << "001001230000000050 5" << none;
    QTest::newRow("19 characters") << "0010012301234567893" << none;
    QTest::newRow("21 characters") << "001001230123456789380" << none;
    QTest::newRow("leading blank") << " 00100123012345678938" << none;
    QTest::newRow("trailing blank") << "00100123012345678938 " << none;
    QTest::newRow("empty") << "" << none;
}

void TestRib::split()
{
    QFETCH(QString, rib);
    QFETCH(RibParts, expected);
    QCOMPARE(splitRib(rib), expected);
}

void TestRib::bankNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    // Trailing blanks, as in "TC ", are part of the expected name: QCOMPARE does not trim.
    const char* const table[][2] = {
        {"000", "Non Banque"}, {"001", "BNA"},  {"002", "BEA"},      {"003", "BARD"},    {"004", "CPA"},
        {"005", "BDL"},        {"006", "EB"},   {"007", "CCP"},      {"008", "TC "},     {"010", "CNMA"},
        {"011", "CNEP"},       {"012", "CB "},  {"014", "A B C "},   {"020", "NATEXIS"}, {"021", "SGA"},
        {"026", "ABP"},        {"027", "B N P"}, {"029", "TB TRUST"}, {"031", "HBA"},    {"032", "AGB"},
        {"035", "FRANSABANK"}, {"036", "CALYON"}, {"037", "HSBC"},   {"038", "ASBA"},    {"111", "BA"},
        // Codes between and beyond those of the table.
        {"009", ""}, {"013", ""}, {"039", ""}, {"100", ""}, {"999", ""},
    };
    for (const auto& [code, name] : table)
        QTest::addRow("%s", code) << QString::fromLatin1(code) << QString::fromLatin1(name);
}

// The key depends only on branch and account, so one valid tail serves every bank.
void TestRib::bankNames()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    const RibParts p = splitRib(code + QStringLiteral("00123012345678938"));
    QCOMPARE(p.Code_banque, code);
    QCOMPARE(p.Cle_Calcul, QStringLiteral("38"));
    QCOMPARE(p.Banque, name);
}

void TestRib::nonDigitBranchOrAccountIsRefused_data()
{
    QTest::addColumn<QString>("rib");
    QTest::newRow("letter in branch") << "00100A23012345678938";
    QTest::newRow("letter in account") << "0010012301234567X938";
    QTest::newRow("blank in account") << "001001230123 5678938";
    // A lenient number parser would read "+0123" as 123 and find key 38 correct, so the characters
    // themselves have to be checked.
    QTest::newRow("sign in branch") << "001+0123012345678938";
    // QChar::isDigit accepts U+0662, so a test for Unicode digits would let this row through.
    QTest::newRow("arabic-indic digit") << QStringLiteral("0010012301\u06623456789" "38");
}

void TestRib::nonDigitBranchOrAccountIsRefused()
{
    QFETCH(QString, rib);
    // A wrong length would return an empty result instead of throwing, so each row must have 20
    // characters to reach the digit check.
    QCOMPARE(rib.size(), 20);
    try {
        splitRib(rib);
        QFAIL("a RIB with a non-digit branch or account was accepted");
    } catch (const std::invalid_argument& e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("RIB invalide : ")), e.what());
    }
}

QTEST_APPLESS_MAIN(TestRib)
#include "tst_rib.moc"
