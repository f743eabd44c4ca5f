/*
 * Checks a fixed-point amount kept as a whole number of ten-thousandths of a unit: rounding,
 * arithmetic, reading from text and writing to text. A function ending in _data fills a table, and
 * Qt Test then runs the slot of the same name once for each of its rows. Results are compared as
 * raw integers, so no floating-point tolerance enters. Ties go to the even neighbour in all four
 * groups, which is why many rows sit exactly on a half or just beside it.
 */
#include "db/Money.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;
using tulm::db::Money;
using Round = Money::Round;

// Lets the rounding mode travel in the "round" column, whose values Qt Test stores by meta-type.
// The macro has to stand at global scope.
Q_DECLARE_METATYPE(Money::Round)

namespace {
// One unit is 10000 here, so raw(25000) is 2.5 and raw(1) is the smallest step an amount can take.
Money raw(qint64 tenThousandths)
{
    return Money::fromRaw(tenThousandths);
}
} // namespace

class TestMoney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rounding_data();
    void rounding();
    void arithmetic_data();
    void arithmetic();
    void parse_data();
    void parse();
    void toString_data();
    void toString();
};

void TestMoney::rounding_data()
{
    // Qt Test checks the type of every value streamed into a row against its column. A bare 10050
    // would be an int and be rejected, hence the qint64 casts.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<Round>("round");
    QTest::addColumn<qint64>("expected");
    // Half to even at the cent: 1.005 -> 1.00, 1.015 -> 1.02, symmetric below zero.
    QTest::newRow("1.005") << qint64(10050) << Round::Cent << qint64(10000);
    QTest::newRow("1.015") << qint64(10150) << Round::Cent << qint64(10200);
    // 10051 is 100 cents and 51 hundredths of a cent. One step past the tie is enough to go up to
    // 101, although 100 is the even neighbour.
    QTest::newRow("1.0051") << qint64(10051) << Round::Cent << qint64(10100);
    QTest::newRow("1.0049") << qint64(10049) << Round::Cent << qint64(10000);
    QTest::newRow("-1.005") << qint64(-10050) << Round::Cent << qint64(-10000);
    QTest::newRow("-1.015") << qint64(-10150) << Round::Cent << qint64(-10200);
    QTest::newRow("-1.0051") << qint64(-10051) << Round::Cent << qint64(-10100);
    // Half a cent below zero lies between -1 and 0 cents, and 0 is the even one.
    QTest::newRow("-0.005") << qint64(-50) << Round::Cent << qint64(0);
    // Four decimals is the resolution of the raw value itself, so this mode has nothing to drop.
    QTest::newRow("four decimals unchanged") << qint64(-12345) << Round::FourDecimals << qint64(-12345);
}

void TestMoney::rounding()
{
    QFETCH(qint64, value);
    QFETCH(Round, round);
    QFETCH(qint64, expected);
    QCOMPARE(raw(value).rounded(round).raw(), expected);
}

// The operations run here, while the rows are built; arithmetic() merely compares two finished
// amounts.
void TestMoney::arithmetic_data()
{
    QTest::addColumn<Money>("result");
    QTest::addColumn<Money>("expected");
    // percent: 19 % of 33.33 = 6.3327
    QTest::newRow("percent cent") << Money::fromCents(3333).percent(Money::fromUnits(19), Round::Cent)
                                  << Money::fromCents(633);
    // In raw values: 333300 x 190000 = 63327000000, divided by 100 for the percentage and by 10000
    // for the scale gives 63327 with no remainder.
    QTest::newRow("percent four") << Money::fromCents(3333).percent(Money::fromUnits(19), Round::FourDecimals)
                                  << raw(63327);
    // The rate is itself an amount, so it may carry decimals: raw(25000) is a rate of 2.5.
    QTest::newRow("percent fractional rate") << Money::fromUnits(1000).percent(raw(25000), Round::Cent)
                                             << Money::fromUnits(25); // 2.5 %
    QTest::newRow("percent negative half") << Money::fromCents(-50).percent(Money::fromUnits(5), Round::Cent)
                                           << Money::fromCents(-2); // -0.025 -> -0.02
    // times: 0.0003 x 0.5 = 0.00015 -> 0.0002; 0.0001 x 0.5 = 0.00005 -> 0.0000
    QTest::newRow("times half up to even") << raw(3).times(raw(5000), Round::FourDecimals) << raw(2);
    QTest::newRow("times half down to even") << raw(1).times(raw(5000), Round::FourDecimals) << raw(0);
    // -0.0003 x 0.5 is -1.5 steps, which goes to the even -2, the mirror of the positive row.
    QTest::newRow("times negative") << raw(-3).times(raw(5000), Round::FourDecimals) << raw(-2);
    QTest::newRow("times cent") << Money::fromCents(1234).times(raw(15000), Round::Cent) << Money::fromCents(1851);
    // The raw product is 9000000000000 x 10000000 = 9e19, beyond the 9.22e18 a qint64 holds, while
    // the result, 9e15, fits. The intermediate value therefore needs more than 64 bits.
    QTest::newRow("times large") << Money::fromUnits(900000000).times(Money::fromUnits(1000), Round::Cent)
                                 << Money::fromUnits(900000000000LL);
    // dividedBy
    QTest::newRow("third") << Money::fromUnits(10).dividedBy(3, Round::Cent) << Money::fromCents(333);
    QTest::newRow("0.025 -> 0.02") << Money::fromCents(5).dividedBy(2, Round::Cent) << Money::fromCents(2);
    QTest::newRow("0.075 -> 0.08") << Money::fromCents(15).dividedBy(2, Round::Cent) << Money::fromCents(8);
    QTest::newRow("-0.025 -> -0.02") << Money::fromCents(-5).dividedBy(2, Round::Cent) << Money::fromCents(-2);
    // 15 cents over -2 is -7.5 cents, a tie that goes to -8. The sign of the divisor must not
    // change how ties are settled.
    QTest::newRow("negative divisor") << Money::fromCents(15).dividedBy(-2, Round::Cent) << Money::fromCents(-8);
    // Dividing an amount by an amount gives a plain ratio, returned on the same scale: 0.3333 is
    // raw 3333.
    QTest::newRow("ratio") << Money::fromUnits(1).dividedBy(Money::fromUnits(3), Round::FourDecimals) << raw(3333);
    QTest::newRow("ratio two thirds") << Money::fromUnits(2).dividedBy(Money::fromUnits(3), Round::Cent)
                                      << Money::fromCents(67);
}

void TestMoney::arithmetic()
{
    QFETCH(Money, result);
    QFETCH(Money, expected);
    QCOMPARE(result.raw(), expected.raw());
}

// In the rows marked invalid the expected value is a filler that parse() does not look at.
void TestMoney::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("units") << u"1234"_s << true << qint64(12340000);
    QTest::newRow("negative point") << u"-12.5"_s << true << qint64(-125000);
    QTest::newRow("grouped comma") << u"1 234,56"_s << true << qint64(12345600);
    QTest::newRow("non-breaking space") << u"1\u00A0234,56"_s << true << qint64(12345600);
    QTest::newRow("narrow space") << u"-1\u202F000"_s << true << qint64(-10000000);
    QTest::newRow("four decimals") << u"12.3456"_s << true << qint64(123456);
    // 0.00005 is half a step: the tie between 0 and 1 goes to 0, and in the next row the tie
    // between 1 and 2 goes to 2.
    QTest::newRow("fifth decimal half even down") << u"0,00005"_s << true << qint64(0);
    QTest::newRow("fifth decimal half even up") << u"0,00015"_s << true << qint64(2);
    QTest::newRow("negative fifth decimal") << u"-0,00015"_s << true << qint64(-2);
    QTest::newRow("plus sign") << u"+3"_s << true << qint64(30000);
    QTest::newRow("leading mark") << u",5"_s << true << qint64(5000);
    QTest::newRow("trailing mark") << u"5."_s << true << qint64(50000);
    QTest::newRow("surrounding blanks") << u"  7,10 "_s << true << qint64(71000);
    QTest::newRow("empty") << u""_s << false << qint64(0);
    QTest::newRow("blanks") << u"   "_s << false << qint64(0);
    QTest::newRow("letters") << u"abc"_s << false << qint64(0);
    // A point is not accepted as a grouping sign, so a second mark makes the text unreadable
    // rather than a guess.
    QTest::newRow("two marks") << u"1.234,56"_s << false << qint64(0);
    QTest::newRow("sign alone") << u"-"_s << false << qint64(0);
    QTest::newRow("double sign") << u"--1"_s << false << qint64(0);
    QTest::newRow("sign inside") << u"1-2"_s << false << qint64(0);
    QTest::newRow("exponent") << u"1e5"_s << false << qint64(0);
    QTest::newRow("currency") << u"12 DA"_s << false << qint64(0);
    QTest::newRow("too large") << u"99999999999999999999"_s << false << qint64(0);
    // The range of a Money: refused beyond it, never an exception.
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    QTest::newRow("largest") << u"922 337 203 685 477,5807"_s << true << most;
    // The negative range reaches one step further than the positive one. Its bound is written as
    // -most - 1 because 9223372036854775808 does not fit a qint64 before the sign is applied.
    QTest::newRow("smallest") << u"-922337203685477.5808"_s << true << -most - 1;
    QTest::newRow("just beyond the largest") << u"922337203685477.5808"_s << false << qint64(0);
    QTest::newRow("just beyond the smallest") << u"-922337203685477.5809"_s << false << qint64(0);
    // The text is a tie between ...5807 and ...5808. The even one is past the maximum, so the
    // range has to be checked after rounding, not just on the digits kept.
    QTest::newRow("rounded beyond the largest") << u"922337203685477.58075"_s << false << qint64(0);
    QTest::newRow("whole part beyond") << u"922337203685478"_s << false << qint64(0);
    QTest::newRow("far beyond, with decimals") << u"-123456789012345678901234567890.5"_s << false << qint64(0);
    // Rounding sees every decimal, however many there are.
    QTest::newRow("above half far down") << u"0.000050000000000000000001"_s << true << qint64(1);
    QTest::newRow("below half far down") << u"0.000049999999999999999999"_s << true << qint64(0);
    QTest::newRow("exact half, many zeros") << u"0.00015000000000000000000000"_s << true << qint64(2);
    // The tie itself would go to -2; the last digit, far beyond the fourth decimal, makes it more
    // than half, hence -3.
    QTest::newRow("negative above half far down") << u"-0.000250000000000000000001"_s << true << qint64(-3);
}

void TestMoney::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, expected);
    const auto m = Money::parse(text);
    // A failed comparison leaves the function, so the value is not read from an empty result
    // below.
    QCOMPARE(m.has_value(), valid);
    if (valid)
        QCOMPARE(m->raw(), expected);
}

void TestMoney::toString_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two decimals, no grouping") << qint64(12345000) << 2 << u"1234.50"_s;
    QTest::newRow("negative") << qint64(-12345650) << 2 << u"-1234.56"_s; // half to even
    // The sign must follow the rounded value, not the raw one, or this would print "-0.00".
    QTest::newRow("negative rounding to zero") << qint64(-50) << 2 << u"0.00"_s;
    QTest::newRow("small negative") << qint64(-100) << 2 << u"-0.01"_s;
    QTest::newRow("four decimals") << qint64(-1) << 4 << u"-0.0001"_s;
    // 2.5 is a tie that goes to 2, and with no decimals the mark is left out too.
    QTest::newRow("no decimals even") << qint64(25000) << 0 << u"2"_s;
    QTest::newRow("no decimals odd") << qint64(35000) << 0 << u"4"_s;
    QTest::newRow("zero") << qint64(0) << 2 << u"0.00"_s;
}

// The way back through parse() is tried for four decimals, since fewer may have dropped digits:
// -1234.565 printed as "-1234.56" cannot give its raw value again.
void TestMoney::toString()
{
    QFETCH(qint64, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(raw(value).toString(decimals), expected);
    // What is written back reads the same.
    if (decimals == 4)
        QCOMPARE(Money::parse(expected)->raw(), value);
}

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
