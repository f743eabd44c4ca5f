/*
 * Checks how amounts are written in French words, for printed sums. A table of amounts, currency
 * words and expected texts feeds one test that calls montantEnLettresTexte and compares the whole
 * string, blanks and capitals included. Two more tests cover the largest amount the type can hold
 * and MontantEnLettres, which writes its text into a variable of the caller. With a currency word
 * the text starts with a capital and may end with cents; without one, only the bare words of the
 * whole part are returned.
 */
#include "core/CURRTODAFR.h"
#include "widgets/ScriptedMessages.h"

#include <QTest>

using tulm::core::montantEnLettresTexte;
using tulm::db::Money;

class TestAmountWords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void words_data();
    void words();
    void largestAmountHasFifteenDigits();
    void procedureAssignsResult();
};

// For literals only: the parse result is dereferenced without a check.
static Money money(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

void TestAmountWords::words_data()
{
    QTest::addColumn<Money>("amount");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("expected");
    const QString dinars = QStringLiteral(" Dinars");
    // The amount also names the row, so a failure report shows which amount went wrong. The
    // currency word carries its own leading blank, which is why zero gives " Dinars".
    auto row = [&](const char* amount, const char* expected) {
        QTest::addRow("%s", amount) << money(amount) << dinars << QString::fromUtf8(expected);
    };

    // The reference examples.
    row("0", " Dinars");
    row("1", "Un Dinars");
    row("12.50", "Douze Dinars, et 50 cts.");
    row("71", "Soixante-onze Dinars");
    row("100", "Cent Dinars");
    row("1000", "Mille Dinars");
    row("1001", "Mille un Dinars");
    row("21000", "Vingt et un mille Dinars");
    row("1999.05", "Mille neuf cent quatre-vingt-dix-neuf Dinars, et 05 cts.");
    row("2000000", "Deux million Dinars");
    row("123456789.99", "Cent vingt-trois million quatre cent cinquante-six mille sept cent quatre-vingt-neuf "
                        "Dinars, et 99 cts.");

    // Two-digit words.
    row("10", "Dix Dinars");
    row("17", "Dix-sept Dinars");
    row("21", "Vingt et un Dinars");
    row("22", "Vingt-deux Dinars");
    row("61", "Soixante et un Dinars");
    row("70", "Soixante-dix Dinars");
    row("79", "Soixante-dix-neuf Dinars");
    row("81", "Quatre-vingt-un Dinars");
    row("91", "Quatre-vingt-onze Dinars");
    row("99", "Quatre-vingt-dix-neuf Dinars");

    // No plural "s", hundreds and scale words.
    row("80", "Quatre-vingt Dinars");
    row("80000", "Quatre-vingt mille Dinars");
    row("200", "Deux cent Dinars");
    row("101", "Cent un Dinars");
    row("1100", "Mille cent Dinars");
    row("2001", "Deux mille un Dinars");
    row("100000", "Cent mille Dinars");
    row("201000", "Deux cent un mille Dinars");
    row("1000000", "Un million Dinars");
    // A thousands group of exactly one is written "mille", never "un mille", even after a higher
    // group.
    row("1001000", "Un million mille Dinars");
    row("2001000", "Deux million mille Dinars");
    row("1000001", "Un million un Dinars");
    row("1000000000", "Un milliard Dinars");
    row("1000000000000", "Un billion Dinars");
    row("12000000000000", "Douze billion Dinars");

    // Cents: rounded half up to the hundredth, exactly.
    row("0.50", " Dinars, et 50 cts.");
    // Cents are written as soon as the amount has a fraction, even when it rounds to 00; a whole
    // amount such as 71 gets no cents at all.
    row("0.001", " Dinars, et 00 cts.");
    row("0.0001", " Dinars, et 00 cts.");
    row("1.0049", "Un Dinars, et 00 cts.");
    // A half goes up: 1.005 gives 01. Held as a binary double, 1.005 lies just under the half and
    // would give 00.
    row("1.005", "Un Dinars, et 01 cts.");
    row("2.665", "Deux Dinars, et 67 cts.");
    row("0.9949", " Dinars, et 99 cts.");
    // 100 cents carry into the whole part, across a group boundary too.
    row("0.995", "Un Dinars");
    row("0.996", "Un Dinars");
    // The carry turns 1999 into 2000, so the words come from the rounded amount, not from the
    // original whole part.
    row("1999.9999", "Deux mille Dinars");

    // A negative amount has no words.
    row("-5", " Dinars");
    // The text is the same as for zero: neither the sign nor the cents of -0.50 leave a trace.
    row("-0.50", " Dinars");
    row("-0.0001", " Dinars");

    // Without a currency word: bare words, leading blank kept, no cents, no carry.
    QTest::newRow("no currency 21") << money("21") << QString() << QStringLiteral(" vingt et un");
    QTest::newRow("no currency 12.50") << money("12.50") << QString() << QStringLiteral(" douze");
    // With a currency this amount carries to "Un Dinars"; here the fraction is dropped and zero
    // units give an empty text.
    QTest::newRow("no currency 0.996") << money("0.996") << QString() << QString();
    QTest::newRow("no currency 0") << money("0") << QString() << QString();
    QTest::newRow("no currency negative") << money("-3") << QString() << QString();
}

void TestAmountWords::words()
{
    QFETCH(Money, amount);
    QFETCH(QString, currency);
    QFETCH(QString, expected);
    const std::optional<QString> text = montantEnLettresTexte(amount, currency);
    // An empty optional would make the dereference below undefined, so it is ruled out first.
    QVERIFY(text.has_value());
    QCOMPARE(*text, expected);
}

// The amount type holds at most 922 337 203 685 477.5807, fifteen digits:
// every amount it can carry must be written in full, without losing digits.
void TestAmountWords::largestAmountHasFifteenDigits()
{
    // The raw value counts ten-thousandths: the largest 64-bit integer, 9223372036854775807,
    // stands for 922337203685477.5807, whose .5807 rounds to 58 cents.
    const Money largest = Money::fromRaw(std::numeric_limits<std::int64_t>::max());
    QCOMPARE(QString::number(largest.units()).size(), 15);
    QCOMPARE(montantEnLettresTexte(largest, QStringLiteral(" Dinars")).value_or(QString()),
             QStringLiteral("Neuf cent vingt-deux billion trois cent trente-sept milliard deux cent trois million "
                            "six cent quatre-vingt-cinq mille quatre cent soixante-dix-sept Dinars, et 58 cts."));
}

void TestAmountWords::procedureAssignsResult()
{
    tulm::widgets::ScriptedMessages messages;
    tulm::widgets::ScopedMessages scope(messages);
    // Old text is put in first, so a call that left the variable alone would be noticed.
    QString result = QStringLiteral("ancien texte");
    tulm::core::MontantEnLettres(QStringLiteral(" Dinars"), result, money("12.50"));
    QCOMPARE(result, QStringLiteral("Douze Dinars, et 50 cts."));
    tulm::core::MontantEnLettres(QStringLiteral(" Dinars"), result, money("-12.50"));
    // A negative amount replaces the previous text too, and raises no message.
    QCOMPARE(result, QStringLiteral(" Dinars"));
    QVERIFY(messages.said().isEmpty());
}

// No application object is created, so nothing tested here may open a window.
QTEST_APPLESS_MAIN(TestAmountWords)
#include "tst_amountwords.moc"
