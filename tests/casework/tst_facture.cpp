// The client invoice arithmetic: fee, base, VAT, the cash stamp duty with its
// bounds (whole units, half to even) and the total; and the whole-unit
// rounding it rests on.
#include "casework/Calculs.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tulm::casework;

namespace {
// Parses the table text into an amount. A mistyped amount stops the whole program with its text,
// so a bad table row can't pass for a wrong result of the tested code.
Money m(const QString& text)
{
    const auto v = Money::parse(text);
    if (!v)
        qFatal("bad amount in test table: %s", qPrintable(text));
    return *v;
}
} // namespace

class TestFacture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundedToUnits_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("units");
        QTest::newRow("below half") << u"19.49"_s << u"19"_s;
        // 19.5 and 20.5 lie halfway between two units and both go to the even 20; rounding halves
        // up would give 21 for the second.
        QTest::newRow("half to even, up") << u"19.5"_s << u"20"_s;
        QTest::newRow("half to even, down") << u"20.5"_s << u"20"_s;
        QTest::newRow("above half") << u"20.5001"_s << u"21"_s;
        // Rounding halves away from zero would give -3 here, and plain truncation would give -2 in
        // the next row.
        QTest::newRow("negative half") << u"-2.5"_s << u"-2"_s;
        QTest::newRow("negative") << u"-2.51"_s << u"-3"_s;
    }
    void roundedToUnits()
    {
        QFETCH(QString, amount);
        QFETCH(QString, units);
        QCOMPARE(m(amount).rounded(Money::Round::Units), m(units));
    }

    // The fee is amount × rate / 100, and VAT applies to fee + costs − discount. Cash: 100000 at
    // 10 % gives 10000, plus 500 makes 10500, VAT at 19 % 1995, together 12495. The stamp is 1 %
    // of that, 124.95, rounded to 125, and the total is 12620.
    void invoice_data()
    {
        QTest::addColumn<QString>("montant");
        QTest::addColumn<QString>("taux");
        QTest::addColumn<QString>("frais");
        QTest::addColumn<QString>("remise");
        QTest::addColumn<QString>("tva");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("ht");
        QTest::addColumn<QString>("montantTva");
        QTest::addColumn<QString>("timbre");
        QTest::addColumn<QString>("ttc");
        // Totals with tax of 1 949, 1 950, 2 050, 2 150 come from a fee of
        // that amount at 0 % VAT.
        const QString esp = ModeTimbre;
        QTest::newRow("cash") << u"100000"_s << u"10"_s << u"500"_s << u"0"_s << u"19"_s << esp << u"10000"_s
                              << u"1995"_s << u"125"_s << u"12620"_s;
        QTest::newRow("cheque: no stamp") << u"100000"_s << u"10"_s << u"500"_s << u"0"_s << u"19"_s << u"Cheque"_s
                                          << u"10000"_s << u"1995"_s << u"0"_s << u"12495"_s;
        // 1 % is compared with the minimum of 20 after rounding: 19.49 becomes 19 and nothing is
        // due, while 19.5 in the next row becomes 20 and is charged.
        QTest::newRow("19.49 rounds to 19: none") << u"1949"_s << u"100"_s << u"0"_s << u"0"_s << u"0"_s << esp
                                                  << u"1949"_s << u"0"_s << u"0"_s << u"1949"_s;
        QTest::newRow("19.5 rounds to 20") << u"1950"_s << u"100"_s << u"0"_s << u"0"_s << u"0"_s << esp << u"1950"_s
                                           << u"0"_s << u"20"_s << u"1970"_s;
        QTest::newRow("20.5 rounds to the even 20") << u"2050"_s << u"100"_s << u"0"_s << u"0"_s << u"0"_s << esp
                                                    << u"2050"_s << u"0"_s << u"20"_s << u"2070"_s;
        QTest::newRow("21.5 rounds to 22") << u"2150"_s << u"100"_s << u"0"_s << u"0"_s << u"0"_s << esp << u"2150"_s
                                           << u"0"_s << u"22"_s << u"2172"_s;
        // 1 % would be 3000, so the cap holds the stamp at 2500.
        QTest::newRow("at most 2 500") << u"300000"_s << u"100"_s << u"0"_s << u"0"_s << u"0"_s << esp << u"300000"_s
                                       << u"0"_s << u"2500"_s << u"302500"_s;
        // 2499.49 rounds down to 2499 and stays under the cap.
        QTest::newRow("just below the cap") << u"249949"_s << u"100"_s << u"0"_s << u"0"_s << u"0"_s << esp
                                            << u"249949"_s << u"0"_s << u"2499"_s << u"252448"_s;
        // 1000 + 100 − 2000 leaves a base of −900, so VAT is −171 and the total −1071. A negative
        // total bears no stamp, even in cash.
        QTest::newRow("discount above fee and costs") << u"10000"_s << u"10"_s << u"100"_s << u"2000"_s << u"19"_s
                                                      << esp << u"1000"_s << u"-171"_s << u"0"_s << u"-1071"_s;
        QTest::newRow("fee to the cent, half to even") << u"1000.05"_s << u"10"_s << u"0"_s << u"0"_s << u"19"_s
                                                       << u"Cheque"_s << u"100"_s << u"19"_s << u"0"_s << u"119"_s;
        // The fee 12.345 rounds to 12.34 and VAT 2.34555 to 2.35, but the total keeps the costs'
        // finer decimals: 12.34 + 0.005 + 2.35 = 14.695.
        QTest::newRow("VAT to the cent") << u"123.45"_s << u"10"_s << u"0.0050"_s << u"0"_s << u"19"_s
                                         << u"Cheque"_s << u"12.34"_s << u"2.35"_s << u"0"_s << u"14.695"_s;
        QTest::newRow("a mode like cash is not cash") << u"100000"_s << u"10"_s << u"0"_s << u"0"_s << u"0"_s
                                                      << u"Especes"_s << u"10000"_s << u"0"_s << u"0"_s << u"10000"_s;
    }
    void invoice()
    {
        QFETCH(QString, montant);
        QFETCH(QString, taux);
        QFETCH(QString, frais);
        QFETCH(QString, remise);
        QFETCH(QString, tva);
        QFETCH(QString, mode);
        QFETCH(QString, ht);
        QFETCH(QString, montantTva);
        QFETCH(QString, timbre);
        QFETCH(QString, ttc);
        // The first five arguments share one type, so swapping two of them still compiles; keep
        // this order.
        const FactureClient f = factureClient(m(montant), m(taux), m(frais), m(remise), m(tva), mode);
        QCOMPARE(f.HONORAIRES_HT, m(ht));
        QCOMPARE(f.HONORAIRES_TVA, m(montantTva));
        QCOMPARE(f.Timbre, m(timbre));
        QCOMPARE(f.HONORAIRES_TTC, m(ttc));
    }
};

QTEST_MAIN(TestFacture)
#include "tst_facture.moc"
