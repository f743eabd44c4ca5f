// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The statistics lists: debtor files by contract date, the confirmed debtors
// with what they paid and still owe, payments, prints and invoices by date
// (both days of a period whole), their footers and exports, the hand-over to
// the debtor file and the printed invoice statement.
#include "backoffice/PosteDeTest.h"

#include "backoffice/StatStore.h"
#include "backoffice/U_Stat_Contract.h"
#include "backoffice/U_Stat_Debiteur.h"
#include "backoffice/U_Stat_Facture.h"
#include "backoffice/U_Stat_Impression.h"
#include "backoffice/U_Stat_Paiement_Debiteur.h"
#include "core/U_PRINCIPAL.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "sheet/XlsxReader.h"
#include "widgets/Abort.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using tulm::db::Money;

namespace {

Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}
// Wraps an amount for binding to a statement's parameter, so that it reaches the database as Money
// and not as a double.
QVariant mv(const char* text)
{
    return QVariant::fromValue(m(text));
}

// What the debtor file saw of the hand-over when a statistic opened it.
struct Ouverture {
    // These are copied while the debtor file is open. By the time the click returns, the flag is
    // cleared and the client dataset may be closed, so a test could not read them afterwards.
    bool recherche = false;
    QString code;
    QVariant client;
};

// Stands in for the debtor file of the casework library, which the back
// office reaches only through the main window's registry.
class FauxDebiteur : public QDialog {
public:
    // The object name is what ties this dialog to the handler that Stats registers for
    // "F_Debiteur".
    explicit FauxDebiteur(QWidget* owner) : QDialog(owner) { setObjectName(u"F_Debiteur"_s); }
};

// Clients C001 (1) and C002 (2), server date 2026-03-15; debtor files:
//   1/1 D0001 agent1, contract 03-01, claim 1000, total 1200
//   1/2 P0002 agent2, contract 03-15, claim  400, total  500
//   2/3 D0003 agent1, contract 03-16, claim  700, total  800
//   2/4 D0004 agent2, contract 02-28, claim  300, total  300
// payments (settled unless said): 1/1 03-01 100, 03-15 50 (not settled),
// 03-31 200; 2/3 02-28 70, 04-01 30; settled instalments 1/1 150 and 2/3 100,
// one of 1/1 for 400 not settled.
struct Stats : bureautest::Poste {
    // One entry is added for each opening of the debtor file, so its size tells whether a click
    // opened anything.
    QList<Ouverture> ouvertures;
    // What the debtor file does once opened. A test may replace it, to throw for instance; by
    // default it closes without a choice.
    std::function<int(QDialog&)> fichier = [](QDialog&) { return int(QDialog::Rejected); };

    // The clock is set to 15 March at 9:00, which the windows take as their first period. The rows
    // are placed on both sides of the ends of periods, so that a bound that is off by a day
    // changes a list.
    Stats() : Poste(QDateTime(QDate(2026, 3, 15), QTime(9, 0)), {u"agent1"_s, u"agent2"_s, u"admin"_s})
    {
        for (const auto& [num, code] : {std::pair{1, u"C001"_s}, std::pair{2, u"C002"_s}})
            sql(u"insert into Client (Num_Client, Societe, Num_Code) values (:n, :s, :c)"_s,
                {{u"n"_s, num}, {u"s"_s, QString(u"CLIENT "_s + code)}, {u"c"_s, code}});
        debiteur(1, 1, u"D0001"_s, u"agent1"_s, QDate(2026, 3, 1), "1000", "1200");
        debiteur(1, 2, u"P0002"_s, u"agent2"_s, QDate(2026, 3, 15), "400", "500");
        debiteur(2, 3, u"D0003"_s, u"agent1"_s, QDate(2026, 3, 16), "700", "800");
        debiteur(2, 4, u"D0004"_s, u"agent2"_s, QDate(2026, 2, 28), "300", "300");
        paiement(1, 1, 1, QDate(2026, 3, 1), "100", true);
        paiement(1, 1, 2, QDate(2026, 3, 15), "50", false);
        paiement(1, 1, 3, QDate(2026, 3, 31), "200", true);
        paiement(2, 3, 1, QDate(2026, 2, 28), "70", true);
        paiement(2, 3, 2, QDate(2026, 4, 1), "30", true);
        echeance(1, 1, 1, "150", true);
        echeance(1, 1, 2, "400", false);
        echeance(2, 3, 1, "100", true);

        runner.on(u"F_Debiteur"_s, [this](QDialog& d) {
            // The dialog parameter hides the station's own d(), hence this->d(). The state is
            // recorded before fichier runs, so an opening that ends on an exception is counted
            // too.
            ouvertures << Ouverture{this->d().Rech_Debiteur, this->d().Num_Debiteur_Rech,
                                    this->d().Client.value(u"Num_Client"_s)};
            return fichier(d);
        });
        TF_PRINCIPAL::registerForm(u"TF_Debiteur"_s,
                                   [](QWidget* owner) { return std::make_unique<FauxDebiteur>(owner); });
    }
    // The registry is reached through static calls and outlives this object; without this the form
    // would stay registered for the next test. opensTheDebtor takes it out itself, so the name may
    // already be gone here.
    ~Stats() { TF_PRINCIPAL::unregisterForm(u"TF_Debiteur"_s); }

    void sql(const QString& statement, const QVariantMap& params = {}) { fx->setup().exec(statement, params); }
    // The fees are not given but derived as total less claim: 1200 - 1000 = 200 for D0001.
    // Changing one of the two amounts therefore moves the fees footer as well.
    void debiteur(int client, int num, const QString& code, const QString& agent, const QDate& contrat,
                  const char* creance, const char* total)
    {
        sql(u"insert into Debiteur (Num_Client, Num_Debiteur, Num_Code_Debiteur, Nom, utilisateur, Date_Contrat, "
            "Montant_Creance, HONORAIRES_TTC, Creances_Total) values (:c, :n, :code, :nom, :u, :d, :m, :h, :t)"_s,
            {{u"c"_s, client}, {u"n"_s, num}, {u"code"_s, code}, {u"nom"_s, QString(u"NOM "_s + code)},
             {u"u"_s, agent}, {u"d"_s, contrat}, {u"m"_s, mv(creance)}, {u"h"_s, QVariant::fromValue(m(total) - m(creance))},
             {u"t"_s, mv(total)}});
    }
    // The user's share is a tenth of the amount, rounded to the cent: 10 for a payment of 100. The
    // payment is always entered by admin, which keeps that user apart from the debtor's agent.
    void paiement(int client, int debiteur, int num, const QDate& jour, const char* montant, bool regle)
    {
        sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, Montant, regler, "
            "utilisateur, Somme_utilisateur) values (:c, :d, :n, :j, :m, :r, 'admin', :s)"_s,
            {{u"c"_s, client}, {u"d"_s, debiteur}, {u"n"_s, num}, {u"j"_s, jour}, {u"m"_s, mv(montant)},
             {u"r"_s, regle}, {u"s"_s, QVariant::fromValue(m(montant).dividedBy(Money::fromUnits(10), Money::Round::Cent))}});
    }
    // The due date is the day in April 2026 that has the instalment's number, so num has to be
    // between 1 and 30.
    void echeance(int client, int debiteur, int num, const char* somme, bool regle)
    {
        sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech, Somme, regler) "
            "values (:c, :d, :n, :j, :s, :r)"_s,
            {{u"c"_s, client}, {u"d"_s, debiteur}, {u"n"_s, num}, {u"j"_s, QDate(2026, 4, num)},
             {u"s"_s, mv(somme)}, {u"r"_s, regle}});
    }
    // The helper h looks for children in the form it was last given, so a window must come through
    // here before a click is sent to it.
    void show(QDialog* w)
    {
        h.setForm(w);
        h.show();
    }
    // For windows with a period only: the debtor list has no D1, and would be a null pointer here.
    // The rows are read again on the click, not when the dates change.
    void filtrer(FenetreStat& w, const QDate& d1, const QDate& d2)
    {
        w.D1->setDate(d1);
        w.D2->setDate(d2);
        h.click(u"B_Filter"_s);
    }
    // A column of the rows a window's grid shows, in order, as text.
    static QStringList colonne(const FenetreStat& w, const QString& field)
    {
        QStringList out;
        // Read as the export sees them, with field names and rows apart. A name that is not found
        // gives index -1, and value(-1) an empty cell, so a misspelt field shows as a list of
        // empty texts.
        const tulm::widgets::GridRows rows = w.grid()->exportRows();
        const int i = int(rows.fields.indexOf(field));
        // Amounts are written with two decimals, other values as QVariant gives them, and a null
        // as an empty text.
        for (const QVariantList& r : rows.rows)
            out << (r.value(i).metaType() == QMetaType::fromType<Money>() ? r.value(i).value<Money>().toString(2)
                                                                           : r.value(i).toString());
        return out;
    }
    // For footers that add up amounts. A footer that counts rows holds no Money and would come out
    // as a default amount; those are read with toInt.
    static Money pied(const FenetreStat& w, const QString& field)
    {
        return w.grid()->footerValue(field).value<Money>();
    }
};

// A name not listed, "debiteurs" among them, gives the debtor list, so a typing error in a row
// opens that window instead of failing.
std::unique_ptr<FenetreStat> fenetre(const QString& nom)
{
    if (nom == u"contrats")
        return std::make_unique<TF_Stat_Contract>();
    if (nom == u"paiements")
        return std::make_unique<TF_Stat_Paiement_Debiteur>();
    if (nom == u"impressions")
        return std::make_unique<TF_Stat_Impression>();
    if (nom == u"factures")
        return std::make_unique<TF_Stat_Facture>();
    return std::make_unique<TF_Stat_Debiteur>();
}

// Records the name the export proposes, and answers with a file of its own.
class Enregistrement final : public tulm::widgets::Messages {
public:
    // propose is what the export suggested and is read after the click; reponse is what it is told
    // to write to and must be set before.
    QString propose;
    QString reponse;
    void inform(const QString&) override {}
    void warn(const QString&) override {}
    // QFAIL marks the test as failed but returns from this function only: the caller goes on after
    // the message.
    void error(const QString& text) override { QFAIL(qPrintable(text)); }
    bool confirm(const QString&) override { return false; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString& suggestedPath, const QString&) override
    {
        // Only the name is kept, as the suggested folder may differ from one machine to another.
        propose = QFileInfo(suggestedPath).fileName();
        return reponse;
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};

} // namespace

class TestStats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void periods_data();
    void periods();
    void contractsAndPayments();
    void remainingClaim();
    void opensTheDebtor();
    void failedReadLeavesTheGridEmpty();
    void enterMovesOn_data();
    void enterMovesOn();
    void exportNames_data();
    void exportNames();
    void invoiceStatement();
};

// The order of the rows is part of what is expected. D0004 is inserted last but comes first here,
// since its contract is the oldest; F3 is inserted before F2, yet F2 comes first on their common
// day.
void TestStats::periods_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QDate>("d1");
    QTest::addColumn<QDate>("d2");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("rows");
    const QDate invalide;
    const QDate mars1(2026, 3, 1), mars15(2026, 3, 15), mars31(2026, 3, 31), fev28(2026, 2, 28);
    // An invalid d1: the rows the window shows when it opens (the server's day).
    QTest::newRow("contracts of the day") << u"contrats"_s << invalide << invalide << u"Num_Code_Debiteur"_s
                                          << QStringList{u"P0002"_s};
    QTest::newRow("contracts, both days whole") << u"contrats"_s << mars1 << mars15 << u"Num_Code_Debiteur"_s
                                                << QStringList{u"D0001"_s, u"P0002"_s};
    QTest::newRow("contracts, from the day before") << u"contrats"_s << fev28 << mars1 << u"Num_Code_Debiteur"_s
                                                    << QStringList{u"D0004"_s, u"D0001"_s};
    // The day's only payment is the one of 50 that is not settled: this list does not ask whether
    // a payment is settled.
    QTest::newRow("payments of the day") << u"paiements"_s << invalide << invalide << u"Montant"_s
                                         << QStringList{u"50.00"_s};
    // The payments of 28 February and 1 April fall just outside, and the one of 31 March is kept
    // as the last day.
    QTest::newRow("payments of the month") << u"paiements"_s << mars1 << mars31 << u"Montant"_s
                                           << QStringList{u"100.00"_s, u"50.00"_s, u"200.00"_s};
    QTest::newRow("payments on the last day") << u"paiements"_s << fev28 << mars1 << u"Montant"_s
                                              << QStringList{u"70.00"_s, u"100.00"_s};
    // No payment lies between those of 1 and 15 March, so the list is empty and its counting
    // footer 0.
    QTest::newRow("payments, a period of nothing") << u"paiements"_s << QDate(2026, 3, 2) << QDate(2026, 3, 14)
                                                   << u"Montant"_s << QStringList{};
    // A print carries a time, so its day must run from midnight to the last millisecond; a bound
    // of 23:59:59 would lose "fin".
    QTest::newRow("prints of the day, to its last instant") << u"impressions"_s << invalide << invalide
                                                            << u"Rapport"_s
                                                            << QStringList{u"minuit"_s, u"23:59:59"_s, u"fin"_s};
    QTest::newRow("prints of the day before") << u"impressions"_s << QDate(2026, 3, 14) << QDate(2026, 3, 14)
                                              << u"Rapport"_s << QStringList{u"veille"_s};
    QTest::newRow("invoices of the day") << u"factures"_s << invalide << invalide << u"Num_Facture"_s
                                         << QStringList{u"F2"_s, u"F3"_s};
    QTest::newRow("invoices, both days whole") << u"factures"_s << QDate(2026, 3, 14) << mars15 << u"Num_Facture"_s
                                               << QStringList{u"F1"_s, u"F2"_s, u"F3"_s};
}

// The prints and invoices are added here rather than in Stats, before the window is made, as it
// reads its rows on opening. The first check is that both dates start on the server's day.
void TestStats::periods()
{
    QFETCH(QString, window);
    QFETCH(QDate, d1);
    QFETCH(QDate, d2);
    QFETCH(QString, field);
    QFETCH(QStringList, rows);
    Stats f;
    const auto imprime = [&f](const QString& rapport, const QDateTime& quand) {
        f.sql(u"insert into Impression_Debiteur (Num_Client, Num_Debiteur, Rapport, Date_p, utilisateur) "
              "values (1, 1, :r, :d, 'agent1')"_s,
              {{u"r"_s, rapport}, {u"d"_s, quand}});
    };
    // The last millisecond of the 14th and the first instant of the 16th surround the day; neither
    // may show in the list of the 15th.
    imprime(u"veille"_s, QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59, 999)));
    imprime(u"minuit"_s, QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
    imprime(u"23:59:59"_s, QDateTime(QDate(2026, 3, 15), QTime(23, 59, 59)));
    imprime(u"fin"_s, QDateTime(QDate(2026, 3, 15), QTime(23, 59, 59, 999)));
    imprime(u"lendemain"_s, QDateTime(QDate(2026, 3, 16), QTime(0, 0)));
    const auto facture = [&f](const QString& num, const QDate& jour) {
        f.sql(u"insert into Debiteur_Facture_Client (Num_Client, Num_Debiteur, Num_Facture, Date_Facture) "
              "values (1, 1, :n, :d)"_s,
              {{u"n"_s, num}, {u"d"_s, jour}});
    };
    facture(u"F1"_s, QDate(2026, 3, 14));
    facture(u"F3"_s, QDate(2026, 3, 15));
    facture(u"F2"_s, QDate(2026, 3, 15));
    facture(u"F4"_s, QDate(2026, 3, 16));

    const auto w = fenetre(window);
    f.show(w.get());
    QCOMPARE(w->D1->date(), QDate(2026, 3, 15));
    QCOMPARE(w->D2->date(), QDate(2026, 3, 15));
    // A row without dates checks what the window shows by itself; filtering would hide a wrong
    // first read.
    if (d1.isValid())
        f.filtrer(*w, d1, d2);
    QCOMPARE(Stats::colonne(*w, field), rows);
    if (window == u"impressions" && !d1.isValid())
        f.h.screenshot(u"backoffice-F_Stat_Impression"_s);
    // The footer of the first column counts the rows, whichever window it is.
    QCOMPARE(w->grid()->footerValue(w->grid()->columns().first().field).toInt(), rows.size());
}

// Both lists are checked on one set of data: the four contracts by date with their totals, then
// the payments with the client, the agent and the user joined to them.
void TestStats::contractsAndPayments()
{
    Stats f;
    TF_Stat_Contract contrats;
    f.show(&contrats);
    f.filtrer(contrats, QDate(2026, 2, 1), QDate(2026, 3, 31));
    QCOMPARE(Stats::colonne(contrats, u"Num_Code_Debiteur"_s),
             (QStringList{u"D0004"_s, u"D0001"_s, u"P0002"_s, u"D0003"_s}));
    // The file's state is its code's first letter; the branch is its agent's.
    QCOMPARE(Stats::colonne(contrats, u"Etat"_s), (QStringList{u"D"_s, u"D"_s, u"P"_s, u"D"_s}));
    QCOMPARE(Stats::colonne(contrats, u"Annexe"_s),
             (QStringList{u"Annexe agent2"_s, u"Annexe agent1"_s, u"Annexe agent2"_s, u"Annexe agent1"_s}));
    // 1000 + 400 + 700 + 300. The fees below are 200 + 100 + 100 + 0 = 400, and the two add up to
    // the total claims of 2800.
    QCOMPARE(Stats::pied(contrats, u"Montant_Creance"_s), m("2400"));
    QCOMPARE(Stats::pied(contrats, u"HONORAIRES_TTC"_s), m("400"));
    QCOMPARE(Stats::pied(contrats, u"Creances_Total"_s), m("2800"));
    f.h.screenshot(u"backoffice-F_Stat_Contract"_s);
    // The first window is closed before the helper is given the second, so that the two are not
    // open together.
    contrats.reject();

    TF_Stat_Paiement_Debiteur paiements;
    f.show(&paiements);
    // The period starts after the payment of 28 February and takes in the one of 1 April: 100 + 50
    // + 200 + 30 = 380.
    f.filtrer(paiements, QDate(2026, 3, 1), QDate(2026, 4, 30));
    QCOMPARE(Stats::colonne(paiements, u"Procedure0"_s).first(), u"Paiement"_s);
    QCOMPARE(Stats::colonne(paiements, u"Num_Code_Debiteur"_s),
             (QStringList{u"D0001"_s, u"D0001"_s, u"D0001"_s, u"D0003"_s}));
    QCOMPARE(Stats::colonne(paiements, u"Code_Client"_s), (QStringList{u"C001"_s, u"C001"_s, u"C001"_s, u"C002"_s}));
    // Two users per row: the agent of the debtor file, and the one who entered the payment.
    QCOMPARE(Stats::colonne(paiements, u"utilisateur_Debiteur"_s).last(), u"agent1"_s);
    QCOMPARE(Stats::colonne(paiements, u"utilisateur_Creation"_s).last(), u"admin"_s);
    // Every payment counts, settled or not.
    QCOMPARE(Stats::pied(paiements, u"Montant"_s), m("380"));
    // The shares are a tenth of each payment: 10 + 5 + 20 + 3 = 38.
    QCOMPARE(Stats::pied(paiements, u"Somme_utilisateur"_s), m("38"));
    f.h.screenshot(u"backoffice-F_Stat_Paiement_Debiteur"_s);
}

// What is still owed is the total claim less settled payments less settled instalments. For D0001,
// 1200 - (100 + 200) - 150 = 750; the payment of 50 and the instalment of 400 are not settled and
// change nothing.
void TestStats::remainingClaim()
{
    Stats f;
    TF_Stat_Debiteur w;
    f.show(&w);
    // This window has no period: payments count whatever their date, the one of 1 April included
    // although the clock stands at 15 March.
    QVERIFY(!w.D1);
    // Only confirmed files; settled payments and settled instalments both
    // come off the total claim, an empty sum shows empty and counts 0.
    QCOMPARE(Stats::colonne(w, u"Num_Code_Debiteur"_s), (QStringList{u"D0001"_s, u"D0003"_s, u"D0004"_s}));
    QCOMPARE(Stats::colonne(w, u"Num_Code_Client"_s), (QStringList{u"C001"_s, u"C002"_s, u"C002"_s}));
    QCOMPARE(Stats::colonne(w, u"Paiement1"_s), (QStringList{u"300.00"_s, u"100.00"_s, QString()}));
    QCOMPARE(Stats::colonne(w, u"Echence1"_s), (QStringList{u"150.00"_s, u"100.00"_s, QString()}));
    // D0003 gives 800 - 100 - 100 = 600. D0004 has neither payments nor instalments, and its 300
    // must come through whole: a null sum taken as it is would make the result null.
    QCOMPARE(Stats::colonne(w, u"Rest_Creance"_s), (QStringList{u"750.00"_s, u"600.00"_s, u"300.00"_s}));
    QCOMPARE(w.grid()->footerValue(u"Annexe"_s).toInt(), 3);
    QCOMPARE(Stats::pied(w, u"Montant_Creance"_s), m("2000"));
    QCOMPARE(Stats::pied(w, u"Creances_Total"_s), m("2300"));
    QCOMPARE(Stats::pied(w, u"Paiement1"_s), m("400"));
    QCOMPARE(Stats::pied(w, u"Echence1"_s), m("250"));
    // The footers agree with each other: 2300 - 400 - 250 = 1650, which is also 750 + 600 + 300.
    QCOMPARE(Stats::pied(w, u"Rest_Creance"_s), m("1650"));
    f.h.screenshot(u"backoffice-F_Stat_Debiteur"_s);
}

// The hand-over sets the search flag and the debtor's code, places the client dataset on the row's
// client, opens the file, then puts things back. However it ends, the flag has to be cleared, and
// the client dataset left open only if it was open before.
void TestStats::opensTheDebtor()
{
    Stats f;
    TF_Stat_Debiteur w;
    f.show(&w);
    QVERIFY(!f.d().Client.isActive());
    // Moves the list to a row, since the button acts on the current one. D0003 belongs to client
    // 2, so a hand-over that kept the first client would show.
    QVERIFY(w.Q.locate(u"Num_Code_Debiteur"_s, u"D0003"_s));
    f.h.click(u"Chercher"_s);
    QVERIFY(w.Q.locate(u"Num_Code_Debiteur"_s, u"D0001"_s));
    // Emitted by hand: activating a row in the grid must lead to the same opening as the button.
    Q_EMIT w.grid()->rowActivated();
    QCOMPARE(f.ouvertures.size(), 2);
    QVERIFY(f.ouvertures[0].recherche);
    QCOMPARE(f.ouvertures[0].code, u"D0003"_s);
    QCOMPARE(f.ouvertures[0].client.toInt(), 2);
    QCOMPARE(f.ouvertures[1].code, u"D0001"_s);
    QCOMPARE(f.ouvertures[1].client.toInt(), 1);
    QVERIFY(!f.d().Rech_Debiteur);
    // The dataset was closed before the clicks, so the hand-over that opened it closes it again.
    QVERIFY(!f.d().Client.isActive());

    // A file that ends on an error: the hand-over still ends.
    f.fichier = [](QDialog&) -> int { throw tulm::db::Error(u"perdu"_s); };
    f.h.click(u"Chercher"_s);
    // The opening is counted since the handler records it before it throws; what matters is the
    // state left behind.
    QCOMPARE(f.ouvertures.size(), 3);
    QVERIFY(!f.d().Rech_Debiteur);
    QVERIFY(!f.d().Client.isActive());
    // The file answers normally again, or the cases below would end on the error too.
    f.fichier = [](QDialog&) { return int(QDialog::Rejected); };

    // The row's debtor deleted meanwhile: the file opens on its client,
    // finds nothing of that code, and the flag is cleared all the same.
    f.sql(u"delete from Debiteur where Num_Debiteur = 1"_s);
    // The list is not read again after the deletion, so D0001 is still its current row and is
    // handed over.
    f.h.click(u"Chercher"_s);
    QCOMPARE(f.ouvertures.size(), 4);
    QVERIFY(!f.d().Rech_Debiteur);

    // A client that is gone: nothing opens (never another client's file).
    f.sql(u"delete from Client where Num_Client = 1"_s);
    // The dataset is opened after the deletion on purpose of this case: the hand-over meets it
    // already active, and must leave it so.
    f.d().Client.open(); // held open by another window: read again, kept open
    f.h.click(u"Chercher"_s);
    QCOMPARE(f.ouvertures.size(), 4);
    QVERIFY(!f.d().Rech_Debiteur);
    QVERIFY(f.d().Client.isActive());
    // Closed again by its owner, so that the check further down sees the hand-over's own doing.
    f.d().Client.close();

    // Without a debtor file in the program nothing opens either.
    TF_PRINCIPAL::unregisterForm(u"TF_Debiteur"_s);
    // Client 2 still exists, so this row could be handed over; the missing registration is what
    // stops it.
    QVERIFY(w.Q.locate(u"Num_Code_Debiteur"_s, u"D0003"_s));
    f.h.click(u"Chercher"_s);
    QCOMPARE(f.ouvertures.size(), 4);
    QVERIFY(!f.d().Rech_Debiteur);
    QVERIFY(!f.d().Client.isActive());

    // An empty list opens nothing.
    TF_Stat_Paiement_Debiteur vide;
    f.show(&vide);
    // No payment dates from 2020, so there is no current row to take a code or a client from.
    f.filtrer(vide, QDate(2020, 1, 1), QDate(2020, 1, 2));
    f.h.click(u"Chercher"_s);
    QCOMPARE(f.ouvertures.size(), 4);
}

// A list that cannot be read must not keep the rows of the period before, which would pass for
// those of the new one.
void TestStats::failedReadLeavesTheGridEmpty()
{
    Stats f;
    TF_Stat_Paiement_Debiteur w;
    f.show(&w);
    f.filtrer(w, QDate(2026, 3, 1), QDate(2026, 3, 31));
    QCOMPARE(w.grid()->rowCount(), 3);
    // Renaming the table makes the next read fail in the database itself, on SQLite and PostgreSQL
    // alike, and can be undone.
    f.sql(u"alter table Debiteur_Paiement rename to Debiteur_Paiement_X"_s);
    f.h.click(u"B_Filter"_s);
    QCOMPARE(w.grid()->rowCount(), 0);
    QVERIFY(f.messages.said().isEmpty());
    // The loading window is put up during a read; a failure must take it down as a success does.
    QVERIFY(!tulm::widgets::frmLoading());
    f.sql(u"alter table Debiteur_Paiement_X rename to Debiteur_Paiement"_s);
    f.h.click(u"B_Filter"_s);
    // The failure leaves nothing behind: the same window reads the three payments again once the
    // table is back.
    QCOMPARE(w.grid()->rowCount(), 3);
}

void TestStats::enterMovesOn_data()
{
    QTest::addColumn<QString>("window");
    // The debtor list is left out because it has no dates to move between.
    for (const char* w : {"contrats", "paiements", "impressions", "factures"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

// Enter, on the main keyboard or the keypad, goes from "Date Debut" to "Date
// Fin" and on to "Filtrer" as Tab does, the dates typed kept; in the grid it
// stays where it is.
void TestStats::enterMovesOn()
{
    QFETCH(QString, window);
    Stats f;
    const auto w = fenetre(window);
    f.show(w.get());
    QWidget* filtrer = f.h.child(u"B_Filter"_s);
    w->D1->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), w->D1);
    // The digits are typed without separators, day first: 01022026 is 1 February 2026. The date is
    // checked after Enter, as leaving the field could have undone it.
    QTest::keyClicks(w->D1, u"01022026"_s);
    QTest::keyClick(w->D1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->D2);
    QCOMPARE(w->D1->date(), QDate(2026, 2, 1));
    // The keypad's key has its own code and modifier, so a field that handled Key_Return alone
    // would fail here.
    QTest::keyClick(w->D2, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), filtrer);
    // Passing through the field without typing leaves the server's day in it.
    QCOMPARE(w->D2->date(), QDate(2026, 3, 15));

    QWidget* vue = w->grid()->view();
    vue->setFocus(Qt::TabFocusReason);
    QTest::keyClick(vue, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), vue);
}

void TestStats::exportNames_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::newRow("contracts") << u"contrats"_s << u"Stat_Contract.xlsx"_s;
    QTest::newRow("debtors") << u"debiteurs"_s << u"Stat_Debiteur.xlsx"_s;
    QTest::newRow("payments") << u"paiements"_s << u"Stat_Paiement_Debiteur.xlsx"_s;
    QTest::newRow("prints") << u"impressions"_s << u"Stat_Impression.xlsx"_s;
    QTest::newRow("invoices") << u"factures"_s << u"Stat_Facture.xlsx"_s;
}

// The export is carried through to a real file, which is read back: its name, the number of its
// rows and its first caption are compared with the window.
void TestStats::exportNames()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    Stats f;
    Enregistrement enregistrement;
    QTemporaryDir dossier;
    enregistrement.reponse = dossier.filePath(u"sortie"_s);
    // Takes the place of the station's messages until the end of the test. It is declared after
    // enregistrement, so it is destroyed first and does not outlive the object it refers to.
    const tulm::widgets::ScopedMessages scoped(enregistrement);
    const auto w = fenetre(window);
    f.show(w.get());
    // The debtor list has no dates and shows its rows at once; the other windows are widened to
    // the whole year.
    if (w->D1)
        f.filtrer(*w, QDate(2026, 1, 1), QDate(2026, 12, 31));
    f.h.click(u"Transfert_vers"_s);
    QCOMPARE(enregistrement.propose, name);
    // The rows shown, under their captions, after the caption row.
    const QList<QVariantList> lignes =
        tulm::sheet::XlsxReader(enregistrement.reponse + u".xlsx"_s).readActiveSheet();
    // One line more than the grid, for the captions. The prints and invoices have no rows in this
    // test, so their files hold that line alone. The export adds the extension itself: the answer
    // was given without one.
    QCOMPARE(lignes.size(), w->grid()->rowCount() + 1);
    QCOMPARE(lignes.first().first().toString(), w->grid()->columns().first().caption);
}

// The statement is checked three ways: as a picture in the preview for the logo and the
// orientation, as the text of the exported PDF, and as a text dump of the layout where blanks
// matter.
void TestStats::invoiceStatement()
{
    Stats f;
    // The client follows from the debtor: 3 belongs to client 2, the others used here to client 1.
    // The stamp is 20 on each invoice, so two invoices make the 40.00 looked for in the PDF.
    const auto facture = [&f](const QString& num, int debiteur, const char* tva, const char* ttc, const QString& mode) {
        f.sql(u"insert into Debiteur_Facture_Client (Num_Client, Num_Debiteur, Num_Facture, Date_Facture, "
              "HONORAIRES_TVA, Timbre, HONORAIRES_TTC, Mode_reglement) values (:c, :d, :n, :j, :t, :s, :ttc, :m)"_s,
              {{u"c"_s, debiteur == 3 ? 2 : 1}, {u"d"_s, debiteur}, {u"n"_s, num}, {u"j"_s, QDate(2026, 3, 15)},
               {u"t"_s, mv(tva)}, {u"s"_s, mv("20")}, {u"ttc"_s, mv(ttc)}, {u"m"_s, mode}});
    };
    facture(u"F202603-000001"_s, 1, "190", "1234567.5", u"CHEQUE"_s);
    facture(u"F202603-000002"_s, 3, "38.25", "238.25", u"VIREMENT"_s);
    // The agency's logo: a green picture.
    QImage image(120, 60, QImage::Format_RGB32);
    // A plain colour that the rest of the page does not use, so that the logo can be found by
    // counting pixels.
    image.fill(Qt::green);
    QByteArray png;
    QBuffer tampon(&png);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    f.sql(u"insert into societe (societe, logo) values ('AGENCE', :l)"_s, {{u"l"_s, png}});

    // validate() answers with the text of a problem; an empty one means that the layout holds
    // together.
    QCOMPARE(TF_Stat_Facture::modeleEtat().validate(), QString());
    TF_Stat_Facture w;
    f.show(&w);
    // 1234567.50 + 238.25; an amount above a million also tests the grouping of thousands further
    // down.
    QCOMPARE(Stats::pied(w, u"HONORAIRES_TTC"_s), m("1234805.75"));
    f.h.screenshot(u"backoffice-F_Stat_Facture"_s);

    // A4 landscape, the logo in the title band.
    QTemporaryDir dossier;
    const QString pdf = dossier.filePath(u"etat.pdf"_s);
    // Kept outside the handler, which fills them by reference while the preview is open; the
    // second printing at the end uses the same handler and the same count.
    int vert = 0;
    bool paysage = false;
    // Registered before the click, because the preview opens and ends within it.
    f.runner.on(u"ReportPreview"_s, [&](QDialog& d) -> int {
        auto& apercu = static_cast<tulm::report::ReportPreview&>(d);
        // A fixed size, with the whole page fitted in, makes the page picture large enough for the
        // logo to be counted.
        apercu.resize(1200, 900);
        apercu.fitWholePage();
        const QImage page = d.findChild<QLabel*>(u"PageImage"_s)->pixmap().toImage();
        // Only the upper left corner is searched, a quarter of the width by a quarter of the
        // height: the logo has to be there, not just somewhere on the page. Pixels blended at its
        // edges are not pure green and do not count.
        for (int y = 0; y < page.height() / 4; ++y)
            for (int x = 0; x < page.width() / 4; ++x)
                vert += page.pixelColor(x, y) == QColor(Qt::green);
        paysage = page.width() > page.height();
        // Saved for the printing with the logo only, so that the second one does not replace the
        // picture.
        if (vert > 0)
            page.save(tulm::test::screenshotFolder() + u"/backoffice-Etat_Facture.png"_s);
        // The answer has to be ready before the export, which asks for the file name at once.
        f.messages.answerFile(pdf);
        apercu.exportPdfFile();
        return int(QDialog::Accepted);
    });
    f.h.click(u"Imprimer_Etat"_s);
    QCOMPARE(f.runner.ran().last(), u"ReportPreview"_s);
    // A lower bound and not an exact count, as the number of pixels depends on how the page is
    // scaled.
    QVERIFY2(vert > 100, qPrintable(QString::number(vert)));
    QVERIFY(paysage);
    const QString lu = bureautest::texteDuPdf(pdf, true);
    // Captions, values joined from client and debtor, and sums: the taxes make 190 + 38.25 =
    // 228.25 and the total is the one of the grid's footer.
    for (const QString& attendu :
         {u"Etat Facture"_s, u"Date Facture"_s, u"N° Facture"_s, u"N° Client"_s, u"N° Debiteur"_s,
          u"Mode Reglement"_s, u"Timbre"_s, u"15/03/2026"_s, u"F202603-000001"_s, u"C002"_s, u"D0003"_s,
          u"VIREMENT"_s, u"1 234 567.50"_s, u"228.25"_s, u"40.00"_s, u"1 234 805.75"_s})
        QVERIFY2(lu.contains(attendu), qPrintable(attendu + u" not in:\n"_s + lu));
    // The blanks pdftotext folds, as the statement lays them out.
    tulm::report::ReportDataRegistry donnees;
    // The rows are those of the window's own query, under the dataset name used with this layout.
    donnees.add(tulm::report::ReportDataset::fromDataset(u"B_Q"_s, w.Q));
    tulm::report::LayoutOptions options;
    // The logo is passed beside the data, by name; here the image itself is given instead of being
    // read from the agency's row.
    options.pictures.insert(u"Logo"_s, image);
    const QString dump =
        tulm::report::ReportLayout::dumpText(tulm::report::ReportLayout::layout(TF_Stat_Facture::modeleEtat(), donnees, options));
    for (const QString& attendu : {u"| N°  Debiteur"_s, u"| T O T A L"_s, u"| 1 234 805.75  "_s})
        QVERIFY2(dump.contains(attendu), qPrintable(attendu + u" not in:\n"_s + dump));

    // Without a logo of the agency the program's own picture stands in.
    f.sql(u"delete from societe"_s);
    QVERIFY(tulm::backoffice::StatStore::logoSociete(f.d().C1).isNull());
    // The count still holds the pixels of the first printing and the handler only adds to it, so
    // it must go back to 0 before the second.
    vert = 0;
    f.h.click(u"Imprimer_Etat"_s);
    // With the agency's row deleted, no green may be left in that corner: the logo is read for
    // each printing, not kept from the last.
    QCOMPARE(vert, 0);
}

// A full widget application, since the windows are shown, focused and drawn.
QTEST_MAIN(TestStats)
#include "tst_stats.moc"
