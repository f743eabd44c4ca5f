/*
 * Checks the casework arithmetic against tables of amounts: bracket rates, fees with VAT, filing
 * charges, claim totals, instalment amounts and dates, and the balance left after payments. QtTest
 * runs each method ending in _data first, then calls its namesake once per row, and that method
 * fetches the columns by name and compares the results. Amounts stay text in the tables and become
 * Money only in the test bodies, through the helpers of the unnamed namespace. Rows share no
 * state, so one can be added or moved alone.
 */
#include "casework/Calculs.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tulm::casework;

namespace {
// Stops the whole run when a table amount does not parse, so that a typing slip in a row cannot
// pass for a wrong result. qFatal does not return, which is why the value can be dereferenced
// without another check.
Money m(QStringView text)
{
    const auto v = Money::parse(text);
    if (!v)
        qFatal("bad amount in test table: %s", qPrintable(text.toString()));
    return *v;
}

// Gives a bracket table by name. A name with no branch here, such as "empty", ends at the last
// return and yields no brackets, so a new table needs its branch before a row uses it.
QList<TrancheHonoraires> tranches(const QString& name)
{
    // The braces fill the bracket by position: lower bound, upper bound, rate in percent. The
    // order has to follow the declaration of the struct.
    const auto t = [](const char* de, const char* a, const char* taux) {
        return TrancheHonoraires{m(QString::fromLatin1(de)), m(QString::fromLatin1(a)), m(QString::fromLatin1(taux))};
    };
    if (name == u"standard")
        return {t("0", "100000", "10"), t("100000", "500000", "8"), t("500000", "10000000", "5")};
    if (name == u"reversed")   // the same brackets held out of order
        return {t("500000", "10000000", "5"), t("100000", "500000", "8"), t("0", "100000", "10")};
    if (name == u"gap")
        return {t("0", "100", "10"), t("200", "300", "8"), t("400", "500", "3")};
    if (name == u"overlap")
        return {t("100", "300", "8"), t("0", "200", "10")};
    return {};
}

// "300.00+;200.00-": amounts with + for a settled payment, - for an unsettled one.
QList<PaiementDebiteur> paiements(const QString& text)
{
    QList<PaiementDebiteur> list;
    // The last character is the mark and everything before it the amount, so "300+" gives 300 and
    // true. Skipping empty parts turns an empty text into an empty list; an empty part would have
    // no character to chop.
    for (const QString& p : text.split(u';', Qt::SkipEmptyParts))
        list.append({m(QStringView(p).chopped(1)), p.endsWith(u'+')});
    return list;
}

// Both sides of a comparison go through the same four-decimal text. 5000 and 5000.00 then match, a
// failure prints readable amounts, and a remainder below the cent still shows.
QStringList texts(const QList<Money>& amounts)
{
    QStringList out;
    for (Money a : amounts)
        out << a.toString(4);
    return out;
}
} // namespace

class TestCalculs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tauxHonorairesTranche_data();
    void tauxHonorairesTranche();
    void honorairesTranche_data();
    void honorairesTranche();
    void honorairesSpeciale_data();
    void honorairesSpeciale();
    void fraisDepotDossier_data();
    void fraisDepotDossier();
    void creancesTotal_data();
    void creancesTotal();
    void nombreEcheances_data();
    void nombreEcheances();
    void sommesEcheances_data();
    void sommesEcheances();
    void dateEcheance_data();
    void dateEcheance();
    void restCreance_data();
    void restCreance();
};

// A bracket includes its lower bound and excludes its upper one: 100000 leaves the 10 % bracket
// and takes 8 %. A claim that no bracket holds takes the rate of the last bracket in De order, and
// an empty table gives 0.
void TestCalculs::tauxHonorairesTranche_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("claim");
    QTest::addColumn<QString>("rate");
    QTest::newRow("exactly on first De") << u"standard"_s << u"0"_s << u"10"_s;
    QTest::newRow("just below A") << u"standard"_s << u"99999.99"_s << u"10"_s;
    QTest::newRow("exactly on A goes up") << u"standard"_s << u"100000"_s << u"8"_s;
    QTest::newRow("exactly on next A") << u"standard"_s << u"500000"_s << u"5"_s;
    QTest::newRow("exactly on last A") << u"standard"_s << u"10000000"_s << u"5"_s;
    QTest::newRow("beyond last") << u"standard"_s << u"25000000"_s << u"5"_s;
    QTest::newRow("negative takes last") << u"standard"_s << u"-1"_s << u"5"_s;
    QTest::newRow("walked in De order") << u"reversed"_s << u"150"_s << u"10"_s;
    // The last bracket is the one with the highest De, not the last one held: here that is 500000
    // at 5 %, while the end of the list would give 10 %.
    QTest::newRow("unordered, none matches") << u"reversed"_s << u"-5"_s << u"5"_s;
    QTest::newRow("gap takes last") << u"gap"_s << u"150"_s << u"3"_s;
    // 150 lies in both 100 to 300 and 0 to 200. The bracket starting at 0 answers although it is
    // held second.
    QTest::newRow("overlap: smaller De wins") << u"overlap"_s << u"150"_s << u"10"_s;
    QTest::newRow("empty table") << u"empty"_s << u"150"_s << u"0"_s;
}

void TestCalculs::tauxHonorairesTranche()
{
    QFETCH(QString, table);
    QFETCH(QString, claim);
    QFETCH(QString, rate);
    // The full qualification is required: inside the class the bare name would find the test
    // method itself.
    QCOMPARE(tulm::casework::tauxHonorairesTranche(tranches(table), m(claim)), m(rate));
}

void TestCalculs::honorairesTranche_data()
{
    QTest::addColumn<QString>("claim");
    QTest::addColumn<QStringList>("expected");   // claim, rate, HT, VAT rate, VAT, TTC
    // 10 % of 50000 is 5000, 19 % of that is 950, and the two add up to 5950.
    QTest::newRow("first bracket") << u"50000"_s
                                   << QStringList{u"50000"_s, u"10"_s, u"5000"_s, u"19"_s, u"950"_s, u"5950"_s};
    // The claim is rounded to the cent before the lookup: 99 999.995 becomes 100 000.00.
    QTest::newRow("rounded into next bracket")
        << u"99999.995"_s << QStringList{u"100000"_s, u"8"_s, u"8000"_s, u"19"_s, u"1520"_s, u"9520"_s};
    // The claim becomes 99999.99 and keeps 10 %. The fee of 9999.999 then rounds to 10000.00, and
    // the VAT is taken from that rounded fee.
    QTest::newRow("rounded down stays")
        << u"99999.9949"_s << QStringList{u"99999.99"_s, u"10"_s, u"10000"_s, u"19"_s, u"1900"_s, u"11900"_s};
}

void TestCalculs::honorairesTranche()
{
    QFETCH(QString, claim);
    QFETCH(QStringList, expected);
    const Honoraires h = tulm::casework::honorairesTranche(m(claim), tranches(u"standard"_s), m(u"19"));
    // The order must match the order of the expected texts, because the two lists are compared
    // position by position.
    const QList<Money> got{h.Montant_Creance, h.Taux_HONORAIRES, h.HONORAIRES_HT,
                           h.HONORAIRES_Taxe_Tva, h.HONORAIRES_TVA, h.HONORAIRES_TTC};
    QList<Money> want;
    for (const QString& e : expected)
        want << m(e);
    QCOMPARE(texts(got), texts(want));
}

void TestCalculs::honorairesSpeciale_data()
{
    QTest::addColumn<QString>("claim");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("ht");
    QTest::addColumn<QString>("tva");
    QTest::addColumn<QString>("ttc");
    // 12.5 % of 101.00 is 12.625, a tie that goes to the even cent, 12.62. VAT on it is 2.3978, so
    // 2.40, and the total is 15.02.
    QTest::newRow("half to even cent (down)") << u"101.00"_s << u"12.5"_s << u"19"_s << u"12.62"_s << u"2.40"_s << u"15.02"_s;
    // 12.5 % of 101.08 is 12.635, and this time the even cent lies above: 12.64.
    QTest::newRow("half to even cent (up)") << u"101.08"_s << u"12.5"_s << u"19"_s << u"12.64"_s << u"2.40"_s << u"15.04"_s;
    QTest::newRow("rate with decimals") << u"2000"_s << u"7.25"_s << u"0"_s << u"145.00"_s << u"0"_s << u"145.00"_s;
    QTest::newRow("zero claim") << u"0"_s << u"12.5"_s << u"19"_s << u"0"_s << u"0"_s << u"0"_s;
}

void TestCalculs::honorairesSpeciale()
{
    QFETCH(QString, claim);
    QFETCH(QString, rate);
    QFETCH(QString, vat);
    QFETCH(QString, ht);
    QFETCH(QString, tva);
    QFETCH(QString, ttc);
    // The rate is passed in directly here, with no bracket table consulted.
    const Honoraires h = honoraires(m(claim), m(rate), m(vat));
    QCOMPARE(h.Taux_HONORAIRES, m(rate));
    QCOMPARE(h.HONORAIRES_HT.toString(4), m(ht).toString(4));
    QCOMPARE(h.HONORAIRES_TVA.toString(4), m(tva).toString(4));
    QCOMPARE(h.HONORAIRES_TTC.toString(4), m(ttc).toString(4));
}

void TestCalculs::fraisDepotDossier_data()
{
    QTest::addColumn<QString>("ht");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("storedRate");
    QTest::addColumn<QString>("tva");
    QTest::addColumn<QString>("ttc");
    QTest::newRow("plain") << u"150"_s << u"19"_s << u"19"_s << u"28.50"_s << u"178.50"_s;
    // The rate is rounded to the cent before use: 7.005 -> 7.00, so 70.00 and not 70.05.
    QTest::newRow("rate rounded first") << u"1000"_s << u"7.005"_s << u"7.00"_s << u"70.00"_s << u"1070.00"_s;
    // Together with the row above this shows ties going to the even cent: 7.005 drops to 7.00
    // while 7.015 rises to 7.02.
    QTest::newRow("rate rounded up") << u"1000"_s << u"7.015"_s << u"7.02"_s << u"70.20"_s << u"1070.20"_s;
    // HT stays as typed with four decimals; TTC is rounded: 10.125 + 1.92 = 12.045 -> 12.04.
    QTest::newRow("HT with four decimals") << u"10.125"_s << u"19"_s << u"19"_s << u"1.92"_s << u"12.04"_s;
    QTest::newRow("no VAT") << u"85.5"_s << u"0"_s << u"0"_s << u"0"_s << u"85.50"_s;
}

void TestCalculs::fraisDepotDossier()
{
    QFETCH(QString, ht);
    QFETCH(QString, rate);
    QFETCH(QString, storedRate);
    QFETCH(QString, tva);
    QFETCH(QString, ttc);
    const FraisDepotDossier f = tulm::casework::fraisDepotDossier(m(ht), m(rate));
    // Compared as Money and not as rounded text, since HT has to come back exactly as given.
    QCOMPARE(f.Frais_Depot_Dossier_HT, m(ht));
    QCOMPARE(f.Frais_Depot_Dossier_Taxe_Tva.toString(4), m(storedRate).toString(4));
    QCOMPARE(f.Frais_Depot_Dossier_TVA.toString(4), m(tva).toString(4));
    QCOMPARE(f.Frais_Depot_Dossier_TTC.toString(4), m(ttc).toString(4));
}

void TestCalculs::creancesTotal_data()
{
    QTest::addColumn<bool>("c1");
    QTest::addColumn<bool>("c2");
    QTest::addColumn<bool>("c3");
    QTest::addColumn<bool>("c4");
    QTest::addColumn<QString>("dette");
    QTest::addColumn<QString>("penalite");
    QTest::addColumn<QString>("total");
    // Claim 1000.0050 (sums are exact, never rounded), fee 119.00, filing 17.85, penalty 500.
    QTest::newRow("new debtor") << true << true << true << false << u"1136.855"_s << u"0"_s << u"1136.855"_s;
    QTest::newRow("penalty counted") << true << true << true << true << u"1136.855"_s << u"500"_s << u"1636.855"_s;
    QTest::newRow("fee unticked") << true << false << true << false << u"1017.855"_s << u"0"_s << u"1017.855"_s;
    QTest::newRow("claim only") << true << false << false << false << u"1000.005"_s << u"0"_s << u"1000.005"_s;
    QTest::newRow("fee and filing only") << false << true << true << false << u"136.85"_s << u"0"_s << u"136.85"_s;
    QTest::newRow("penalty only") << false << false << false << true << u"0"_s << u"500"_s << u"500"_s;
    QTest::newRow("nothing") << false << false << false << false << u"0"_s << u"0"_s << u"0"_s;
}

void TestCalculs::creancesTotal()
{
    QFETCH(bool, c1);
    QFETCH(bool, c2);
    QFETCH(bool, c3);
    QFETCH(bool, c4);
    QFETCH(QString, dette);
    QFETCH(QString, penalite);
    QFETCH(QString, total);
    const CreancesTotal c =
        tulm::casework::creancesTotal(m(u"1000.005"), m(u"119"), m(u"17.85"), m(u"500"), PartsComptees{c1, c2, c3, c4});
    QCOMPARE(c.Dette.toString(4), m(dette).toString(4));
    QCOMPARE(c.Penalite.toString(4), m(penalite).toString(4));
    QCOMPARE(c.Creances_Total.toString(4), m(total).toString(4));
}

void TestCalculs::nombreEcheances_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");   // 0: refused
    QTest::newRow("3") << u"3"_s << 3;
    QTest::newRow("blanks around") << u" 12 "_s << 12;
    QTest::newRow("1") << u"1"_s << 1;
    QTest::newRow("0") << u"0"_s << 0;
    QTest::newRow("negative") << u"-2"_s << 0;
    QTest::newRow("letters") << u"abc"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("decimal") << u"2.5"_s << 0;
    // This number does not fit a 32-bit int. It must be refused, not cut down to some smaller
    // count.
    QTest::newRow("too large") << u"99999999999"_s << 0;
}

void TestCalculs::nombreEcheances()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // An accepted count starts at 1, which leaves 0 free to stand for an empty result.
    QCOMPARE(tulm::casework::nombreEcheances(text).value_or(0), expected);
}

// The first n - 1 instalments are equal, each the amount divided by n and rounded to the cent. The
// last one takes what remains, so it can be larger or smaller than the others.
void TestCalculs::sommesEcheances_data()
{
    QTest::addColumn<QString>("restant");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");   // amounts separated by ";"
    QTest::newRow("last takes the cent") << u"1000"_s << 3 << u"333.33;333.33;333.34"_s;
    QTest::newRow("divisible") << u"600"_s << 6 << u"100;100;100;100;100;100"_s;
    QTest::newRow("100 in 3") << u"100"_s << 3 << u"33.33;33.33;33.34"_s;
    // 100 / 6 rounds to 16.67; five of these make 83.35 and leave 16.65.
    QTest::newRow("last smaller") << u"100"_s << 6 << u"16.67;16.67;16.67;16.67;16.67;16.65"_s;
    QTest::newRow("per half to even") << u"0.25"_s << 2 << u"0.12;0.13"_s;
    // 0.02 / 3 rounds up to 0.01, so two instalments use up the amount and the third is zero. The
    // list still has three entries.
    QTest::newRow("last becomes zero") << u"0.02"_s << 3 << u"0.01;0.01;0"_s;
    QTest::newRow("one instalment") << u"123.45"_s << 1 << u"123.45"_s;
    QTest::newRow("one, sub-cent rounded") << u"123.4567"_s << 1 << u"123.46"_s;
    // 100.0050 is a tie that rounds to 100.00, so half a cent is dropped and not carried by an
    // instalment.
    QTest::newRow("four decimals remainder") << u"100.0050"_s << 2 << u"50;50"_s;
    QTest::newRow("zero amount") << u"0"_s << 3 << u"0;0;0"_s;
    QTest::newRow("negative") << u"-100"_s << 3 << u"-33.33;-33.33;-33.34"_s;
    QTest::newRow("no instalment") << u"1000"_s << 0 << QString();
    QTest::newRow("negative count") << u"1000"_s << -1 << QString();
}

void TestCalculs::sommesEcheances()
{
    QFETCH(QString, restant);
    QFETCH(int, n);
    QFETCH(QString, expected);
    const QList<Money> got = tulm::casework::sommesEcheances(m(restant), n);
    QList<Money> want;
    for (const QString& e : expected.split(u';', Qt::SkipEmptyParts))
        want << m(e);
    QCOMPARE(texts(got), texts(want));
    // Whatever the split, the instalments must add up to the amount rounded to the cent. A count
    // below 1 gives an empty list, whose sum of zero could not match.
    if (n >= 1) {
        Money sum;
        for (Money s : got)
            sum += s;
        QCOMPARE(sum, m(restant).rounded(Money::Round::Cent));
    }
}

// Instalments are numbered from 1, so number i falls i - 1 months after the start. A day the month
// lacks becomes that month's last day.
void TestCalculs::dateEcheance_data()
{
    QTest::addColumn<QDate>("debut");
    QTest::addColumn<int>("i");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("first is the start") << QDate(2024, 1, 31) << 1 << QDate(2024, 1, 31);
    QTest::newRow("leap February") << QDate(2024, 1, 31) << 2 << QDate(2024, 2, 29);
    // Each date is counted from the start, not from the previous instalment; going on from 29
    // February would give 29 March.
    QTest::newRow("31st comes back") << QDate(2024, 1, 31) << 3 << QDate(2024, 3, 31);
    QTest::newRow("30-day month") << QDate(2024, 1, 31) << 4 << QDate(2024, 4, 30);
    QTest::newRow("common February") << QDate(2023, 1, 31) << 2 << QDate(2023, 2, 28);
    QTest::newRow("30th into February") << QDate(2023, 11, 30) << 4 << QDate(2024, 2, 29);
    QTest::newRow("year rollover") << QDate(2024, 12, 15) << 2 << QDate(2025, 1, 15);
    QTest::newRow("a year later") << QDate(2024, 2, 29) << 13 << QDate(2025, 2, 28);
}

void TestCalculs::dateEcheance()
{
    QFETCH(QDate, debut);
    QFETCH(int, i);
    QFETCH(QDate, expected);
    QCOMPARE(tulm::casework::dateEcheance(debut, i), expected);
}

void TestCalculs::restCreance_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("payments");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("rest");
    QTest::newRow("unsettled not counted") << u"1000"_s << u"300+;200-"_s << u"300"_s << u"700"_s;
    QTest::newRow("both settled") << u"1000"_s << u"300+;200+"_s << u"500"_s << u"500"_s;
    QTest::newRow("no payment") << u"1000"_s << QString() << u"0"_s << u"1000"_s;
    QTest::newRow("none settled") << u"1000"_s << u"300-;200-"_s << u"0"_s << u"1000"_s;
    // Payments are added without rounding: 0.0001 + 0.0002 would vanish if each were rounded to
    // the cent.
    QTest::newRow("four decimals exact") << u"1000"_s << u"0.0001+;0.0002+"_s << u"0.0003"_s << u"999.9997"_s;
    // The balance may go below zero; an overpayment of 50 is reported as -50, not held at 0.
    QTest::newRow("overpaid") << u"1000"_s << u"1050+"_s << u"1050"_s << u"-50"_s;
}

void TestCalculs::restCreance()
{
    QFETCH(QString, total);
    QFETCH(QString, payments);
    QFETCH(QString, paid);
    QFETCH(QString, rest);
    const QList<PaiementDebiteur> list = paiements(payments);
    // The same list feeds both checks: the sum of the settled payments, then the total less that
    // sum.
    QCOMPARE(paiement1(list).toString(4), m(paid).toString(4));
    QCOMPARE(tulm::casework::restCreance(m(total), list).toString(4), m(rest).toString(4));
}

// Nothing here opens a window, so the tests run on a core application without a display.
QTEST_GUILESS_MAIN(TestCalculs)
#include "tst_calculs.moc"
