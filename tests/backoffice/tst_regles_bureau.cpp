// The back office's rules on their own: what a cash movement needs before it
// is validated, the cash-box check, the direction and the list filter; the
// staff rules (absence points, leave, loans, advances).
#include "backoffice/RegleCaisse.h"
#include "backoffice/RegleRH.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Money;

// QtTest's tables carry their values by metatype. The macro has to stand outside any namespace,
// before the types are used in a column, hence the full names.
Q_DECLARE_METATYPE(tulm::backoffice::Manque)
Q_DECLARE_METATYPE(QList<tulm::backoffice::JourJustification>)

class TestReglesBureau : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manques_data();
    void manques();
    void caisse_data();
    void caisse();
    void filtre_data();
    void filtre();
    void pointsAbsence_data();
    void pointsAbsence();
    void joursDeConge_data();
    void joursDeConge();
    void conges_data();
    void conges();
    void prets_data();
    void prets();
    void acomptes_data();
    void acomptes();
    void resteEtRefus();
};

// The fields are checked in a fixed order: date, category, account, amount. Each of the first four
// rows supplies one field more than the last, so that the first one missing moves along. The
// wording is compared to the letter.
void TestReglesBureau::manques_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("categorie");
    QTest::addColumn<QString>("compte");
    QTest::addColumn<QString>("montant"); // empty: no amount
    QTest::addColumn<Manque>("attendu");
    QTest::addColumn<QString>("message");
    // A valid date with a null time counts as midnight, so this is a valid date-time; a default
    // QDateTime is not, and stands for a date not entered.
    const QDateTime d(QDate(2026, 3, 1), QTime());
    QTest::newRow("everything missing: the date first")
        << QDateTime() << QString() << QString() << QString() << Manque::Date << u"Saisie la date"_s;
    // Blanks alone do not make a category: two spaces count as missing.
    QTest::newRow("then the category") << d << u"  "_s << QString() << QString() << Manque::Categorie
                                       << u"Saisie le Catégorie"_s;
    QTest::newRow("then the account") << d << u"Loyer"_s << QString() << QString() << Manque::Compte
                                      << u"Saisie le Compte"_s;
    QTest::newRow("then the amount") << d << u"Loyer"_s << u"CAISSE"_s << QString() << Manque::Montant
                                     << u"Saisie le Montant"_s;
    // A negative amount gets the same answer as no amount at all, while 0 in the next row is
    // accepted and has no message.
    QTest::newRow("a negative amount is refused") << d << u"Loyer"_s << u"CAISSE"_s << u"-0.01"_s
                                                  << Manque::Montant << u"Saisie le Montant"_s;
    QTest::newRow("zero is an amount") << d << u"Loyer"_s << u"CAISSE"_s << u"0"_s << Manque::Rien << QString();
}

void TestReglesBureau::manques()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, categorie);
    QFETCH(QString, compte);
    QFETCH(QString, montant);
    QFETCH(Manque, attendu);
    QFETCH(QString, message);
    // The amount starts unset and stays so for an empty text. That differs from an amount of 0,
    // which premierManque accepts.
    MouvementSaisi m{date, categorie, compte, {}};
    if (!montant.isEmpty())
        m.montant = *Money::parse(montant);
    QCOMPARE(premierManque(m), attendu);
    QCOMPARE(messageManque(attendu), message);
}

// One case is checked: money going out of the account named exactly "CAISSE", which passes as long
// as the amount is not above the balance. 150.25 out of 150.25 passes, 150.26 does not. Money
// coming in and other accounts pass whatever the balance.
void TestReglesBureau::caisse_data()
{
    QTest::addColumn<QString>("compte");
    QTest::addColumn<bool>("entree");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("solde");
    QTest::addColumn<bool>("passe");
    QTest::newRow("out, equal to the balance") << u"CAISSE"_s << false << u"150.25"_s << u"150.25"_s << true;
    QTest::newRow("out, one cent over") << u"CAISSE"_s << false << u"150.26"_s << u"150.25"_s << false;
    QTest::newRow("out, no movement yet") << u"CAISSE"_s << false << u"0.01"_s << u"0"_s << false;
    QTest::newRow("out of nothing, zero") << u"CAISSE"_s << false << u"0"_s << u"0"_s << true;
    // Any outgoing sum above a balance already below 0 is refused: 1 is more than -5.
    QTest::newRow("out, negative box") << u"CAISSE"_s << false << u"1"_s << u"-5"_s << false;
    QTest::newRow("money in is never checked") << u"CAISSE"_s << true << u"1000"_s << u"0"_s << true;
    // The name is compared with its case, so "caisse" is treated as an ordinary account and may go
    // below 0.
    QTest::newRow("caisse in lower case is ordinary") << u"caisse"_s << false << u"1000"_s << u"0"_s << true;
    QTest::newRow("other accounts may go negative") << u"BNA"_s << false << u"1000"_s << u"-20"_s << true;
}

void TestReglesBureau::caisse()
{
    QFETCH(QString, compte);
    QFETCH(bool, entree);
    QFETCH(QString, montant);
    QFETCH(QString, solde);
    QFETCH(bool, passe);
    QCOMPARE(caisseSuffit(compte, entree, *Money::parse(montant), *Money::parse(solde)), passe);
    QCOMPARE(sensDeCategorie(entree), entree ? u"Encaissement"_s : u"Décaissement"_s);
}

// These rows are tried on a filter for "Encaissement" from 1 to 10 March 2026, set in filtre(). A
// condition counts only when its box is ticked, and a movement has to meet the ones ticked.
void TestReglesBureau::filtre_data()
{
    QTest::addColumn<bool>("parSens");
    QTest::addColumn<bool>("parDate");
    QTest::addColumn<QString>("sens");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<bool>("garde");
    const QDateTime midi(QDate(2026, 3, 10), QTime(12, 0));
    QTest::newRow("nothing ticked keeps all") << false << false << u"Décaissement"_s << midi << true;
    QTest::newRow("other direction") << true << false << u"Décaissement"_s << midi << false;
    QTest::newRow("same direction") << true << false << u"Encaissement"_s << midi << true;
    // The end date covers its whole day: 23:59 on the 10th is kept, midnight on the 11th is not.
    // The direction "x" matches nothing, which shows that it is ignored while its box is not
    // ticked.
    QTest::newRow("last day, late in the day") << false << true << u"x"_s
                                               << QDateTime(QDate(2026, 3, 10), QTime(23, 59)) << true;
    QTest::newRow("first day") << false << true << u"x"_s << QDateTime(QDate(2026, 3, 1), QTime()) << true;
    QTest::newRow("day after") << false << true << u"x"_s << QDateTime(QDate(2026, 3, 11), QTime()) << false;
    // The direction matches but the date lies before the period: one condition met is not enough.
    QTest::newRow("both, date out") << true << true << u"Encaissement"_s
                                    << QDateTime(QDate(2026, 2, 28), QTime()) << false;
}

void TestReglesBureau::filtre()
{
    QFETCH(bool, parSens);
    QFETCH(bool, parDate);
    QFETCH(QString, sens);
    QFETCH(QDateTime, date);
    QFETCH(bool, garde);
    // An aggregate filled by position: direction ticked, direction, date ticked, first day, last
    // day. Changing the order of the members would change what these values mean.
    FiltreMouvements f{parSens, u"Encaissement"_s, parDate, QDate(2026, 3, 1), QDate(2026, 3, 10)};
    QCOMPARE(f.garde(sens, date), garde);
    QCOMPARE(f.actif(), parSens || parDate);
}

// The points are looked up by the number of the weekday, then taken from the justified or the
// unjustified figure. The numbering starts on Sunday with 1 and ends on Saturday with 7, whereas
// QDate::dayOfWeek starts on Monday: Friday is 5 there and 6 here.
void TestReglesBureau::pointsAbsence_data()
{
    QTest::addColumn<QList<JourJustification>>("table");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("justifie");
    QTest::addColumn<int>("points");
    QList<JourJustification> semaine;
    // Day j is worth j x 10 justified and j x 100 unjustified, so a result tells both the day and
    // the column it came from: 600 can only be day 6, unjustified.
    for (int j = 1; j <= 7; ++j)
        semaine.push_back({j, j * 10, j * 100});
    const QDate vendredi(2026, 3, 13);
    QTest::newRow("Friday is day 6, justified") << semaine << vendredi << true << 60;
    QTest::newRow("Friday, unjustified") << semaine << vendredi << false << 600;
    QTest::newRow("Sunday is day 1") << semaine << QDate(2026, 3, 15) << false << 100;
    QTest::newRow("Saturday is day 7") << semaine << QDate(2026, 3, 14) << true << 70;
    // Out of order on purpose of the check: the lowest number is 3, in second place, so the answer
    // is its 6; taking the first entry would give 2.
    const QList<JourJustification> sansVendredi{{7, 1, 2}, {3, 5, 6}, {5, 8, 9}};
    QTest::newRow("missing day: the lowest Num_Jour") << sansVendredi << vendredi << false << 6;
    QTest::newRow("empty table") << QList<JourJustification>() << vendredi << true << 0;
}

void TestReglesBureau::pointsAbsence()
{
    QFETCH(QList<JourJustification>, table);
    QFETCH(QDate, date);
    QFETCH(bool, justifie);
    QFETCH(int, points);
    // The full name is needed because this slot has the same name and would hide the function.
    QCOMPARE(tulm::backoffice::pointsAbsence(table, date, justifie), points);
}

// Both ends count: from the 10th to the 12th is 12 - 10 + 1 = 3 days. The order of the two dates
// does not matter, and a missing end gives no number, shown here as -1.
void TestReglesBureau::joursDeConge_data()
{
    QTest::addColumn<QDate>("debut");
    QTest::addColumn<QDate>("fin");
    QTest::addColumn<int>("jours"); // -1: nothing
    QTest::newRow("10th to 12th") << QDate(2026, 3, 10) << QDate(2026, 3, 12) << 3;
    QTest::newRow("end before start") << QDate(2026, 3, 12) << QDate(2026, 3, 10) << 3;
    QTest::newRow("one day") << QDate(2026, 3, 10) << QDate(2026, 3, 10) << 1;
    // Over the spring clock change (29/03) and the autumn one (25/10): days, not hours.
    QTest::newRow("over the spring clock change") << QDate(2026, 3, 28) << QDate(2026, 3, 30) << 3;
    QTest::newRow("over the autumn clock change") << QDate(2026, 10, 24) << QDate(2026, 10, 26) << 3;
    QTest::newRow("no end") << QDate(2026, 3, 10) << QDate() << -1;
}

void TestReglesBureau::joursDeConge()
{
    QFETCH(QDate, debut);
    QFETCH(QDate, fin);
    QFETCH(int, jours);
    const auto n = nombreJours(debut, fin);
    QCOMPARE(n.value_or(-1), jours);
}

// A payslip earns 2.5 days. Counting in half days keeps this in whole numbers: 4 payslips make 20
// half days, 12 days taken make 24, and -4 is left, written "-2".
void TestReglesBureau::conges_data()
{
    QTest::addColumn<int>("fiches");
    QTest::addColumn<int>("pris");
    QTest::addColumn<QString>("acquis");
    QTest::addColumn<QString>("restant");
    QTest::addColumn<bool>("rouge");
    QTest::newRow("4 payslips, 12 days taken") << 4 << 12 << u"10"_s << u"-2"_s << true;
    QTest::newRow("1 payslip") << 1 << 0 << u"2.5"_s << u"2.5"_s << false;
    // 5 - 6 = -1 half day. The whole part is 0 here, so the sign must not be lost: "-0.5", not
    // "0.5".
    QTest::newRow("1 payslip, 3 days") << 1 << 3 << u"2.5"_s << u"-0.5"_s << true;
    QTest::newRow("3 payslips, 10 days") << 3 << 10 << u"7.5"_s << u"-2.5"_s << true;
    // Nothing left is not negative, so a balance of 0 does not show red.
    QTest::newRow("nothing") << 0 << 0 << u"0"_s << u"0"_s << false;
}

void TestReglesBureau::conges()
{
    QFETCH(int, fiches);
    QFETCH(int, pris);
    QFETCH(QString, acquis);
    QFETCH(QString, restant);
    QFETCH(bool, rouge);
    const Conges c = tulm::backoffice::conges(fiches, pris);
    QCOMPARE(demiJoursEnTexte(c.demiJoursAcquis), acquis);
    QCOMPARE(demiJoursEnTexte(c.demiJoursPris), QString::number(pris));
    QCOMPARE(demiJoursEnTexte(c.restant()), restant);
    QCOMPARE(c.negatif(), rouge);
}

// The instalment is the amount over the count, rounded to the cent with a tie going to the even
// digit: 0.25 / 10 = 0.025 gives 0.02, 0.35 / 10 = 0.035 gives 0.04. A count of 0 or less gives no
// instalment instead of a division.
void TestReglesBureau::prets_data()
{
    QTest::addColumn<QString>("montant");
    QTest::addColumn<int>("nombre");
    QTest::addColumn<QString>("echeance"); // empty: the loan is given up
    QTest::newRow("1000 in 3") << u"1000"_s << 3 << u"333.33"_s;
    QTest::newRow("half cent to even, down") << u"0.25"_s << 10 << u"0.02"_s;  // 0.025
    QTest::newRow("half cent to even, up") << u"0.35"_s << 10 << u"0.04"_s;    // 0.035
    QTest::newRow("no instalment") << u"1000"_s << 0 << QString();
    QTest::newRow("negative count") << u"1000"_s << -2 << QString();
}

void TestReglesBureau::prets()
{
    QFETCH(QString, montant);
    QFETCH(int, nombre);
    QFETCH(QString, echeance);
    const auto e = montantEcheance(*Money::parse(montant), nombre);
    // Whether there is an instalment is compared first; the amount is read only when there is one.
    QCOMPARE(e.has_value(), !echeance.isEmpty());
    if (e)
        QCOMPARE(*e, *Money::parse(echeance));
}

void TestReglesBureau::acomptes_data()
{
    QTest::addColumn<QString>("annee");
    QTest::addColumn<int>("mois");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<bool>("accepte");
    QTest::newRow("complete") << u"2026"_s << 3 << u"5000"_s << true;
    QTest::newRow("year not a number") << u"20a6"_s << 3 << u"5000"_s << false;
    QTest::newRow("no month") << u"2026"_s << 0 << u"5000"_s << false;
    QTest::newRow("no amount") << u"2026"_s << 3 << QString() << false;
}

void TestReglesBureau::acomptes()
{
    QFETCH(QString, annee);
    QFETCH(int, mois);
    QFETCH(QString, montant);
    QFETCH(bool, accepte);
    // The parse result is handed over as it is, not dereferenced, so that an empty text can reach
    // the rule as a missing amount. A month of 0 means none chosen.
    const auto a = lireAcompte(annee, mois, Money::parse(montant));
    QCOMPARE(a.has_value(), accepte);
}

// 1000 - 3 x 333.33 leaves 0.01, the cent lost in rounding the instalments. With a limit of 10
// this remainder does not stop a new loan; no earlier loan does not either.
void TestReglesBureau::resteEtRefus()
{
    // What remains after three instalments of a 1000 loan in 3 allows a new one;
    // the refusal is strict above 10.
    QCOMPARE(restePret(Money::fromUnits(1000), {*Money::parse(u"333.33"), *Money::parse(u"333.33"),
                                                *Money::parse(u"333.33")}),
             *Money::parse(u"0.01"));
    QVERIFY(!pretRefuse(Money::fromUnits(10)));
    QVERIFY(pretRefuse(*Money::parse(u"10.01")));
    QVERIFY(!pretRefuse(std::nullopt));
}

// A core application without a display is enough: no widget is created here.
QTEST_GUILESS_MAIN(TestReglesBureau)
#include "tst_regles_bureau.moc"
