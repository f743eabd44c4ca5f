// The back office's rules on their own: what a cash movement needs before it
// is validated, the cash-box check, the direction and the list filter.
#include "backoffice/RegleCaisse.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Money;

Q_DECLARE_METATYPE(tulm::backoffice::Manque)

class TestReglesBureau : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manques_data();
    void manques();
    void caisse_data();
    void caisse();
    void filtre_data();
    void filtre();
};

void TestReglesBureau::manques_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("categorie");
    QTest::addColumn<QString>("compte");
    QTest::addColumn<QString>("montant"); // empty: no amount
    QTest::addColumn<Manque>("attendu");
    QTest::addColumn<QString>("message");
    const QDateTime d(QDate(2026, 3, 1), QTime());
    QTest::newRow("everything missing: the date first")
        << QDateTime() << QString() << QString() << QString() << Manque::Date << u"Saisie la date"_s;
    QTest::newRow("then the category") << d << u"  "_s << QString() << QString() << Manque::Categorie
                                       << u"Saisie le Catégorie"_s;
    QTest::newRow("then the account") << d << u"Loyer"_s << QString() << QString() << Manque::Compte
                                      << u"Saisie le Compte"_s;
    QTest::newRow("then the amount") << d << u"Loyer"_s << u"CAISSE"_s << QString() << Manque::Montant
                                     << u"Saisie le Montant"_s;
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
    MouvementSaisi m{date, categorie, compte, {}};
    if (!montant.isEmpty())
        m.montant = *Money::parse(montant);
    QCOMPARE(premierManque(m), attendu);
    QCOMPARE(messageManque(attendu), message);
}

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
    QTest::newRow("out, negative box") << u"CAISSE"_s << false << u"1"_s << u"-5"_s << false;
    QTest::newRow("money in is never checked") << u"CAISSE"_s << true << u"1000"_s << u"0"_s << true;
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
    QTest::newRow("last day, late in the day") << false << true << u"x"_s
                                               << QDateTime(QDate(2026, 3, 10), QTime(23, 59)) << true;
    QTest::newRow("first day") << false << true << u"x"_s << QDateTime(QDate(2026, 3, 1), QTime()) << true;
    QTest::newRow("day after") << false << true << u"x"_s << QDateTime(QDate(2026, 3, 11), QTime()) << false;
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
    FiltreMouvements f{parSens, u"Encaissement"_s, parDate, QDate(2026, 3, 1), QDate(2026, 3, 10)};
    QCOMPARE(f.garde(sens, date), garde);
    QCOMPARE(f.actif(), parSens || parDate);
}

QTEST_GUILESS_MAIN(TestReglesBureau)
#include "tst_regles_bureau.moc"
