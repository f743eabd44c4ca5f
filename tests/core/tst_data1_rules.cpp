// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The data module's record rules: defaults, numbers, codes, passwords,
// stamps, the debtor's re-post, calculated columns, filters, and numbering
// between two workstations.
#include "tst_data1_fixture.h"

#include "core/RecordPassword.h"

#include <QSqlQuery>

#include <tuple>

using namespace data1test;
using namespace Qt::StringLiterals;
using tulm::db::Query;
using tulm::db::Type;

namespace {

// The result of parse is dereferenced without a check, so this takes only literals that are known
// to parse. Amounts start as text so that a value such as 0.1 never passes through a binary
// double.
Money money(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Wraps the amount with the Money metatype, which is what sends sameValue and show down their
// money branches. A plain number in an expected map would be compared as a number instead.
QVariant m(const char* text)
{
    return QVariant::fromValue(money(text));
}

// Turns the dataset name of a test row into the member of the data module, by comparing name()
// along a fixed list. The reference points into the TData1 it was given, so it lasts no longer
// than that fixture. A dataset that a new test row names must be added to the list first.
Dataset& byName(TData1& d, const QString& name)
{
    for (Dataset* x : {&d.Client, &d.Debiteur, &d.Debiteur_P_amiable, &d.Debiteur_P_judiciaires, &d.Debiteur_Avocat,
                       &d.Debiteur_Avocat1, &d.Debiteur_Avocat_judicaires, &d.Debiteur_Facture_Client, &d.Avocat,
                       &d.Debiteur_Banque, &d.Client_List_Noir, &d.Client_Paiement_Liste_Noir, &d.Reclamation,
                       &d.Reclamation_Procedure, &d.utilisateur_Rondi_veau, &d.Encaissement_Decaissement,
                       &d.Prospection_Reglement, &d.Debiteur_Paiement, &d.Debiteur_Echeance})
        if (x->name() == name)
            return *x;
    // A name missing from the list stops the test with its cause, so a misspelt test row cannot
    // run against the wrong dataset.
    throw std::logic_error("no dataset " + name.toStdString());
}

// Values compare by their meaning (an amount as an amount).
bool sameValue(const QVariant& a, const QVariant& b)
{
    // The expected value alone picks the money comparison. The actual value must then be Money
    // too, so an amount that comes back as text or as a double fails even when its digits agree.
    if (b.metaType() == QMetaType::fromType<Money>())
        return a.metaType() == b.metaType() && a.value<Money>() == b.value<Money>();
    // Two nulls are equal, and a null never equals a value. This keeps a field left empty apart
    // from one that was set to 0 or to false.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}

// Text for failure messages only. Four decimals are printed so that two amounts differing beyond
// the cents do not look alike, and a null is spelled out so that it differs from an empty text.
QString show(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(4);
    return v.isValid() ? v.toString() : QStringLiteral("NULL");
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table. Each test builds its own Fixture, so records do not pass from one test
// or table row to the next. Only the three members at the end are shared by the whole run.
class TestData1Rules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void insertDefaults_data();
    void insertDefaults();
    void userStampNamesLastPosterOrCreator();
    void clientCodeFollowsContractDatePasswordStays();
    void debtorNumbersRunOverAllClients();
    void stepNumbersRunWithinTheirDebtor();
    void invoiceNumbers_data();
    void invoiceNumbers();
    void debtorStampsComeFromOneClockRead();
    void changeInTheFileRepostsTheDebtor_data();
    void changeInTheFileRepostsTheDebtor();
    void paymentsAndInstalmentsStampTheirDebtor_data();
    void paymentsAndInstalmentsStampTheirDebtor();
    void paymentAndStampsInOneTransaction();
    void stampsFromAStaleDebtorWindow_data();
    void stampsFromAStaleDebtorWindow();
    void paymentsAndInstalmentsNumberedWithinTheirDebtor();
    void commission_data();
    void commission();
    void cashMovementIsStoredAtOnce();
    void masterDetailCascades();
    void searchListFollowsTheUser();
    void moneySumsAreExact();
    void leaveDays_data();
    void leaveDays();
    void templateLengths();
    void transferOrderWords_data();
    void transferOrderWords();
    void transferOrderPeriod_data();
    void transferOrderPeriod();
    void closingClearsTheFilter_data();
    void closingClearsTheFilter();
    void concurrentNumbering_data();
    void concurrentNumbering();

private:
    // Handed to isolateWorkstation before the first test. QTemporaryDir deletes the directory when
    // the test object is destroyed, so it lasts for the whole run.
    QTemporaryDir m_config;
    // Declared before m_scope, which is built on it. Members are destroyed in reverse order, so
    // the scope ends while this object still exists; swapping the two lines would break that.
    tulm::widgets::ScriptedMessages m_messages;
    std::unique_ptr<tulm::widgets::ScopedMessages> m_scope;
};

// Qt Test calls this once before the other slots. The workstation is isolated and the message
// scope is in place before a Fixture is created, and the scope then stays for all the tests
// because it is held in a member.
void TestData1Rules::initTestCase()
{
    isolateWorkstation(m_config);
    m_scope = std::make_unique<tulm::widgets::ScopedMessages>(m_messages);
}

// Each row names a dataset and the values its fields must hold right after append. Fields that are
// not in the map are not checked, so a new default goes unnoticed until it is added here.
void TestData1Rules::insertDefaults_data()
{
    // Must be the same moment that insertDefaults gives to the clock. The dates and times below
    // are derived from it, so changing one side alone fails the dated rows.
    const QDate today(2026, 5, 20);
    const QDateTime now(today, QTime(10, 15, 30));
    const QString user = QStringLiteral("agent1");
    const QString enCours = QStringLiteral("En Cours");
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("Client") << "Client"
                            << QVariantMap{{"Date_Contrat", today}, {"Nature", "Persone Physique"}, {"Control", false},
                                           {"Acces_Liste_Noir", false}, {"Point_List_Noir", 0}};
    // The VAT rate of 17.5 is not a constant of the module: insertDefaults writes it to the
    // Taxe_Tva table beforehand. Num_Client is 1 because the new debtor belongs to the current
    // client.
    QTest::newRow("Debiteur") << "Debiteur"
                              << QVariantMap{{"Num_Client", 1}, {"Date_Contrat", today},
                                             {"Nature_Creance", QString::fromUtf8("Facture Impayé")},
                                             {"Frais_Depot_Dossier_TTC", m("0")}, {"Montant_Creance", m("0")},
                                             {"HONORAIRES_Taxe_Tva", m("17.5")}, {"Reste", m("0")},
                                             {"Cloture", false}, {"utilisateur", user},
                                             {"C_Montant_Creance", true}, {"C_HONORAIRES_TTC", true},
                                             {"C_Frais_Depot_Dossier_TTC", true}, {"C_Penalite", false},
                                             {"Original", false}};
    // The agent's rate: 10 % configured, of the debtor's 12.5 % fee rate.
    QTest::newRow("Debiteur_Paiement")
        << "Debiteur_Paiement"
        << QVariantMap{{"Num_Client", 1},         {"Num_Debiteur", 1},         {"Date_paiement", today},
                       {"Mode_reglement", "CASH"}, {"Montant", m("0")},         {"regler", false},
                       {"Paiement_utilisateur", false}, {"Taux_utilisateur", m("1.25")}, {"utilisateur", user}};
    // Same rate as for a payment, 12.5 x 10 / 100 = 1.25. No date_ech is expected here, and the
    // tests that post an instalment fill that field themselves.
    QTest::newRow("Debiteur_Echeance")
        << "Debiteur_Echeance"
        << QVariantMap{{"Num_Client", 1},           {"Num_Debiteur", 1},           {"regler", false},
                       {"Paiement_utilisateur", false}, {"Taux_utilisateur", m("1.25")}, {"utilisateur", user}};
    QTest::newRow("Debiteur_P_amiable")
        << "Debiteur_P_amiable"
        << QVariantMap{{"Num_Client", 1}, {"Num_Debiteur", 1}, {"Date_Creation", today}, {"Etat", enCours}};
    QTest::newRow("Debiteur_P_judiciaires")
        << "Debiteur_P_judiciaires"
        << QVariantMap{{"Num_Client", 1}, {"Num_Debiteur", 1}, {"Date_Creation", today}, {"Etat", enCours}};
    QTest::newRow("Debiteur_Avocat1")
        << "Debiteur_Avocat1"
        << QVariantMap{{"Num_Client", 1}, {"Num_Debiteur", 1}, {"Date_Creation", today}, {"Etat", enCours}};
    // Num is the number of the lawyer assignment this step hangs on, which is the current row of
    // Debiteur_Avocat. It is 1 because insertDefaults creates exactly one assignment and refreshes
    // that list.
    QTest::newRow("Debiteur_Avocat_judicaires")
        << "Debiteur_Avocat_judicaires"
        << QVariantMap{{"Num_Client", 1},         {"Num_Debiteur", 1}, {"Num", 1},
                       {"Date_Creation", today},  {"Etat", enCours},   {"Paiement_Avocat", false}};
    // The reminder date is ten days after the invoice date, so 20 May gives 30 May.
    // Taux_HONORAIRES is the full fee rate of the debtor, 12.5, and not the agent's share of it
    // that a payment carries.
    QTest::newRow("Debiteur_Facture_Client")
        << "Debiteur_Facture_Client"
        << QVariantMap{{"Num_Client", 1},           {"Num_Debiteur", 1},          {"Date_Facture", today},
                       {"Date_Rappel", today.addDays(10)}, {"Mode_reglement", "Cheque"}, {"Montant_Creance", m("0")},
                       {"Taux_HONORAIRES", m("12.5")}, {"HONORAIRES_Taxe_Tva", m("17.5")}, {"Timbre", m("0")},
                       {"Remise", m("0")},          {"HONORAIRES_TTC", m("0")},   {"utilisateur", user}};
    QTest::newRow("Avocat") << "Avocat" << QVariantMap{{"Date_Contrat", today}, {"Etat", false}};
    QTest::newRow("Debiteur_Banque")
        << "Debiteur_Banque" << QVariantMap{{"Num_Client", 1}, {"Date_Contrat", today}, {"utilisateur", user}};
    QTest::newRow("Client_List_Noir")
        << "Client_List_Noir"
        << QVariantMap{{"Date_Contrat", today}, {"Nature", "Persone Physique"}, {"Control", false}};
    QTest::newRow("Client_Paiement_Liste_Noir")
        << "Client_Paiement_Liste_Noir" << QVariantMap{{"Num_Client", 1}, {"Datep", today}, {"Montant", m("0")}};
    QTest::newRow("Prospection_Reglement") << "Prospection_Reglement" << QVariantMap{{"Prospecteur", "Karim"}};
    // A Reclamation and its procedures carry the time of day as well, so these rows expect now,
    // where most of the dated rows above expect only today.
    QTest::newRow("Reclamation") << "Reclamation"
                                 << QVariantMap{{"Date_Heur", now}, {"Etat", false}, {"utilisateur", user}};
    QTest::newRow("Reclamation_Procedure")
        << "Reclamation_Procedure"
        << QVariantMap{{"Date_Creation", now}, {"Num", 1}, {"utilisateur", user}, {"Etat", enCours}};
    QTest::newRow("utilisateur_Rondi_veau") << "utilisateur_Rondi_veau" << QVariantMap{{"utilisateur", user}};
    // Datep is a date and time set to midnight, although the clock stands at 10:15:30. The time of
    // day is dropped while the type stays QDateTime.
    QTest::newRow("Encaissement_Decaissement")
        << "Encaissement_Decaissement"
        << QVariantMap{{"Datep", QDateTime(today, QTime(0, 0))}, {"Valide", false}, {"utilisateur", user},
                       {"Compte1", "CAISSE"}};
}

// Appends to the dataset named by the row and reads the fields back before the test posts
// anything. The surroundings are built first, since many defaults are taken from the settings
// tables or from the current row of a master dataset.
void TestData1Rules::insertDefaults()
{
    QFETCH(QString, dataset);
    QFETCH(QVariantMap, expected);
    Fixture f;
    TData1& d = f.d();
    f.setClock(QDateTime(QDate(2026, 5, 20), QTime(10, 15, 30)));
    // The rates go in through the setup connection before the client and the debtor are created,
    // so that the defaults computed afterwards find them. The updates have no where clause and so
    // set the rate in all rows of their table.
    f.setup().exec(QStringLiteral("update Taxe_Tva set Taxe_Tva = :t"), {{QStringLiteral("t"), m("17.5")}});
    f.setup().exec(QStringLiteral("update t_configuration set Taux_utilisateur = :t"), {{QStringLiteral("t"), m("10")}});
    f.setup().exec(QStringLiteral("insert into Prospection (Prospecteur) values ('Karim')"));
    // Gives Reclamation a row before it is opened, so that Reclamation_Procedure has a master
    // record to number its first step under. The old date keeps it apart from the expected stamps
    // of 20 May.
    f.setup().exec(QStringLiteral("insert into Reclamation (Date_Heur, Nom) values (:d, 'X')"),
                   {{QStringLiteral("d"), QDateTime(QDate(2026, 1, 1), QTime(8, 0))}});
    // The Client row is tested on an empty table. The other rows get client 1 and debtor 1, which
    // is where the expected Num_Client and Num_Debiteur values of 1 come from.
    if (dataset != u"Client") {
        f.addClientAndDebtor();
        // The fee rate is stored before payments and instalments are appended, because their agent
        // rate is worked out from it. With no fee rate on the debtor, the expected 1.25 could not
        // result.
        d.Debiteur.edit();
        d.Debiteur[QStringLiteral("Taux_HONORAIRES")] = money("12.5");
        d.Debiteur.post();
        d.Debiteur_Avocat1.append();
        d.Debiteur_Avocat1.post();
        // The assignment was added through Debiteur_Avocat1, a second dataset over the same table.
        // Debiteur_Avocat shows it only after being read again, and the lawyer's judicial step
        // needs it as its current row.
        d.Debiteur_Avocat.refresh();
        QCOMPARE(d.Debiteur_Avocat.recordCount(), 1);
    }
    // Masters are opened before their details so that a detail finds a current row when it
    // appends. Some are open already, and the tested dataset may be opened again just below, so
    // open() is relied on to accept a repeated call.
    for (Dataset* master : {&d.Client, &d.Avocat, &d.Client_List_Noir, &d.Prospection, &d.Reclamation,
                            &d.Encaissement_Decaissement})
        master->open();

    Dataset& ds = byName(d, dataset);
    ds.open();
    ds.append();
    // Walks the expected map rather than the dataset. The key goes into the failure text, because
    // one test row covers many fields and the row name alone would not tell which of them differs.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QVariant actual = ds.value(it.key());
        QVERIFY2(sameValue(actual, it.value()),
                 qPrintable(QString(it.key() + u": " + show(actual) + u" instead of " + show(it.value()))));
    }
}

// Two rules for the utilisateur column are checked side by side: some tables name whoever posted
// last, others keep whoever created the record. The records are made by agent1 and then changed by
// agent2, so the two rules give different names.
void TestData1Rules::userStampNamesLastPosterOrCreator()
{
    Fixture f({QStringLiteral("agent1"), QStringLiteral("agent2")});
    TData1& d = f.d();
    f.becomeUser(QStringLiteral("agent1"));
    f.addClientAndDebtor();
    d.Debiteur_P_amiable.append();
    d.Debiteur_P_amiable.post();
    d.Debiteur_Facture_Client.append();
    d.Debiteur_Facture_Client.post();
    d.Avocat.open();
    d.Avocat.append();
    d.Avocat[QStringLiteral("Avocat")] = QStringLiteral("Maître A");
    d.Avocat[QStringLiteral("Wilaya")] = QStringLiteral("Alger");
    d.Avocat.post();

    f.becomeUser(QStringLiteral("agent2"));
    // The debtor is posted here by agent2 directly, and its own steps re-post it as well. Its
    // creator must survive both ways of being written.
    for (Dataset* x : {&d.Client, &d.Debiteur, &d.Debiteur_P_amiable, &d.Debiteur_Facture_Client, &d.Avocat}) {
        x->edit();
        // Avocat is changed through Adresse and the others through Observation. Each record gets a
        // real change, so the post has something to write.
        x->setValue(x == &d.Avocat ? QStringLiteral("Adresse") : QStringLiteral("Observation"),
                    QStringLiteral("vu par agent2"));
        x->post();
    }
    // Reads the column from the database rather than from the dataset. It needs no where clause
    // because each of the tables asked for holds a single row in this test.
    const auto owner = [&](const char* table) {
        return f.scalar(QStringLiteral("select utilisateur from %1").arg(QString::fromLatin1(table))).toString();
    };
    QCOMPARE(owner("Client"), QStringLiteral("agent2"));             // last poster
    QCOMPARE(owner("Debiteur_P_amiable"), QStringLiteral("agent2")); // last poster
    QCOMPARE(owner("Avocat"), QStringLiteral("agent2"));             // last poster
    QCOMPARE(owner("Debiteur"), QStringLiteral("agent1"));           // creator
    QCOMPARE(owner("Debiteur_Facture_Client"), QStringLiteral("agent1")); // creator
}

// The code is C, the year and month of the contract, then the client number on three digits:
// client 1 in March 2021 gives C202103001. It is rebuilt when the contract date moves, while the
// password made from the first code stays, so a password already handed out keeps working.
void TestData1Rules::clientCodeFollowsContractDatePasswordStays()
{
    Fixture f;
    TData1& d = f.d();
    f.setClock(QDateTime(QDate(2021, 3, 3), QTime(9, 0)));
    d.Client.open();
    d.Client.append();
    d.Client.post();
    QCOMPARE(d.Client.value(QStringLiteral("Num_Client")).toInt(), 1);
    QCOMPARE(d.Client.value(QStringLiteral("Num_Code")).toString(), QStringLiteral("C202103001"));
    const QString password = d.Client.value(QStringLiteral("Mot_de_Passe")).toString();
    // The password is pass1 of the code, so it can be recomputed from the code the client had when
    // first posted.
    QCOMPARE(password, d.pass1(QStringLiteral("C202103001")));

    d.Client.edit();
    d.Client[QStringLiteral("Date_Contrat")] = QDate(2021, 4, 12);
    d.Client.post();
    const QVariantList stored =
        f.row(QStringLiteral("select Num_Code, Mot_de_Passe from Client where Num_Client = 1"), {Type::Text, Type::Text});
    // The month moves from 03 to 04 and the number stays 001. The password is compared with the
    // one read before the change, and no longer equals what pass1 would make of the new code.
    QCOMPARE(stored, (QVariantList{QStringLiteral("C202104001"), password}));

    // A contract date cleared by hand cannot make a code: refused, nothing written.
    d.Client.edit();
    d.Client[QStringLiteral("Date_Contrat")] = QVariant();
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, d.Client.post());
    // Asks the database and not the dataset, because the dataset still holds the refused edit
    // until the cancel below.
    QCOMPARE(f.scalar(QStringLiteral("select Num_Code from Client")).toString(), QStringLiteral("C202104001"));
    d.Client.cancel();
}

// Debtor numbers form one sequence over the whole table. The only debtor of client B gets number 2
// and not 1, and its code and password are built on that number.
void TestData1Rules::debtorNumbersRunOverAllClients()
{
    Fixture f;
    TData1& d = f.d();
    f.setClock(QDateTime(QDate(2026, 2, 9), QTime(9, 0)));
    f.addClientAndDebtor(QStringLiteral("A"));
    f.addClientAndDebtor(QStringLiteral("B"));
    QCOMPARE(d.Client.value(QStringLiteral("Num_Client")).toInt(), 2);
    QCOMPARE(d.Debiteur.value(QStringLiteral("Num_Debiteur")).toInt(), 2);
    // P, then year and month, then the debtor number on three digits: debtor 2 in February 2026
    // gives P202602002.
    QCOMPARE(d.Debiteur.value(QStringLiteral("Num_Code_Debiteur")).toString(), QStringLiteral("P202602002"));
    QCOMPARE(d.Debiteur.value(QStringLiteral("Mot_de_Passe")).toString(), d.pass1(QStringLiteral("P202602002")));

    // The provisional code is written once: a later contract date keeps it.
    d.Debiteur.edit();
    // If the code followed this date as a client's code does, it would turn into P202606002.
    d.Debiteur[QStringLiteral("Date_Contrat")] = QDate(2026, 6, 1);
    d.Debiteur.post();
    QCOMPARE(f.scalar(QStringLiteral("select Num_Code_Debiteur from Debiteur where Num_Debiteur = 2")).toString(),
             QStringLiteral("P202602002"));
    QCOMPARE(f.count(QStringLiteral("select count(*) from Debiteur where Num_Debiteur = 1 and Num_Client = 1")), 1);
}

// Amicable steps and lawyer assignments are numbered from 1 within each debtor, and judicial steps
// from 1 within each assignment. Debtor A gets two of each before debtor B gets its first, so a
// sequence running over the whole table would show as 2:3.
void TestData1Rules::stepNumbersRunWithinTheirDebtor()
{
    Fixture f;
    TData1& d = f.d();
    f.addClientAndDebtor(QStringLiteral("A"));
    for (int i = 0; i < 2; ++i) {
        d.Debiteur_P_amiable.append();
        d.Debiteur_P_amiable.post();
        d.Debiteur_Avocat1.append();
        d.Debiteur_Avocat1.post();
    }
    d.Debiteur_Avocat.refresh();
    // The judicial steps take their assignment from the current row of Debiteur_Avocat. Moving to
    // assignment 2 first makes them 1:2:1 and 1:2:2; on assignment 1 they would read 1:1:1 and
    // 1:1:2.
    QVERIFY(d.Debiteur_Avocat.locate(QStringLiteral("Num"), 2));
    for (int i = 0; i < 2; ++i) {
        d.Debiteur_Avocat_judicaires.append();
        d.Debiteur_Avocat_judicaires.post();
    }
    f.addClientAndDebtor(QStringLiteral("B"));
    d.Debiteur_P_amiable.append();
    d.Debiteur_P_amiable.post();
    d.Debiteur_Avocat1.append();
    d.Debiteur_Avocat1.post();
    // Debtor B is current now, so this read brings its single assignment, number 1. Without it the
    // following step would have no fresh assignment row to hang on.
    d.Debiteur_Avocat.refresh();
    d.Debiteur_Avocat_judicaires.append();
    d.Debiteur_Avocat_judicaires.post();

    // Joins the first column of all result rows with spaces, so that a whole numbering is compared
    // in one line and a missing or extra row shows as well.
    const auto nums = [&](const QString& sql) {
        QStringList out;
        QSqlQuery q = f.setup().exec(sql);
        while (q.next())
            out << q.value(0).toString();
        return out.join(u' ');
    };
    // Order by 1 sorts the joined text and not the numbers. That gives the expected order only
    // while all the parts have one digit.
    QCOMPARE(nums(QStringLiteral("select Num_Debiteur || ':' || Num from Debiteur_P_amiable order by 1")),
             QStringLiteral("1:1 1:2 2:1"));
    QCOMPARE(nums(QStringLiteral("select Num_Debiteur || ':' || Num from Debiteur_Avocat order by 1")),
             QStringLiteral("1:1 1:2 2:1"));
    QCOMPARE(nums(QStringLiteral("select Num_Debiteur || ':' || Num || ':' || Num_judiciaires "
                                 "from Debiteur_Avocat_judicaires order by 1")),
             QStringLiteral("1:2:1 1:2:2 2:1:1"));
}

// An invoice number is F, year and month, a dash, and a running part of at least six digits. The
// month follows the clock, but the running part goes on from the highest one stored and does not
// restart with a new month or year.
void TestData1Rules::invoiceNumbers_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first invoice ever") << QStringList{} << QDate(2027, 1, 5) << "F202701-000001";
    QTest::newRow("runs on into the new year") << QStringList{"F202612-000041", "F202611-000040"} << QDate(2027, 1, 5)
                                               << "F202701-000042";
    // The six digits are a minimum width and not a limit: after 999999 comes 1000000, neither cut
    // nor wrapped round to zero.
    QTest::newRow("seventh digit") << QStringList{"F202612-999999"} << QDate(2027, 1, 5) << "F202701-1000000";
    // As text, 999999 sorts after 1000000. A maximum taken on text would pick 999999 again and
    // give 1000000 a second time, so the running parts have to be compared as numbers.
    QTest::newRow("running parts compare as numbers")
        << QStringList{"F202612-999999", "F202701-1000000"} << QDate(2027, 1, 5) << "F202701-1000001";
}

// Puts the existing invoices straight into the table, then posts a new one through the dataset.
// The second post changes only a remark, which shows that the number is given on the first post
// alone.
void TestData1Rules::invoiceNumbers()
{
    QFETCH(QStringList, existing);
    QFETCH(QDate, today);
    QFETCH(QString, expected);
    Fixture f;
    TData1& d = f.d();
    f.addClientAndDebtor();
    for (const QString& n : existing)
        f.setup().exec(QStringLiteral("insert into Debiteur_Facture_Client (Num_Client, Num_Debiteur, Num_Facture) "
                                      "values (1, 1, :n)"),
                       {{QStringLiteral("n"), n}});
    // The rows above were inserted on the setup connection, past the dataset, so it is read again
    // before the new invoice is appended.
    d.Debiteur_Facture_Client.refresh();
    f.setClock(QDateTime(today, QTime(16, 0)));
    d.Debiteur_Facture_Client.append();
    d.Debiteur_Facture_Client.post();
    QCOMPARE(d.Debiteur_Facture_Client.value(QStringLiteral("Num_Facture")).toString(), expected);
    // The number is given once: a later post keeps it.
    d.Debiteur_Facture_Client.edit();
    d.Debiteur_Facture_Client[QStringLiteral("Observation")] = QStringLiteral("relance");
    d.Debiteur_Facture_Client.post();
    // Counting rows with the expected number covers two failures at once: 0 if the later post
    // renumbered the invoice, 2 if the number had been given twice.
    QCOMPARE(f.count(QStringLiteral("select count(*) from Debiteur_Facture_Client where Num_Facture = :n"),
                     {{QStringLiteral("n"), expected}}),
             1);
}

// The debtor stores the date and the time of its last change in two columns. Both must come from
// the same reading of the clock, or a change made at midnight gets the date of one day with the
// time of the next.
void TestData1Rules::debtorStampsComeFromOneClockRead()
{
    Fixture f;
    TData1& d = f.d();
    f.addClientAndDebtor();
    // Midnight passes between two reads of the clock.
    int reads = 0;
    // The first call answers 30 June 23:59:59.999 and later calls answer 1 July 00:00. Taking the
    // date from the first and the time from the second would store 30 June 00:00:00, almost a full
    // day too early.
    d.C1.setClockOverride([&reads] {
        return ++reads == 1 ? QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59, 999))
                            : QDateTime(QDate(2026, 7, 1), QTime(0, 0));
    });
    d.Debiteur.edit();
    d.Debiteur.post();
    const QVariantList stamp =
        f.row(QStringLiteral("select Date_Modification, Heur_Modification from Debiteur"), {Type::Date, Type::Time});
    QCOMPARE(stamp.value(0).toDate(), QDate(2026, 6, 30));
    // Compared as text down to the second, so the result does not depend on whether the
    // milliseconds were kept in the column.
    QCOMPARE(stamp.value(1).toTime().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("23:59:59"));
}

// Lists the datasets whose posts must stamp the debtor. An assignment can be written through two
// datasets, Debiteur_Avocat1 for a new one and Debiteur_Avocat for a change in the list, and both
// routes are covered.
void TestData1Rules::changeInTheFileRepostsTheDebtor_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<bool>("newRow");
    QTest::newRow("amicable step") << "Debiteur_P_amiable" << true;
    QTest::newRow("judicial step") << "Debiteur_P_judiciaires" << true;
    QTest::newRow("new lawyer assignment") << "Debiteur_Avocat1" << true;
    QTest::newRow("assignment changed in the list") << "Debiteur_Avocat" << false;
    QTest::newRow("lawyer's judicial step") << "Debiteur_Avocat_judicaires" << true;
}

// Builds the file under a January clock and changes it under a February one. The later stamp on
// the debtor can then only come from the post being tested, not from the creation of the debtor.
void TestData1Rules::changeInTheFileRepostsTheDebtor()
{
    QFETCH(QString, dataset);
    QFETCH(bool, newRow);
    Fixture f;
    TData1& d = f.d();
    f.setClock(QDateTime(QDate(2026, 1, 10), QTime(9, 0)));
    f.addClientAndDebtor();
    // The assignment is made for all the rows, because the list row needs something to edit and
    // the lawyer's judicial step needs an assignment to belong to.
    d.Debiteur_Avocat1.append();
    d.Debiteur_Avocat1.post();
    d.Debiteur_Avocat.refresh();

    f.setClock(QDateTime(QDate(2026, 2, 11), QTime(15, 30, 5)));
    Dataset& ds = byName(d, dataset);
    if (newRow)
        ds.append();
    else
        ds.edit();
    ds[QStringLiteral("Etat")] = QString::fromUtf8("Traité");
    ds.post();

    const QVariantList stamp =
        f.row(QStringLiteral("select Date_Modification, Heur_Modification from Debiteur"), {Type::Date, Type::Time});
    QCOMPARE(stamp.value(0).toDate(), QDate(2026, 2, 11));
    QCOMPARE(stamp.value(1).toTime().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("15:30:05"));
    // The debtor was put in edit and posted behind the scenes. It must be back in Browse, or the
    // user would find it open for editing without having asked.
    QCOMPARE(d.Debiteur.state(), Dataset::Browse);
}

void TestData1Rules::paymentsAndInstalmentsStampTheirDebtor_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("current"); // the debtor is the current row of Debiteur
    QTest::newRow("new payment") << "Debiteur_Paiement" << false << true;
    QTest::newRow("payment deleted") << "Debiteur_Paiement" << true << true;
    QTest::newRow("new instalment") << "Debiteur_Echeance" << false << true;
    QTest::newRow("instalment deleted") << "Debiteur_Echeance" << true << true;
    QTest::newRow("payment of a debtor not shown") << "Debiteur_Paiement" << false << false;
}

// A payment or an instalment stamps the debtor named in its own row, which need not be the debtor
// shown at the moment. Deleting one counts as a change just as adding one does.
void TestData1Rules::paymentsAndInstalmentsStampTheirDebtor()
{
    QFETCH(QString, dataset);
    QFETCH(bool, remove);
    QFETCH(bool, current);
    Fixture f;
    TData1& d = f.d();
    f.setClock(QDateTime(QDate(2026, 1, 10), QTime(9, 0)));
    f.addClientAndDebtor();
    Dataset& ds = byName(d, dataset);
    // The debtor's key is written out because append fills in the current debtor. In the row with
    // another debtor shown that would be debtor 2, and the payment would belong to the wrong one.
    const auto ajouter = [&] {
        ds.append();
        ds[QStringLiteral("Num_Client")] = 1;
        ds[QStringLiteral("Num_Debiteur")] = 1;
        // Only the instalments have this column, so its presence tells the two datasets apart
        // without comparing names.
        if (ds.hasField(u"date_ech"))
            ds[QStringLiteral("date_ech")] = QDate(2026, 3, 1);
        ds.post();
    };
    // The row to delete is created while the clock still says January. The stamp it leaves then
    // differs from the one the deletion must write in February.
    if (remove)
        ajouter();
    if (!current) {
        // Another debtor is current: the rows are the first debtor's all the same.
        d.Debiteur.append();
        // After this post the second debtor is the current row of Debiteur, stamped in January
        // like the first.
        d.Debiteur.post();
    }
    f.setClock(QDateTime(QDate(2026, 2, 11), QTime(15, 30, 5)));
    if (remove)
        ds.remove();
    else
        ajouter();

    // The where clause matters in the row where a second debtor exists: the stamp must be on
    // debtor 1.
    const QVariantList stamp = f.row(
        QStringLiteral("select Date_Modification, Heur_Modification from Debiteur where Num_Debiteur = 1"),
        {Type::Date, Type::Time});
    QCOMPARE(stamp.value(0).toDate(), QDate(2026, 2, 11));
    QCOMPARE(stamp.value(1).toTime().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("15:30:05"));
    QCOMPARE(d.Debiteur.state(), Dataset::Browse);
    // The dataset shows the new stamp only when the stamped debtor is its current row. Otherwise
    // the current row is debtor 2, whose date is still in January.
    if (current)
        QCOMPARE(d.Debiteur.value(QStringLiteral("Date_Modification")).toDate(), QDate(2026, 2, 11));
}

// The payment and its debtor's stamps are written together or not at all,
// whoever posts the payment.
void TestData1Rules::paymentAndStampsInOneTransaction()
{
    Fixture f;
    TData1& d = f.d();
    f.addClientAndDebtor();
    // This payment is posted while debtors can still be written. It serves later as the row whose
    // deletion is refused.
    d.Debiteur_Paiement.append();
    d.Debiteur_Paiement[QStringLiteral("Montant")] = money("100");
    d.Debiteur_Paiement.post();
    // The database now refuses any change of a debtor.
    if (tulm::test::TestDatabase::engine() == tulm::db::Engine::Sqlite) {
        // In SQLite, raise(abort) undoes only the failing statement and leaves the transaction
        // open. The payment row written before it disappears only if the post rolls the whole
        // transaction back, which is what the counts below check.
        f.setup().exec(QStringLiteral("create trigger refus before update on Debiteur "
                                      "begin select raise(abort, 'refus'); end"));
    } else {
        // PostgreSQL triggers call a function, so the function is created first and attached to
        // the table in the next statement.
        f.setup().exec(QStringLiteral("create function refus() returns trigger as $$ begin "
                                      "raise exception 'refus'; end $$ language plpgsql"));
        f.setup().exec(QStringLiteral("create trigger refus before update on Debiteur "
                                      "for each row execute function refus()"));
    }
    // The debtor is written only when its stamp changes: the server's clock
    // past the first payment's stamp (the same millisecond would write nothing).
    const QDateTime stamped(d.Debiteur.value(QStringLiteral("Date_Modification")).toDate(),
                            d.Debiteur.value(QStringLiteral("Heur_Modification")).toTime());
    // Polls until the clock has moved on, as no clock override is set in this test. Without the
    // wait, the second payment could fall on the same stamp, leave the debtor unwritten and never
    // fire the trigger.
    QTRY_VERIFY(d.GetDateHeureServer() > stamped);
    d.Debiteur_Paiement.append();
    d.Debiteur_Paiement[QStringLiteral("Montant")] = money("50");
    QVERIFY_THROWS_EXCEPTION(tulm::db::Error, d.Debiteur_Paiement.post());
    // The failed post leaves the payment in Insert, so what the user typed is still there to be
    // posted again or cancelled.
    QCOMPARE(d.Debiteur_Paiement.state(), Dataset::Insert);
    d.Debiteur_Paiement.cancel();
    // The refused insert is cancelled and the first payment made current again, so that the
    // deletion below is aimed at a row that really is stored.
    QVERIFY(d.Debiteur_Paiement.locate(QStringLiteral("Num_Paiement"), 1));
    QVERIFY_THROWS_EXCEPTION(tulm::db::Error, d.Debiteur_Paiement.remove());
    // One row means that neither the second payment was kept nor the first one deleted. The
    // dataset must agree with the table, so the row whose deletion failed has to be visible again.
    QCOMPARE(f.count(QStringLiteral("select count(*) from Debiteur_Paiement")), 1);
    QCOMPARE(d.Debiteur_Paiement.recordCount(), 1);
    // The debtor is not left in edit by the stamp that failed.
    QCOMPARE(d.Debiteur.state(), Dataset::Browse);
}

void TestData1Rules::stampsFromAStaleDebtorWindow_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("ownEdit"); // the user's own edit of the debtor is pending
    QTest::newRow("payment") << "Debiteur_Paiement" << false << false;
    QTest::newRow("invoice") << "Debiteur_Facture_Client" << false << false;
    QTest::newRow("instalment") << "Debiteur_Echeance" << false << false;
    QTest::newRow("amicable step") << "Debiteur_P_amiable" << false << false;
    QTest::newRow("payment deleted") << "Debiteur_Paiement" << true << false;
    QTest::newRow("payment, the debtor's own edit pending") << "Debiteur_Paiement" << false << true;
    QTest::newRow("invoice, the debtor's own edit pending") << "Debiteur_Facture_Client" << false << true;
}

// The debtor window was read before another workstation changed the debtor
// (its payment stamped it): a row added or deleted here still stamps the
// debtor, keeps the other workstation's change and shows it. Only the user's
// own pending edit of the debtor can conflict, and it is said.
void TestData1Rules::stampsFromAStaleDebtorWindow()
{
    // Three dates tell the writers apart: 10 January is what this window read, 20 January is the
    // other workstation's stamp, and 11 February is the stamp this workstation must write.
    QFETCH(QString, dataset);
    QFETCH(bool, remove);
    QFETCH(bool, ownEdit);
    Fixture f;
    TData1& d = f.d();
    f.setClock(QDateTime(QDate(2026, 1, 10), QTime(9, 0)));
    f.addClientAndDebtor();
    Dataset& ds = byName(d, dataset);
    // The counts below need the name of the stored table, which is asked of the dataset instead of
    // being assumed equal to the dataset's name.
    const QString table = ds.table()->name;
    const auto ajouter = [&] {
        ds.append();
        if (ds.hasField(u"date_ech"))
            ds[QStringLiteral("date_ech")] = QDate(2026, 3, 1);
        ds.post();
    };
    // The row to delete is added before the other workstation writes, so that its own stamp is not
    // what refreshes the window.
    if (remove)
        ajouter();

    // Another workstation, on its own connection.
    Query other(f.setup(), QStringLiteral("update Debiteur set Nom = 'Vu ailleurs', Date_Modification = :d, "
                                          "Heur_Modification = :h where Num_Client = 1 and Num_Debiteur = 1"));
    // Goes through the setup connection and not through the Debiteur dataset, which therefore
    // still holds the old name and the January 10 stamp. The types are given with the values so
    // that the date and the time are stored as the module stores them.
    other.bind(QStringLiteral("d"), QDate(2026, 1, 20), Type::Date);
    other.bind(QStringLiteral("h"), QTime(11, 0), Type::Time);
    other.exec();

    f.setClock(QDateTime(QDate(2026, 2, 11), QTime(15, 30, 5)));
    if (ownEdit) {
        d.Debiteur.edit();
        // The user changes Prenom while the other workstation changed Nom. The two columns do not
        // overlap, yet the pending edit must count as a conflict and not be merged.
        d.Debiteur[QStringLiteral("Prenom")] = QStringLiteral("Saisi ici");
    }
    // Queries the database at each call, so the same lambda serves both after the refused post and
    // at the end.
    const auto stampOfDebtor = [&] {
        return f.row(QStringLiteral("select Date_Modification, Heur_Modification, Nom, Prenom from Debiteur"),
                     {Type::Date, Type::Time, Type::Text, Type::Text});
    };
    if (ownEdit) {
        ds.append();
        try {
            // Posting the new row has to stamp the debtor, and the debtor carries a pending edit
            // based on outdated values. The conflict therefore comes out of the post of the row
            // and not out of a post of the debtor.
            ds.post();
            QFAIL("the debtor's pending edit overwrote the other workstation's change");
        } catch (const tulm::db::Error& e) {
            QVERIFY(e.isConflict());
            // The text is compared word for word because it is what the user reads. It says that
            // the changes were not saved and that the record now shows the stored values, and the
            // checks below prove both.
            QCOMPARE(e.message(), QStringLiteral("Un autre poste a modifié cet enregistrement (« Debiteur ») pendant "
                                                 "votre modification : vos changements n'ont pas été enregistrés. "
                                                 "L'enregistrement affiche maintenant les valeurs de la base."));
        }
        // Nothing of the refused post may remain: no new row, the stamp still the one of 20
        // January, and Prenom still null although the user had typed one.
        QCOMPARE(f.count(QStringLiteral("select count(*) from %1").arg(table)), 0);
        QCOMPARE(stampOfDebtor().value(0).toDate(), QDate(2026, 1, 20));
        QVERIFY(stampOfDebtor().value(3).isNull());
        // The conflict ends the pending edit and loads the stored record, so the window shows the
        // other workstation's name. This is what lets the second post below go through.
        QCOMPARE(d.Debiteur.state(), Dataset::Browse);
        QCOMPARE(d.Debiteur.value(QStringLiteral("Nom")).toString(), QStringLiteral("Vu ailleurs"));
        // The row stays as entered; posted again over the debtor as it now stands, it is written.
        QCOMPARE(ds.state(), Dataset::Insert);
        ds.post();
        QCOMPARE(f.count(QStringLiteral("select count(*) from %1").arg(table)), 1);
    } else if (remove) {
        ds.remove();
        QCOMPARE(f.count(QStringLiteral("select count(*) from %1").arg(table)), 0);
    } else {
        ajouter();
        QCOMPARE(f.count(QStringLiteral("select count(*) from %1").arg(table)), 1);
    }
    // All the cases meet here: the stamp is the one of this workstation, and the name is still the
    // one written by the other. A stamp that wrote back the whole outdated row would have put the
    // old name in again.
    const QVariantList stamp = stampOfDebtor();
    QCOMPARE(stamp.value(0).toDate(), QDate(2026, 2, 11));
    QCOMPARE(stamp.value(1).toTime().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("15:30:05"));
    QCOMPARE(stamp.value(2).toString(), QStringLiteral("Vu ailleurs"));
    // The window shows the debtor as stored.
    QCOMPARE(d.Debiteur.state(), Dataset::Browse);
    QCOMPARE(d.Debiteur.value(QStringLiteral("Nom")).toString(), QStringLiteral("Vu ailleurs"));
    QCOMPARE(d.Debiteur.value(QStringLiteral("Date_Modification")).toDate(), QDate(2026, 2, 11));
    QCOMPARE(ds.state(), Dataset::Browse);
    // The dataset holds as many rows as the table, 1 after an addition and 0 after a deletion, so
    // no row is shown that is not stored.
    QCOMPARE(ds.recordCount(), int(f.count(QStringLiteral("select count(*) from %1").arg(table))));
    // The failed post must have closed its transaction too. A level left open would leave later
    // writes uncommitted.
    QCOMPARE(d.C1.transactionDepth(), 0);
}

// Numbers go on from the highest one in use for the debtor. Gaps are not filled, and the number of
// rows is not used.
void TestData1Rules::paymentsAndInstalmentsNumberedWithinTheirDebtor()
{
    Fixture f;
    TData1& d = f.d();
    f.addClientAndDebtor(QStringLiteral("A"));
    for (int i = 0; i < 3; ++i) {
        d.Debiteur_Paiement.append();
        d.Debiteur_Paiement.post();
    }
    // After deleting 2 of 1, 2, 3 the next is 4.
    QVERIFY(d.Debiteur_Paiement.locate(QStringLiteral("Num_Paiement"), 2));
    // Leaves 1 and 3. Counting the rows and adding one would give 3 again, a duplicate; the
    // highest number plus one gives 4.
    d.Debiteur_Paiement.remove();
    d.Debiteur_Paiement.append();
    d.Debiteur_Paiement.post();
    QCOMPARE(d.Debiteur_Paiement.value(QStringLiteral("Num_Paiement")).toInt(), 4);
    // An instalment numbered by its caller keeps its number; one added alone comes next.
    for (int num : {7, 0}) {
        d.Debiteur_Echeance.append();
        // Zero stands for an instalment whose number is left to the post. The first pass sets 7 by
        // hand and the second leaves the field alone, so the result is 7 + 1 = 8.
        if (num)
            d.Debiteur_Echeance[QStringLiteral("Num")] = num;
        d.Debiteur_Echeance[QStringLiteral("date_ech")] = QDate(2026, 4, 1);
        d.Debiteur_Echeance.post();
    }
    QCOMPARE(d.Debiteur_Echeance.value(QStringLiteral("Num")).toInt(), 8);
    // Another debtor starts at 1.
    f.addClientAndDebtor(QStringLiteral("B"));
    d.Debiteur_Paiement.append();
    d.Debiteur_Paiement.post();
    QCOMPARE(d.Debiteur_Paiement.value(QStringLiteral("Num_Paiement")).toInt(), 1);
}

// The agent's rate is the fee rate x the agent's percentage / 100, and the commission is the
// amount x that rate / 100. For the first row: 15 x 10 / 100 = 1.5, then 2000 x 1.5 / 100 = 30.
// The columns are text so that the figures stay exact.
void TestData1Rules::commission_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("taux");
    QTest::addColumn<QString>("somme");
    QTest::newRow("10 of 15") << u"10"_s << u"15"_s << u"2000"_s << u"1.5"_s << u"30"_s;
    // Kept to four decimals, not cents: 1.66625 -> 1.6662 (half to even), 20.5702387 -> 20.5702.
    QTest::newRow("four decimals") << u"12.5"_s << u"13.33"_s << u"1234.56"_s << u"1.6662"_s << u"20.5702"_s;
    // The commission uses the stored rate (166.62), not the unrounded one (166.625).
    QTest::newRow("stored rate used") << u"12.5"_s << u"13.33"_s << u"10000"_s << u"1.6662"_s << u"166.62"_s;
    // 11 x 7 / 100 = 0.77, and 333.33 x 0.77 / 100 = 2.566641, kept as 2.5666. Rounding to cents
    // would give 2.57.
    QTest::newRow("small amount") << u"7"_s << u"11"_s << u"333.33"_s << u"0.77"_s << u"2.5666"_s;
    // With no percentage for the agent, both columns are stored as zero and not left null.
    QTest::newRow("no agent rate") << u"0"_s << u"15"_s << u"2000"_s << u"0"_s << u"0"_s;
}

// The agent's rate and commission of a payment and of an instalment, as stored.
void TestData1Rules::commission()
{
    QFETCH(QString, agent);
    QFETCH(QString, fee);
    QFETCH(QString, montant);
    QFETCH(QString, taux);
    QFETCH(QString, somme);
    Fixture f;
    TData1& d = f.d();
    // Both rates are in place before the loop appends, because the agent's rate is already filled
    // in on append and the commission is built on it.
    f.setup().exec(QStringLiteral("update t_configuration set Taux_utilisateur = :t"),
                   {{QStringLiteral("t"), QVariant::fromValue(*Money::parse(agent))}});
    f.addClientAndDebtor();
    d.Debiteur.edit();
    d.Debiteur[QStringLiteral("Taux_HONORAIRES")] = *Money::parse(fee);
    d.Debiteur.post();
    for (Dataset* ds : {&d.Debiteur_Paiement, &d.Debiteur_Echeance}) {
        ds->append();
        // The two datasets name their amount differently: Montant for a payment, Somme for an
        // instalment. The rule and the expected figures are the same for both.
        const bool paiement = ds == &d.Debiteur_Paiement;
        (*ds)[paiement ? QStringLiteral("Montant") : QStringLiteral("Somme")] = *Money::parse(montant);
        if (!paiement)
            (*ds)[QStringLiteral("date_ech")] = QDate(2026, 4, 1);
        ds->post();
        const QVariantList stored = f.row(
            QStringLiteral("select Taux_utilisateur, Somme_utilisateur from %1").arg(ds->name()), {Type::Money, Type::Money});
        // Compared as text with four decimals, so a failure shows exactly the digits that are
        // stored.
        QCOMPARE(stored.value(0).value<Money>().toString(4), Money::parse(taux)->toString(4));
        QCOMPARE(stored.value(1).value<Money>().toString(4), Money::parse(somme)->toString(4));
    }
}

// Unlike the other datasets, this one writes its row to the table during append. A number is
// therefore taken at once, and leaving the row untouched does not take it back.
void TestData1Rules::cashMovementIsStoredAtOnce()
{
    Fixture f;
    TData1& d = f.d();
    f.setClock(QDateTime(QDate(2026, 4, 2), QTime(11, 45)));
    d.Encaissement_Decaissement.open();
    d.Encaissement_Decaissement.append();
    // Stored before anything is typed: unvalidated, on the cash till.
    const QVariantList stored =
        f.row(QStringLiteral("select Num, Valide, Compte1, utilisateur, Datep from Encaissement_Decaissement"),
              {Type::Integer, Type::Bool, Type::Text, Type::Text, Type::DateTime});
    QCOMPARE(stored, (QVariantList{1, false, QStringLiteral("CAISSE"), QStringLiteral("agent1"),
                                   QDateTime(QDate(2026, 4, 2), QTime(0, 0))}));
    // The append has already posted, so the dataset is out of insert mode. To fill in the amount,
    // the caller has to call edit() first, as below.
    QVERIFY(!d.Encaissement_Decaissement.isEditing());

    d.Encaissement_Decaissement.edit();
    d.Encaissement_Decaissement[QStringLiteral("Montant")] = money("250.75");
    d.Encaissement_Decaissement.post();
    d.Encaissement_Decaissement.append();
    QCOMPARE(d.Encaissement_Decaissement.value(QStringLiteral("Num")).toInt(), 2);
    // The second movement is counted although the test never posts it.
    QCOMPARE(f.count(QStringLiteral("select count(*) from Encaissement_Decaissement")), 2);
}

// Moving in a master dataset re-reads its details, and their details in turn, with no refresh by
// the caller: client, then debtor, then amicable step. The user row drives the list of tasks in
// the same way.
void TestData1Rules::masterDetailCascades()
{
    Fixture f({QStringLiteral("agent1"), QStringLiteral("agent2")});
    TData1& d = f.d();
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        f.addClientAndDebtor(name);
        d.Debiteur_P_amiable.append();
        d.Debiteur_P_amiable[QStringLiteral("Procedure1")] = QString(QStringLiteral("Mise en demeure ") + name);
        d.Debiteur_P_amiable.post();
    }
    // After the loop client B is current. Going back to the first client must bring A's debtor and
    // A's step, and a count of 1 shows that B's rows are not mixed in.
    QVERIFY(d.Client.first());
    QCOMPARE(d.Debiteur.recordCount(), 1);
    QCOMPARE(d.Debiteur.value(QStringLiteral("Nom")).toString(), QStringLiteral("Debiteur de A"));
    QCOMPARE(d.Debiteur_P_amiable.recordCount(), 1);
    QCOMPARE(d.Debiteur_P_amiable.value(QStringLiteral("Procedure1")).toString(), QStringLiteral("Mise en demeure A"));
    QVERIFY(d.Client.next());
    QCOMPARE(d.Debiteur.value(QStringLiteral("Nom")).toString(), QStringLiteral("Debiteur de B"));
    QCOMPARE(d.Debiteur_P_amiable.value(QStringLiteral("Procedure1")).toString(), QStringLiteral("Mise en demeure B"));

    // The tasks follow the user row.
    for (const auto& [user, task, valide] : {std::tuple{"agent1", "Client_Ajoutter", true},
                                             std::tuple{"agent2", "Avocat_Ajoutter", true},
                                             std::tuple{"agent2", "Debiteur_Modifier", false}})
        f.setup().exec(QStringLiteral("insert into utilisateur_tache (utilisateur, tache, valide) values (:u, :t, :v)"),
                       {{QStringLiteral("u"), QString::fromLatin1(user)}, {QStringLiteral("t"), QString::fromLatin1(task)},
                        {QStringLiteral("v"), valide}});
    d.utilisateur.refresh();
    d.utilisateur_tache.open();
    f.becomeUser(QStringLiteral("agent2"));
    // Both tasks of agent2 are listed, including the one whose valide is false. The list follows
    // the user and does not sort out the tasks that are not granted.
    QCOMPARE(d.utilisateur_tache.recordCount(), 2);
    f.becomeUser(QStringLiteral("agent1"));
    QCOMPARE(d.utilisateur_tache.recordCount(), 1);
    QCOMPARE(d.utilisateur_tache.value(QStringLiteral("tache")).toString(), QStringLiteral("Client_Ajoutter"));
}

// The search list shows only the debtors of the current user, with the number of days since each
// was last changed. It is read again when the user changes, and each reading asks for the server's
// date once, whatever the number of rows.
void TestData1Rules::searchListFollowsTheUser()
{
    Fixture f({QStringLiteral("agent1"), QStringLiteral("agent2")});
    TData1& d = f.d();
    f.setClock(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    f.addClientAndDebtor(QStringLiteral("A")); // agent1's, changed 1 March
    f.setClock(QDateTime(QDate(2026, 3, 8), QTime(8, 0)));
    d.Debiteur.append();
    d.Debiteur.post(); // agent1's, changed 8 March
    d.Debiteur.append();
    d.Debiteur.post(); // agent1's, from an older database, never stamped (below)
    f.becomeUser(QStringLiteral("agent2"));
    d.Debiteur.append();
    d.Debiteur.post(); // agent2's
    // The posts above have stamped all four debtors, so the stamp of the third is removed directly
    // in the table to stand for an old record.
    f.setup().exec(QStringLiteral("update Debiteur set Date_Modification = null where Num_Debiteur = 3"));

    // The server's date is read once per reading of the list.
    int reads = 0;
    // Replaces the fixed clock by one that counts its calls. The answer is always 10 March, from
    // which the expected numbers of days follow.
    d.C1.setClockOverride([&reads] {
        ++reads;
        return QDateTime(QDate(2026, 3, 10), QTime(17, 0));
    });
    f.becomeUser(QStringLiteral("agent1"));
    // Closed first, and the counter set to zero after that, so that only the reading done by the
    // open below is counted.
    d.Debiteur_rech.close();
    reads = 0;
    d.Debiteur_rech.open();
    QCOMPARE(d.Debiteur_rech.recordCount(), 3);
    QMap<int, QVariant> days;
    for (bool more = d.Debiteur_rech.first(); more && !d.Debiteur_rech.eof(); more = d.Debiteur_rech.next()) {
        QCOMPARE(d.Debiteur_rech.value(QStringLiteral("utilisateur")).toString(), QStringLiteral("agent1"));
        QCOMPARE(d.Debiteur_rech.value(QStringLiteral("Annexe")).toString(), QStringLiteral("Annexe agent1"));
        days[d.Debiteur_rech.value(QStringLiteral("Num_Debiteur")).toInt()] =
            d.Debiteur_rech.value(QStringLiteral("Jour_Modification"));
    }
    // From 1 March to 10 March is 9 days, and from 8 March it is 2. A debtor without a stamp gives
    // null and not 0, which would look like a change made today.
    QCOMPARE(days.value(1).toInt(), 9);
    QCOMPARE(days.value(2).toInt(), 2);
    QVERIFY(!days.value(3).isValid());
    // Three rows were read with one look at the clock, so the whole list is measured against the
    // same day even if midnight passes meanwhile.
    QCOMPARE(reads, 1);

    f.becomeUser(QStringLiteral("agent2"));
    QCOMPARE(d.Debiteur_rech.recordCount(), 1);
    QCOMPARE(d.Debiteur_rech.value(QStringLiteral("Jour_Modification")).toInt(), 2);
    // Changing the user caused exactly one new reading, without an open or a refresh from this
    // test.
    QCOMPARE(reads, 2);
}

// 0.1 + 0.2 + 1234567.8912 - 0.0003 = 1234568.1909. In binary floating point 0.1 + 0.2 is already
// not 0.3, so the sum made by the database has to be exact to the fourth decimal.
void TestData1Rules::moneySumsAreExact()
{
    Fixture f;
    TData1& d = f.d();
    f.addClientAndDebtor();
    d.Debiteur.edit();
    d.Debiteur[QStringLiteral("Montant_Creance")] = money("0.1");
    d.Debiteur.post();
    for (const char* amount : {"0.2", "1234567.8912", "-0.0003"}) {
        d.Debiteur.append();
        d.Debiteur[QStringLiteral("Montant_Creance")] = money(amount);
        d.Debiteur.post();
    }
    const QVariantList sum = f.row(QStringLiteral("select sum(Montant_Creance) from Debiteur"), {Type::Money});
    QCOMPARE(sum.value(0).value<Money>(), money("1234568.1909"));
}

// Both end days count, so 1 to 3 March is 3 days and a single day is 1. Reversed dates give the
// same number as the right order, and a leave without an end has no number at all.
void TestData1Rules::leaveDays_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QVariant>("days");
    QTest::newRow("1 to 3 March") << QDate(2026, 3, 1) << QDate(2026, 3, 3) << QVariant(3);
    QTest::newRow("one day") << QDate(2026, 3, 1) << QDate(2026, 3, 1) << QVariant(1);
    QTest::newRow("end before start") << QDate(2026, 3, 3) << QDate(2026, 3, 1) << QVariant(3);
    QTest::newRow("over the new year") << QDate(2025, 12, 31) << QDate(2026, 1, 1) << QVariant(2);
    QTest::newRow("no end yet") << QDate(2026, 3, 1) << QDate() << QVariant();
}

void TestData1Rules::leaveDays()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QVariant, days);
    Fixture f;
    TData1& d = f.d();
    d.Personnel.open();
    d.Personnel.append();
    d.Personnel[QStringLiteral("Nom")] = QStringLiteral("Salarié");
    // The employee is posted before a leave is added, so that the leave has a stored master record
    // to belong to.
    d.Personnel.post();
    d.Personnel_Conge.append();
    d.Personnel_Conge[QStringLiteral("Date_Debut")] = from;
    // A missing end goes in as a null variant. A variant holding an invalid QDate is not the same
    // thing as a null field.
    d.Personnel_Conge[QStringLiteral("Date_Fin")] = to.isValid() ? QVariant(to) : QVariant();
    d.Personnel_Conge.post();
    // Reads the leave back from the database, so the number of days is worked out from the stored
    // dates and not from what was typed.
    d.Personnel_Conge.refresh();
    QCOMPARE(d.Personnel_Conge.value(QStringLiteral("Nombre_Jour")), days);
}

// The lengths count characters and not bytes: the French text has 15 characters although the
// accented letter takes two bytes in UTF-8, and the Arabic one has 10. A null text has length 0.
void TestData1Rules::templateLengths()
{
    Fixture f;
    f.setup().exec(QStringLiteral("insert into Message_SMS (Message1, Message_FR, Message_AR) values "
                                  "('Relance', :fr, :ar), ('Vide', null, null)"),
                   {{QStringLiteral("fr"), QStringLiteral("Veuillez régler")},
                    {QStringLiteral("ar"), QString::fromUtf8("يرجى الدفع")}});
    Dataset& s = f.d().Message_SMS;
    s.open();
    QVERIFY(s.locate(QStringLiteral("Message1"), QStringLiteral("Relance")));
    QCOMPARE(s.value(QStringLiteral("Nombre_FR")).toInt(), 15);
    QCOMPARE(s.value(QStringLiteral("Nombre_AR")).toInt(), 10);
    QVERIFY(s.locate(QStringLiteral("Message1"), QStringLiteral("Vide")));
    QCOMPARE(s.value(QStringLiteral("Nombre_FR")).toInt(), 0);
    // Typing a text changes its length at once.
    s.edit();
    // The new text is not posted. The length must follow while the record is still being edited,
    // so that the user sees it during typing.
    s.setValue(QStringLiteral("Message_AR"), QString::fromUtf8("شكرا"));
    QCOMPARE(s.value(QStringLiteral("Nombre_AR")).toInt(), 4);
    s.cancel();
    // Read again with its columns in another order, each length still follows its own text.
    s.close();
    // The query is replaced while the dataset is closed and takes effect at the next open. Lengths
    // tied to column positions would be swapped or wrong here; tied to names, they stay 15 and 10.
    s.setSql(QStringLiteral("select Message_AR, Message1, Message_FR from Message_SMS"));
    s.open();
    QVERIFY(s.locate(QStringLiteral("Message1"), QStringLiteral("Relance")));
    QCOMPARE(s.value(QStringLiteral("Nombre_FR")).toInt(), 15);
    QCOMPARE(s.value(QStringLiteral("Nombre_AR")).toInt(), 10);
}

// Cents appear only when there are some, on two digits, as in 05. Zero, negative and missing
// amounts give no number words, which leaves the currency word with its leading space.
void TestData1Rules::transferOrderWords_data()
{
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QString>("words");
    QTest::newRow("with cents") << m("1999.05") << "Mille neuf cent quatre-vingt-dix-neuf Dinars, et 05 cts.";
    QTest::newRow("round amount") << m("2000000") << "Deux million Dinars";
    QTest::newRow("zero") << m("0") << " Dinars";
    QTest::newRow("negative") << m("-150") << " Dinars";
    QTest::newRow("no amount") << QVariant() << " Dinars";
}

void TestData1Rules::transferOrderWords()
{
    QFETCH(QVariant, amount);
    QFETCH(QString, words);
    Fixture f;
    Dataset& o = f.d().Order_Virement;
    // The period is set before the list is opened and covers the whole year, so the order dated 1
    // May belongs to it.
    f.d().setOrder_VirementPeriode(QDate(2026, 1, 1), QDate(2026, 12, 31));
    o.open();
    o.append();
    o[QStringLiteral("Num")] = 1;
    o[QStringLiteral("Datep")] = QDate(2026, 5, 1);
    o[QStringLiteral("MONTANT")] = amount;
    o.post();
    // Read from the table, which shows that the words were stored by the post and not merely
    // calculated for display.
    QCOMPARE(f.scalar(QStringLiteral("select M_Letre from Order_Virement")).toString(), words);

    // Written again at every post.
    o.edit();
    o[QStringLiteral("MONTANT")] = money("1");
    o.post();
    QCOMPARE(f.scalar(QStringLiteral("select M_Letre from Order_Virement")).toString(), QStringLiteral("Un Dinars"));
    // Neither post may have brought up a message, not even for the zero, negative and missing
    // amounts.
    QVERIFY(m_messages.said().isEmpty());
}

// The expected texts hold order numbers, given by the position in the date list of the test.
// Orders 4 and 5, on 1 February and 31 December, lie one day outside January on either side.
void TestData1Rules::transferOrderPeriod_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("orders");
    QTest::newRow("January, both ends included") << QDate(2026, 1, 1) << QDate(2026, 1, 31) << "1 2 3";
    QTest::newRow("one day") << QDate(2026, 1, 31) << QDate(2026, 1, 31) << "3";
    // A period that ends before it starts gives an empty list, without an error and without
    // swapping the two dates.
    QTest::newRow("start after end") << QDate(2026, 2, 1) << QDate(2026, 1, 1) << "";
}

void TestData1Rules::transferOrderPeriod()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, orders);
    Fixture f;
    const QList<QDate> dates{QDate(2026, 1, 1), QDate(2026, 1, 15), QDate(2026, 1, 31), QDate(2026, 2, 1),
                             QDate(2025, 12, 31)};
    for (int i = 0; i < dates.size(); ++i)
        f.setup().exec(QStringLiteral("insert into Order_Virement (Num, Datep) values (:n, :d)"),
                       {{QStringLiteral("n"), i + 1}, {QStringLiteral("d"), dates[i]}});
    Dataset& o = f.d().Order_Virement;
    f.d().setOrder_VirementPeriode(from, to);
    o.open();
    QStringList nums;
    for (int row = 0; row < o.recordCount(); ++row) {
        o.moveTo(row);
        nums << o.value(QStringLiteral("Num")).toString();
    }
    // Sorted as text so that the comparison does not depend on the order of the list. Five orders
    // with one digit each sort the same way as numbers would.
    nums.sort();
    QCOMPARE(nums.join(u' '), orders);
}

void TestData1Rules::closingClearsTheFilter_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::newRow("Client") << "Client";
    QTest::newRow("Debiteur") << "Debiteur";
    QTest::newRow("Client_List_Noir") << "Client_List_Noir";
}

// A filter lives only as long as the dataset is open, so a window opened later does not inherit a
// filter set by an earlier one.
void TestData1Rules::closingClearsTheFilter()
{
    QFETCH(QString, dataset);
    Fixture f;
    TData1& d = f.d();
    f.addClientAndDebtor();
    d.Client_List_Noir.open();
    d.Client_List_Noir.append();
    // Gives the blacklist its one row. Client and Debiteur have theirs from the fixture, so each
    // tested dataset has exactly one record to find again.
    d.Client_List_Noir.post();
    Dataset& ds = byName(d, dataset);
    ds.setFilter([](const tulm::db::RowView&) { return false; });
    // Shows that the filter was really at work; without this, the count of 1 at the end would
    // prove nothing.
    QCOMPARE(ds.recordCount(), 0);
    ds.close();
    QVERIFY(!ds.isFiltered());
    ds.open();
    QCOMPARE(ds.recordCount(), 1);
}

// In each row the other workstation takes exactly the number that comes next here. With client 1
// stored, both want number 2; the other one gets it, and this post must end with 3.
void TestData1Rules::concurrentNumbering_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("otherInsert"); // what the other workstation writes first
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("client number") << "Client" << "insert into Client (Num_Client) values (2)" << "Num_Client"
                                   << QVariant(3);
    QTest::newRow("step number within the debtor")
        << "Debiteur_P_amiable" << "insert into Debiteur_P_amiable (Num_Client, Num_Debiteur, Num) values (1, 1, 1)"
        << "Num" << QVariant(2);
    QTest::newRow("payment number within the debtor")
        << "Debiteur_Paiement" << "insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement) values (1, 1, 1)"
        << "Num_Paiement" << QVariant(2);
    // The other invoice is for debtor 2 while this workstation bills debtor 1. Invoice numbers run
    // over all debtors, so the two still collide.
    QTest::newRow("invoice number")
        << "Debiteur_Facture_Client"
        << "insert into Debiteur_Facture_Client (Num_Client, Num_Debiteur, Num_Facture) values (1, 2, 'F202605-000001')"
        << "Num_Facture" << QVariant(QStringLiteral("F202605-000002"));
}

// Another workstation writes the number this one is about to take, and
// commits only once this one's insert waits on it: the post must end with the
// next number, never a duplicate.
void TestData1Rules::concurrentNumbering()
{
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Postgres)
        QSKIP("SQLite lets one writer at a time in: there is no race to lose");
    QFETCH(QString, dataset);
    QFETCH(QString, otherInsert);
    QFETCH(QString, column);
    QFETCH(QVariant, expected);
    Fixture f;
    TData1& d = f.d();
    // The invoice row depends on this month: its numbers begin with F202605, as does the one
    // inserted by the other workstation.
    f.setClock(QDateTime(QDate(2026, 5, 20), QTime(10, 0)));
    f.addClientAndDebtor(QStringLiteral("A"));
    // Needed by the invoice row, whose competing insert refers to debtor 2. It is written past the
    // dataset, so debtor 1 stays current here.
    f.setup().exec(QStringLiteral("insert into Debiteur (Num_Client, Num_Debiteur) values (1, 2)"));

    Dataset& ds = byName(d, dataset);
    ds.open();
    // The insert of the other workstation and the post in the lambda are made to overlap by this
    // object, which needs the database parameters to reach the same database.
    const OtherWorkstation other(f.database().params(), otherInsert, {}, [&] {
        ds.append();
        ds.post();
    });
    QVERIFY2(other.failure.isEmpty(), qPrintable(other.failure));
    // Proves that this post really had to wait for the other one. Without it, the test could pass
    // with the two inserts simply following one another.
    QVERIFY(other.sawWait);
    QVERIFY(sameValue(ds.value(column), expected));
    const QString table = ds.table()->name;
    // Equal counts mean that no number occurs twice. Since count(distinct) leaves nulls out, a row
    // left without a number would fail here as well.
    QCOMPARE(f.count(QStringLiteral("select count(*) from %1").arg(table)),
             f.count(QStringLiteral("select count(distinct %1) from %2").arg(column, table)));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestData1Rules)
#include "tst_data1_rules.moc"
