// The payslip computation on its own: hourly and day rates, lateness from
// hours kept exact, absences, loan instalment, advance, total and the
// shortfall taken from the transfer part; the year of the period dialog;
// what the user is told when a payslip is refused.
#include "backoffice/RegleFicheDePaie.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Money;

namespace {

// The parse result is dereferenced without a check, so this takes only literals that are valid
// amounts; a text that does not parse would be undefined behaviour, not a failed test.
Money m(const char* texte)
{
    return *Money::parse(QString::fromLatin1(texte));
}

// The same bargain as m(), for hours: depuisTexte can come back empty, as heuresExactes shows with
// "1,5x", and an empty result must not be dereferenced.
Heures h(const char* texte)
{
    return *Heures::depuisTexte(QString::fromLatin1(texte));
}

} // namespace

// QtTest runs the private slots one after the other and feeds a slot from the one of the same name
// ending in _data, once per row. Renaming one of a pair without the other leaves its QFETCH calls
// without data. heuresExactes has no table and runs once.
class TestRegleFicheDePaie : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void taux_data();
    void taux();
    void retard_data();
    void retard();
    void heuresExactes();
    void fiche_data();
    void fiche();
    void annee_data();
    void annee();
    void refus_data();
    void refus();
};

// The hourly rate is the salary over 151.67 hours, rounded to the cent, and the day rate is 7
// times that rounded figure. For 30000, 30000 / 151.67 = 197.798 gives 197.80, and 7 x 197.80 =
// 1384.60; from the unrounded rate the day would come to 1384.58.
void TestRegleFicheDePaie::taux_data()
{
    QTest::addColumn<QString>("salaire");
    QTest::addColumn<QString>("horaire");
    QTest::addColumn<QString>("jour");
    QTest::newRow("30000") << u"30000"_s << u"197.80"_s << u"1384.60"_s;
    QTest::newRow("20000") << u"20000"_s << u"131.87"_s << u"923.09"_s;
    QTest::newRow("no salary") << u"0"_s << u"0.00"_s << u"0.00"_s;
    QTest::newRow("one hour's pay") << u"151.67"_s << u"1.00"_s << u"7.00"_s;
    // The half cent lies at 0.005 x 151.67 = 0.75835. 0.7583 falls below it and gives nothing;
    // 0.7584 falls above and gives 0.01, whose day rate is 7 x 0.01 = 0.07.
    QTest::newRow("just under a half cent") << u"0.7583"_s << u"0.00"_s << u"0.00"_s;
    QTest::newRow("just over a half cent") << u"0.7584"_s << u"0.01"_s << u"0.07"_s;
}

void TestRegleFicheDePaie::taux()
{
    QFETCH(QString, salaire);
    QFETCH(QString, horaire);
    QFETCH(QString, jour);
    const Money taux = tauxHoraire(*Money::parse(salaire));
    QCOMPARE(taux.toString(), horaire);
    QCOMPARE(tauxJournalier(taux).toString(), jour);
}

// The deduction is the hours times the hourly rate, kept to four decimals, a tie going to the even
// last digit. The hours arrive as a double and have to be turned back into the decimal typed
// before they are multiplied, or a tie is missed.
void TestRegleFicheDePaie::retard_data()
{
    QTest::addColumn<double>("heures"); // as the column stores them
    QTest::addColumn<QString>("horaire");
    QTest::addColumn<QString>("retenue"); // four decimals
    QTest::newRow("the worked example") << 1.5 << u"197.80"_s << u"296.7000"_s;
    // 1.005 as a double is 1.00499999999999989...: the hours as typed make
    // 132.52935, a half going to the even 132.5294 (the double would give .5293).
    QTest::newRow("half to even, up") << 1.005 << u"131.87"_s << u"132.5294"_s;
    // 0.015 x 131.87 = 1.97805 lies midway between 1.9780 and 1.9781; the even digit is the 0.
    QTest::newRow("half to even, down") << 0.015 << u"131.87"_s << u"1.9780"_s;
    // 0.1 x 131.87 = 13.187 keeps its third decimal; rounding to the cent would make it 13.19 and
    // change the payslip's total.
    QTest::newRow("kept to four decimals") << 0.1 << u"131.87"_s << u"13.1870"_s;
    QTest::newRow("no hours") << 0.0 << u"131.87"_s << u"0.0000"_s;
}

void TestRegleFicheDePaie::retard()
{
    QFETCH(double, heures);
    QFETCH(QString, horaire);
    QFETCH(QString, retenue);
    QCOMPARE(Heures::depuisReel(heures).fois(*Money::parse(horaire)).toString(4), retenue);
}

void TestRegleFicheDePaie::heuresExactes()
{
    // Each row as typed, the sum exact where doubles drift (0.1 + 0.2).
    Heures somme = Heures::depuisReel(0.1);
    somme += Heures::depuisReel(0.2);
    QCOMPARE(somme.toString(), u"0.3"_s);
    // QCOMPARE allows doubles a small relative difference, so exactness is proved by the text
    // compared above, not by this line: a sum of doubles would be 0.30000000000000004.
    QCOMPARE(somme.versReel(), 0.3);
    QCOMPARE(somme.fois(m("10000")).toString(4), u"3000.0000"_s);
    // The text is a plain decimal: no exponent for a small value, no ".0" after a whole one, and
    // the sign kept when the whole part is 0.
    QCOMPARE(Heures::depuisReel(1e-5).toString(), u"0.00001"_s);
    QCOMPARE(Heures::depuisReel(1234.0).toString(), u"1234"_s);
    QCOMPARE(Heures::depuisReel(-0.25).toString(), u"-0.25"_s);
    QVERIFY(Heures::depuisReel(1.50) == h("1.5"));
    // One stray letter refuses the whole text; the part before it is not taken as a number.
    QVERIFY(!Heures::depuisTexte(u"1,5x"_s));
    // Nothing that is not a number of hours a month can hold.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, Heures::depuisReel(std::numeric_limits<double>::quiet_NaN()));
    // A double out of range throws, where a bad text gives an empty result: code that reads hours
    // from a column has to expect std::out_of_range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, Heures::depuisReel(INFINITY));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, Heures::depuisReel(1e7));
}

// The total is salary, bonus and commissions, less points, lateness, instalment, advance and the
// transfer part. In the worked example 30000 + 2000 + 5000 - 2769.20 - 296.70 - 333.33 - 3000 -
// 20000 = 10600.77, the points being 2 day rates of 1384.60 and the lateness 1.5 hours at 197.80.
void TestRegleFicheDePaie::fiche_data()
{
    QTest::addColumn<QString>("salaire");
    QTest::addColumn<QString>("prime");
    QTest::addColumn<QString>("virement");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("heures");
    QTest::addColumn<QString>("commissions");
    QTest::addColumn<QString>("reste");    // of the last loan; empty: no loan
    QTest::addColumn<QString>("echeance"); // its instalment
    QTest::addColumn<QString>("acompte");
    // expected
    QTest::addColumn<QString>("retenuePoints");
    QTest::addColumn<QString>("retenueHeures");
    QTest::addColumn<QString>("retenuePret");
    QTest::addColumn<bool>("echeancePrise");
    QTest::addColumn<QString>("virementFinal");
    QTest::addColumn<QString>("total");

    QTest::newRow("the worked example")
        << u"30000"_s << u"2000"_s << u"20000"_s << 2 << u"1.5"_s << u"5000"_s << u"1000"_s << u"333.33"_s
        << u"3000"_s << u"2769.2000"_s << u"296.7000"_s << u"333.3300"_s << true << u"20000.0000"_s
        << u"10600.7700"_s;
    QTest::newRow("nothing withheld") << u"20000"_s << u"0"_s << u"15000"_s << 0 << u"0"_s << u"0"_s << QString()
                                      << u"0"_s << u"0"_s << u"0.0000"_s << u"0.0000"_s << u"0.0000"_s << false
                                      << u"15000.0000"_s << u"5000.0000"_s;
    // The instalment of 500 is dropped whole and echeancePrise stays false: with 10 or less left,
    // the loan no longer counts.
    QTest::newRow("a loan with 10 left takes nothing")
        << u"20000"_s << u"0"_s << u"0"_s << 0 << u"0"_s << u"0"_s << u"10"_s << u"500"_s << u"0"_s << u"0.0000"_s
        << u"0.0000"_s << u"0.0000"_s << false << u"0.0000"_s << u"20000.0000"_s;
    // One cent above 10 and the full 500 is withheld. What is left decides whether an instalment
    // is taken, not how much: 20000 - 500 = 19500.
    QTest::newRow("10.01 left takes the whole instalment")
        << u"20000"_s << u"0"_s << u"0"_s << 0 << u"0"_s << u"0"_s << u"10.01"_s << u"500"_s << u"0"_s
        << u"0.0000"_s << u"0.0000"_s << u"500.0000"_s << true << u"0.0000"_s << u"19500.0000"_s;
    // 10000 - 8000 - 3000 = -1000. The total is brought up to 0 and the missing 1000 comes off the
    // transfer part: 8000 - 1000 = 7000.
    QTest::newRow("shortfall taken from the transfer part")
        << u"10000"_s << u"0"_s << u"8000"_s << 0 << u"0"_s << u"0"_s << QString() << u"0"_s << u"3000"_s
        << u"0.0000"_s << u"0.0000"_s << u"0.0000"_s << false << u"7000.0000"_s << u"0.0000"_s;
    // 1000 - 500 - 2000 = -1500, and 500 - 1500 = -1000: the transfer part has no floor at 0, the
    // total has.
    QTest::newRow("the transfer part may go negative")
        << u"1000"_s << u"0"_s << u"500"_s << 0 << u"0"_s << u"0"_s << QString() << u"0"_s << u"2000"_s
        << u"0.0000"_s << u"0.0000"_s << u"0.0000"_s << false << u"-1000.0000"_s << u"0.0000"_s;
    QTest::newRow("a total of exactly 0 leaves the transfer part")
        << u"10000"_s << u"0"_s << u"7000"_s << 0 << u"0"_s << u"0"_s << QString() << u"0"_s << u"3000"_s
        << u"0.0000"_s << u"0.0000"_s << u"0.0000"_s << false << u"7000.0000"_s << u"0.0000"_s;
    // One cent more than the row above: the total of -0.01 becomes 0 and the cent comes off the
    // transfer part.
    QTest::newRow("a cent short") << u"10000"_s << u"0"_s << u"7000"_s << 0 << u"0"_s << u"0"_s << QString()
                                   << u"0"_s << u"3000.01"_s << u"0.0000"_s << u"0.0000"_s << u"0.0000"_s << false
                                   << u"6999.9900"_s << u"0.0000"_s;
    // Lateness keeps four decimals into the total.
    QTest::newRow("lateness to four decimals")
        << u"20000"_s << u"0"_s << u"0"_s << 1 << u"1.005"_s << u"0"_s << QString() << u"0"_s << u"0"_s
        << u"923.0900"_s << u"132.5294"_s << u"0.0000"_s << false << u"0.0000"_s << u"18944.3806"_s;
}

void TestRegleFicheDePaie::fiche()
{
    QFETCH(QString, salaire);
    QFETCH(QString, prime);
    QFETCH(QString, virement);
    QFETCH(int, points);
    QFETCH(QString, heures);
    QFETCH(QString, commissions);
    QFETCH(QString, reste);
    QFETCH(QString, echeance);
    QFETCH(QString, acompte);
    EntreesFiche e;
    e.salaire = *Money::parse(salaire);
    e.prime = *Money::parse(prime);
    e.salaireVirement = *Money::parse(virement);
    e.points = points;
    e.heures = *Heures::depuisTexte(heures);
    e.commissions = *Money::parse(commissions);
    // Left unset, restePret means that there is no loan. The empty text must not reach parse here,
    // since the result is dereferenced.
    if (!reste.isEmpty())
        e.restePret = *Money::parse(reste);
    e.montantEcheance = *Money::parse(echeance);
    e.acompte = *Money::parse(acompte);

    const FicheDePaie f = calculerFiche(e);
    // QTEST finds the expected value in the current row by its column name, so these names must
    // match those of fiche_data. Four decimals are compared so that a rounding to the cent would
    // show.
    QTEST(f.retenuePoints.toString(4), "retenuePoints");
    QTEST(f.retenueHeures.toString(4), "retenueHeures");
    QTEST(f.retenuePret.toString(4), "retenuePret");
    QTEST(f.echeancePrise, "echeancePrise");
    QTEST(f.salaireVirement.toString(4), "virementFinal");
    QTEST(f.total.toString(4), "total");
    // Copied as they come.
    QCOMPARE(f.salaire, e.salaire);
    QCOMPARE(f.prime, e.prime);
    QCOMPARE(f.points, e.points);
    QCOMPARE(f.commissions, e.commissions);
    QCOMPARE(f.acompte, e.acompte);
}

// 0 can stand for a refusal because the year 0 is itself refused; annee() turns an empty result
// into 0 to compare it.
void TestRegleFicheDePaie::annee_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<int>("annee"); // 0: refused
    QTest::newRow("a year") << u"2026"_s << 2026;
    QTest::newRow("blanks around") << u" 2026 "_s << 2026;
    QTest::newRow("letters") << u"20x6"_s << 0;
    QTest::newRow("not whole") << u"2026.5"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("no year 0") << u"0"_s << 0;
    QTest::newRow("four digits at most") << u"10000"_s << 0;
}

void TestRegleFicheDePaie::annee()
{
    QFETCH(QString, texte);
    QFETCH(int, annee);
    const auto lue = lireAnnee(texte);
    QCOMPARE(lue.value_or(0), annee);
}

// The year is fixed at 2025 in refus(). The month is written with two digits, 3 becoming 03, and
// the whole sentence is compared, punctuation included.
void TestRegleFicheDePaie::refus_data()
{
    QTest::addColumn<int>("mois");
    QTest::addColumn<bool>("dejaFaite");
    QTest::addColumn<QString>("motif");
    QTest::addColumn<QString>("message");
    // When the payslip exists already, the database's own words are left out: "duplicate key" does
    // not appear in the message.
    QTest::newRow("made already")
        << 12 << true << u"duplicate key"_s
        << u"La fiche de paie de 12/2025 de cet employé existe déjà : elle n'a pas été refaite. Pour la calculer à "
           "nouveau, supprimez d'abord celle qui existe."_s;
    QTest::newRow("the database's words")
        << 3 << false << u" disque plein\n"_s
        << u"La fiche de paie de 03/2025 n'a pas été enregistrée : la base de données a répondu « disque plein ». "
           "Rien n'a été écrit."_s;
    // Never an empty reason.
    QTest::newRow("no words") << 3 << false << u"  "_s
                              << u"La fiche de paie de 03/2025 n'a pas été enregistrée : la base de données n'a pas "
                                 "donné de raison. Rien n'a été écrit."_s;
}

void TestRegleFicheDePaie::refus()
{
    QFETCH(int, mois);
    QFETCH(bool, dejaFaite);
    QFETCH(QString, motif);
    QFETCH(QString, message);
    QCOMPARE(ficheRefusee(2025, mois, dejaFaite, motif), message);
}

// No application object is created, as these rules only compute; a test that needs an event loop
// would need another main.
QTEST_APPLESS_MAIN(TestRegleFicheDePaie)
#include "tst_regle_fiche_de_paie.moc"
