// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// Recovery rates: the rate and its colour band from exact integers, the
// monthly table and its total line (overall and per client), and the agents'
// ranking with its order, bands, live re-reading and its behaviour while a
// failed re-read is being said.
#include "backoffice/PosteDeTest.h"

#include "backoffice/RegleTaux.h"
#include "backoffice/TauxStore.h"
#include "backoffice/U_Stat_Taux_Dudaredudido_Global.h"
#include "backoffice/U_Taux_Dudaredudido_user.h"
#include "support/Catalogue.h"
#include "support/TestDatabase.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QEventLoop>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Money;
using tulm::widgets::DataGrid;

Q_DECLARE_METATYPE(tulm::backoffice::BandeTaux)

namespace {

std::optional<Money> montant(const QString& texte)
{
    return texte.isEmpty() ? std::nullopt : Money::parse(texte);
}

// What a grid shows, one "a|b|c" text per row.
QStringList lignes(const DataGrid* g)
{
    const QAbstractItemModel* m = g->view()->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join(u'|');
    }
    return out;
}

QColor fond(const DataGrid* g, int row)
{
    return g->view()->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
}

// A database of clients, debtor files and payments, written directly.
struct Agence : bureautest::Poste {
    explicit Agence(const QStringList& users = {u"admin"_s})
        : Poste(QDateTime(QDate(2026, 4, 10), QTime(9, 0)), users)
    {
    }
    void client(int num, const QString& code, const QString& societe)
    {
        fx->setup().exec(u"insert into Client (Num_Client, Num_Code, Societe, Nom, Prenom) "
                         "values (:n, :c, :s, 'Nom', 'Prenom')"_s,
                         {{u"n"_s, num}, {u"c"_s, code}, {u"s"_s, societe}});
    }
    void debiteur(int client, int num, const QDate& contrat, const QString& creances, const QString& agent = {})
    {
        fx->setup().exec(u"insert into Debiteur (Num_Client, Num_Debiteur, Date_Contrat, Creances_Total, utilisateur) "
                         "values (:c, :n, :d, :m, :u)"_s,
                         {{u"c"_s, client}, {u"n"_s, num}, {u"d"_s, contrat},
                          {u"m"_s, QVariant::fromValue(*Money::parse(creances))},
                          {u"u"_s, agent.isEmpty() ? QVariant() : QVariant(agent)}});
    }
    void paiement(int client, int debiteur, const QDate& date, const QString& somme, bool regle)
    {
        const int num = ++m_paiements;
        fx->setup().exec(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, "
                         "Montant, regler) values (:c, :d, :n, :j, :m, :r)"_s,
                         {{u"c"_s, client}, {u"d"_s, debiteur}, {u"n"_s, num}, {u"j"_s, date},
                          {u"m"_s, QVariant::fromValue(*Money::parse(somme))}, {u"r"_s, regle}});
    }
    void tauxAgent(const QString& agent, const QVariant& taux)
    {
        fx->setup().exec(u"update utilisateur set Taux = :t where utilisateur = :u"_s, {{u"t"_s, taux}, {u"u"_s, agent}});
    }

private:
    int m_paiements = 0;
};

// Two clients over the turn of a year: January has contracts and payments
// of both clients, February payments only, March a contract only; an
// unsettled payment and an undated file count nowhere.
void moisDeDeuxClients(Agence& a)
{
    a.client(1, u"C001"_s, u"Alpha SARL"_s);
    a.client(2, u"C002"_s, u"Beta"_s);
    a.debiteur(1, 1, QDate(2026, 1, 15), u"1000"_s);
    a.debiteur(2, 2, QDate(2026, 1, 31), u"3000"_s);
    a.debiteur(1, 3, QDate(2026, 3, 1), u"500"_s);
    a.debiteur(1, 4, QDate(), u"999"_s);
    a.paiement(1, 1, QDate(2026, 1, 20), u"100"_s, true);
    a.paiement(2, 2, QDate(2026, 1, 31), u"300"_s, true);
    a.paiement(1, 1, QDate(2026, 1, 25), u"50"_s, false);
    a.paiement(2, 2, QDate(2026, 2, 10), u"400"_s, true);
    a.paiement(1, 1, QDate(2025, 12, 31), u"25"_s, true);
}

const QStringList Agents{u"admin"_s, u"alpha"_s, u"bravo"_s, u"charlie"_s, u"delta"_s,
                         u"echo"_s,  u"fox"_s,   u"golf"_s,  u"hotel"_s,   u"india"_s};

// Agents with the rate flag and their files: alpha and bravo tie at exactly
// 10 % (one file each way), charlie is at exactly 30 %, delta just above it,
// echo at exactly 5 %, india has collected nothing. fox (flag 0) and golf (no
// flag) are left out, and so is hotel, whose only files claim nothing.
void agentsClasses(Agence& a)
{
    a.client(1, u"C001"_s, u"Alpha SARL"_s);
    const QDate jour(2026, 2, 1);
    int n = 0;
    const auto dossier = [&](const QString& agent, const QString& creances) {
        a.debiteur(1, ++n, jour, creances, agent);
        return n;
    };
    for (const QString& agent : {u"alpha"_s, u"bravo"_s, u"charlie"_s, u"delta"_s, u"echo"_s, u"hotel"_s, u"india"_s})
        a.tauxAgent(agent, true);
    a.tauxAgent(u"fox"_s, false);
    int f = dossier(u"alpha"_s, u"1000"_s);
    a.paiement(1, f, jour, u"60"_s, true);
    a.paiement(1, f, jour, u"40"_s, true);
    a.paiement(1, f, jour, u"500"_s, false);
    f = dossier(u"alpha"_s, u"0"_s); // no claim: what was paid on it does not count
    a.paiement(1, f, jour, u"1000"_s, true);
    f = dossier(u"bravo"_s, u"200"_s);
    a.paiement(1, f, jour, u"100"_s, true);
    dossier(u"bravo"_s, u"800"_s);
    f = dossier(u"charlie"_s, u"1000"_s);
    a.paiement(1, f, jour, u"300"_s, true);
    f = dossier(u"delta"_s, u"1000"_s);
    a.paiement(1, f, jour, u"300.01"_s, true);
    f = dossier(u"echo"_s, u"1000"_s);
    a.paiement(1, f, jour, u"50"_s, true);
    f = dossier(u"fox"_s, u"100"_s);
    a.paiement(1, f, jour, u"100"_s, true);
    f = dossier(u"golf"_s, u"100"_s);
    a.paiement(1, f, jour, u"100"_s, true);
    f = dossier(u"hotel"_s, u"0"_s);
    a.paiement(1, f, jour, u"10"_s, true);
    f = dossier(u"hotel"_s, u"-100"_s);
    a.paiement(1, f, jour, u"10"_s, true);
    dossier(u"india"_s, u"100"_s);
}

const QStringList Classement{u"1|delta|30.00%"_s, u"2|charlie|30.00%"_s, u"3|alpha|10.00%"_s,
                             u"4|bravo|10.00%"_s, u"5|echo|5.00%"_s,     u"6|india|.00%"_s};

// The ranking window shown over those agents.
struct FenetreClassement : Agence {
    TF_Taux_Dudaredudido_user form;
    FenetreClassement() : Agence(Agents)
    {
        agentsClasses(*this);
        h.setForm(&form);
        h.show();
    }
};

// A message service whose error box stays up for a while, as a real one
// does until the user closes it; it notes whether the ranking's timer ran
// meanwhile.
class BoiteQuiDure final : public tulm::widgets::Messages {
public:
    explicit BoiteQuiDure(int duree) : m_duree(duree) {}
    QTimer* timer = nullptr;
    int erreurs = 0;
    int ouvertes = 0;
    int maxOuvertes = 0;
    bool timerActifPendant = false;

    void error(const QString&) override
    {
        ++erreurs;
        maxOuvertes = std::max(maxOuvertes, ++ouvertes);
        if (timer && timer->isActive())
            timerActifPendant = true;
        QEventLoop boite;
        QTimer::singleShot(m_duree, &boite, &QEventLoop::quit);
        boite.exec();
        --ouvertes;
    }
    void inform(const QString&) override {}
    void warn(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }

private:
    int m_duree;
};

} // namespace

class TestTaux : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void taux_data();
    void taux();
    void bandes_data();
    void bandes();
    void ordreExact();
    void tableMensuelle();
    void totalSansPaiementRegle();
    void classement();
    void classementSuitLesPaiements();
    void classementEnErreur();
    void classementSansLireDeLigne();
};

void TestTaux::taux_data()
{
    QTest::addColumn<QString>("paiements"); // empty: no payment at all
    QTest::addColumn<QString>("creances");  // empty: no claim at all
    QTest::addColumn<QString>("affiche");
    QTest::newRow("a quarter") << u"50"_s << u"200"_s << u"25.00%"_s;
    QTest::newRow("no payment") << QString() << u"100"_s << u".00%"_s;
    QTest::newRow("nothing collected") << u"0"_s << u"100"_s << u".00%"_s;
    QTest::newRow("no claim") << u"25"_s << QString() << QString();
    QTest::newRow("claims summing to zero") << u"25"_s << u"0"_s << QString();
    QTest::newRow("half cent to even, down") << u"0.125"_s << u"100"_s << u".12%"_s;
    QTest::newRow("half cent to even, up") << u"0.375"_s << u"100"_s << u".38%"_s;
    // 12.34503 %: rounded once to the cent, never through four decimals first.
    QTest::newRow("one rounding") << u"123.4503"_s << u"1000"_s << u"12.35%"_s;
    QTest::newRow("a third") << u"1"_s << u"3"_s << u"33.33%"_s;
    QTest::newRow("two thirds") << u"2"_s << u"3"_s << u"66.67%"_s;
    QTest::newRow("above the claim") << u"250"_s << u"100"_s << u"250.00%"_s;
    QTest::newRow("largest amounts") << u"900000000000000"_s << u"900000000000000"_s << u"100.00%"_s;
}

void TestTaux::taux()
{
    QFETCH(QString, paiements);
    QFETCH(QString, creances);
    QFETCH(QString, affiche);
    QCOMPARE(texteTaux(tulm::backoffice::taux(montant(paiements), montant(creances))), affiche);
}

void TestTaux::bandes_data()
{
    QTest::addColumn<QString>("paiements");
    QTest::addColumn<QString>("creances");
    QTest::addColumn<BandeTaux>("bande");
    QTest::newRow("above 30") << u"300.01"_s << u"1000"_s << BandeTaux::Vert;
    QTest::newRow("exactly 30") << u"300"_s << u"1000"_s << BandeTaux::Jaune;
    QTest::newRow("shown 30.00% but below") << u"299.996"_s << u"1000"_s << BandeTaux::Jaune;
    QTest::newRow("just above 10") << u"100.0001"_s << u"1000"_s << BandeTaux::Jaune;
    QTest::newRow("exactly 10") << u"100"_s << u"1000"_s << BandeTaux::RougeClair;
    QTest::newRow("just above 5") << u"50.0001"_s << u"1000"_s << BandeTaux::RougeClair;
    QTest::newRow("exactly 5") << u"50"_s << u"1000"_s << BandeTaux::Rouge;
    QTest::newRow("nothing") << u"0"_s << u"1000"_s << BandeTaux::Rouge;
    QTest::newRow("all of it") << u"1000"_s << u"1000"_s << BandeTaux::Vert;
}

void TestTaux::bandes()
{
    QFETCH(QString, paiements);
    QFETCH(QString, creances);
    QFETCH(BandeTaux, bande);
    QCOMPARE(bandeTaux(*Money::parse(paiements), *Money::parse(creances)), bande);
}

void TestTaux::ordreExact()
{
    // 333/1000 is below 1/3; 1/3 and 2/6 are the same rate and go by name.
    std::vector<RangAgent> agents{{u"zoe"_s, *Money::parse(u"333"_s), *Money::parse(u"1000"_s)},
                                  {u"yann"_s, *Money::parse(u"2"_s), *Money::parse(u"6"_s)},
                                  {u"xavier"_s, *Money::parse(u"1"_s), *Money::parse(u"3"_s)},
                                  {u"wassim"_s, Money(), *Money::parse(u"5"_s)}};
    classer(agents);
    QStringList ordre;
    for (const RangAgent& a : agents)
        ordre << a.utilisateur;
    QCOMPARE(ordre, (QStringList{u"xavier"_s, u"yann"_s, u"zoe"_s, u"wassim"_s}));
}

void TestTaux::tableMensuelle()
{
    Agence a;
    moisDeDeuxClients(a);
    TF_Stat_Taux_Dudaredudido_Global form;
    a.h.setForm(&form);
    a.h.show();
    QVERIFY(a.messages.said().isEmpty());
    QCOMPARE(lignes(form.G_Detail), (QStringList{u"2025|12|0.00|25.00|"_s, u"2026|1|4000.00|400.00|10.00%"_s,
                                                 u"2026|2|0.00|400.00|"_s, u"2026|3|500.00|0.00|.00%"_s}));
    QCOMPARE(lignes(form.G_ALL), (QStringList{u"4500.00|825.00|18.33%"_s}));
    QCOMPARE(form.G_Detail->footerValue(u"Mois"_s).toInt(), 4);
    QCOMPARE(form.G_Detail->footerValue(u"Creances_Total"_s).value<Money>(), *Money::parse(u"4500"_s));
    QCOMPARE(form.G_Detail->footerValue(u"Paiement"_s).value<Money>(), *Money::parse(u"825"_s));
    a.h.screenshot(u"taux_global"_s);

    // Per client: the first client is shown; choosing the other one follows.
    form.Onglets->setCurrentIndex(1);
    QCOMPARE(form.Client_Choix->count(), 2);
    QCOMPARE(form.Client_Choix->currentText(), u"C001  Alpha SARL  Nom  Prenom"_s);
    QCOMPARE(lignes(form.G_Detail_Client),
             (QStringList{u"2025|12|0.00|25.00|"_s, u"2026|1|1000.00|100.00|10.00%"_s, u"2026|3|500.00|0.00|.00%"_s}));
    QCOMPARE(lignes(form.G_ALL_Client), (QStringList{u"1500.00|125.00|8.33%"_s}));
    form.Client_Choix->setCurrentIndex(1);
    QCOMPARE(form.Client.value(u"Num_Code"_s).toString(), u"C002"_s);
    QCOMPARE(lignes(form.G_Detail_Client),
             (QStringList{u"2026|1|3000.00|300.00|10.00%"_s, u"2026|2|0.00|400.00|"_s}));
    QCOMPARE(lignes(form.G_ALL_Client), (QStringList{u"3000.00|700.00|23.33%"_s}));
    a.h.screenshot(u"taux_par_client"_s);
    QVERIFY(a.messages.said().isEmpty());
}

void TestTaux::totalSansPaiementRegle()
{
    // Contracts and an unsettled payment only: every sum shows 0, the rate too.
    Agence a;
    a.client(1, u"C001"_s, u"Alpha SARL"_s);
    a.debiteur(1, 1, QDate(2026, 3, 1), u"500"_s);
    a.paiement(1, 1, QDate(2026, 3, 5), u"50"_s, false);
    TF_Stat_Taux_Dudaredudido_Global form;
    a.h.setForm(&form);
    a.h.show();
    QCOMPARE(lignes(form.G_Detail), (QStringList{u"2026|3|500.00|0.00|.00%"_s}));
    QCOMPARE(lignes(form.G_ALL), (QStringList{u"500.00|0.00|.00%"_s}));
}

void TestTaux::classement()
{
    FenetreClassement a;
    TF_Taux_Dudaredudido_user& form = a.form;
    QCOMPARE(form.windowTitle(), u"Classement Dudaredudido Objectif"_s);
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    QCOMPARE(lignes(form.Grille), Classement);
    const QList<QColor> couleurs{QColor(183, 255, 183), QColor(255, 255, 191), QColor(255, 202, 202),
                                 QColor(255, 202, 202), QColor(255, 0, 0),     QColor(255, 0, 0)};
    for (int r = 0; r < couleurs.size(); ++r)
        QCOMPARE(fond(form.Grille, r), couleurs[r]);
    QCOMPARE(form.Q.recNo(), 5);
    QCOMPARE(form.Grille->view()->currentIndex().row(), 5);
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.Timer1->interval(), 10000);
    a.h.screenshot(u"taux_classement"_s);
    form.reject();
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(a.messages.said().isEmpty());
}

void TestTaux::classementSuitLesPaiements()
{
    FenetreClassement a;
    TF_Taux_Dudaredudido_user& form = a.form;
    form.Timer1->setInterval(20);
    // india collects 40 of 100: first place, and the ranking follows it.
    a.paiement(1, 12, QDate(2026, 3, 1), u"40"_s, true);
    QTRY_COMPARE(lignes(form.Grille).value(0), u"1|india|40.00%"_s);
    QCOMPARE(lignes(form.Grille).size(), 6);
    QCOMPARE(fond(form.Grille, 0), QColor(183, 255, 183));
    QCOMPARE(form.Grille->view()->currentIndex().row(), 5);
    QCOMPARE(lignes(form.Grille).value(5), u"6|echo|5.00%"_s);
    QVERIFY(a.messages.said().isEmpty());
}

void TestTaux::classementEnErreur()
{
    FenetreClassement a;
    TF_Taux_Dudaredudido_user& form = a.form;
    QCOMPARE(lignes(form.Grille), Classement);

    constexpr int intervalle = 20;
    BoiteQuiDure boite(10 * intervalle);
    boite.timer = form.Timer1;
    tulm::widgets::ScopedMessages scoped(boite);
    form.Timer1->setInterval(intervalle);
    a.fx->setup().exec(u"alter table Debiteur_Paiement rename to Paiement_Perdu"_s);
    // Each failure is said once, the timer stopped while its box is up; the
    // re-reading goes on once it is closed.
    QTRY_VERIFY(boite.erreurs >= 2);
    QCOMPARE(boite.maxOuvertes, 1);
    QVERIFY(!boite.timerActifPendant);
    QTRY_VERIFY(boite.ouvertes == 0 && form.Timer1->isActive());

    a.fx->setup().exec(u"alter table Paiement_Perdu rename to Debiteur_Paiement"_s);
    QTRY_COMPARE(lignes(form.Grille), Classement);
    const int dites = boite.erreurs;
    QTest::qWait(5 * intervalle);
    QCOMPARE(boite.erreurs, dites);
}

// The ranking is read again every ten seconds over every file: it reads the
// flagged agents' files and the sums of their settled payments from the
// indexes alone, never a table's rows.
void TestTaux::classementSansLireDeLigne()
{
    Agence a(Agents);
    agentsClasses(a);
    tulm::db::Connection& c = a.fx->setup();
    const bool pg = c.engine() == tulm::db::Engine::Postgres;
    if (pg) // few rows read faster than an index: ask whether an index alone could serve
        for (const char* scan : {"seqscan", "bitmapscan", "indexscan"})
            c.exec(u"set enable_"_s + QString::fromLatin1(scan) + u" = off"_s);
    QString sql = TauxStore::requeteAgents(c.dialect());
    sql.replace(u":vrai"_s, pg ? u"true"_s : u"1"_s);
    const QStringList plan = tulm::test::queryPlan(c, sql);
    const QString texte = plan.join(u'\n');
    for (const QString& index : {u"ix_debiteur_utilisateur_creances_total_num_client_num_debiteur"_s,
                                 u"ix_debiteur_paiement_num_client_num_debiteur_regler_montant"_s}) {
        const QString lecture = pg ? u"Index Only Scan using "_s + index : u"USING COVERING INDEX "_s + index;
        QVERIFY2(texte.contains(lecture), qPrintable(texte));
    }
    for (const QString& ligne : plan) {
        const bool litUneTable = pg ? ((ligne.contains(u" on debiteur "_s) || ligne.contains(u" on debiteur_paiement "_s))
                                       && !ligne.contains(u"Index Only Scan"_s))
                                    : ((ligne.contains(u"SCAN d"_s) || ligne.contains(u"SEARCH d"_s)
                                        || ligne.contains(u"SCAN p"_s) || ligne.contains(u"SEARCH p"_s))
                                       && !ligne.contains(u"COVERING INDEX"_s));
        QVERIFY2(!litUneTable, qPrintable(texte));
    }
}

QTEST_MAIN(TestTaux)
#include "tst_taux.moc"
