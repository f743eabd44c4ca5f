// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The debtor list (totals, days filter, modes, row colours, opening a file),
// the admin messages, the reminders agenda and the late-payment alert.
#include "../core/tst_data1_fixture.h"

#include "casework/ListesStore.h"
#include "casework/U_Alert_Retard_Paiement.h"
#include "casework/U_Debiteur.h"
#include "casework/U_Debiteur_Message_Admin.h"
#include "casework/U_Liste_Debiteur.h"
#include "casework/U_Rappel.h"
#include "core/U_PRINCIPAL.h"
#include "support/FormHarness.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/GridModel.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::DataGrid;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;
namespace Store = tulm::casework::ListesStore;

namespace {

// All dates in the tests are offsets from this fixed day, and the fixture's clock is set to 10:00
// on it. Changing it also means changing the literal "15/03/2026" texts expected in
// agendaBranchesAndBounds.
const QDate Today(2026, 3, 15);

// The parse result is dereferenced directly, so the text has to be a valid amount such as
// "250.25".
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Two clients, three agents and admin; files and their pieces are written by
// SQL so that each test states exactly what the database holds.
struct Bureau {
    // Declaration order matters here: members are destroyed from last to first, so each scoped
    // guard goes before the scripted object it refers to, and the directory outlives everything
    // that may use it.
    QTemporaryDir config;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    tulm::test::FormHarness h;
    // What each debtor file opened showed: code, client, tab.
    struct Ouvert {
        QString code;
        qlonglong client;
        int onglet;
        bool pageFiche;
    };
    QList<Ouvert> ouverts;

    // The session's user leads the list and removeDuplicates keeps first occurrences. "admin"
    // therefore gives admin, agent1, agent2, while the default gives agent1, agent2, admin; both
    // agents and admin exist in either case.
    explicit Bureau(const QString& user = u"agent1"_s)
    {
        data1test::isolateWorkstation(config);
        QStringList users{user, u"agent1"_s, u"agent2"_s, u"admin"_s};
        users.removeDuplicates();
        fx = std::make_unique<Fixture>(users);
        fx->setClock(QDateTime(Today, QTime(10, 0)));
        fx->setAllRights(true);
        for (int c : {1, 2})
            sql(u"insert into Client (Num_Client, Societe) values (:c, :s)"_s,
                {{u"c"_s, c}, {u"s"_s, QString(u"CLIENT "_s + QString::number(c))}});
        // The script stands in for the user when the debtor file opens. It copies the code,
        // client, tab and page while the dialog is still up, because callers may close or move
        // those datasets afterwards, then returns Rejected so that the click under test can
        // finish.
        runner.on(u"F_Debiteur"_s, [this](QDialog& dialog) {
            auto& f = static_cast<TF_Debiteur&>(dialog);
            ouverts << Ouvert{d().Debiteur.value(u"Num_Code_Debiteur"_s).toString(),
                              d().Client.value(u"Num_Client"_s).toLongLong(), f.recordTabs()->currentIndex(),
                              f.isRecordPageShown()};
            return int(QDialog::Rejected);
        });
    }
    // The fixture is released first, while the harness and the scripted runner and messages are
    // still alive. The default member order would destroy those before it.
    ~Bureau() { fx.reset(); }
    TData1& d() { return fx->d(); }
    // Goes through the fixture's setup connection and not through the data module, so the rows
    // exist without moving or opening any dataset that a test later inspects.
    void sql(const QString& statement, const QVariantMap& params = {}) { fx->setup().exec(statement, params); }

    // A file numbered n of client c, code "D<n>".
    void dossier(int c, int n, const QString& user, const QVariant& total = {}, bool cloture = false,
                 const QDate& modifie = Today)
    {
        // An omitted total is stored as null, which differs from a total of 0. Cloture is always
        // written as true or false here; a test needing a null flag has to update the row
        // afterwards, as lateAlert does. The code depends on n alone, so n should stay distinct
        // across clients.
        sql(u"insert into Debiteur (Num_Client, Num_Debiteur, Num_Code_Debiteur, Nom, utilisateur, Creances_Total, "
            "Cloture, Date_Modification) values (:c, :n, :code, :nom, :u, :t, :cl, :dm)"_s,
            {{u"c"_s, c}, {u"n"_s, n}, {u"code"_s, QString(u"D"_s + QString::number(n))},
             {u"nom"_s, QString(u"NOM"_s + QString::number(n))}, {u"u"_s, user}, {u"t"_s, total},
             {u"cl"_s, cloture}, {u"dm"_s, modifie}});
    }
    // With regler false the row exists but the payment is not settled: the list's totals ignore
    // it, yet its date still counts as the last payment date in the late-payment alert.
    void paiement(int c, int n, int num, const char* montant, bool regler, const QDate& date = Today)
    {
        sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Montant, regler, "
            "Date_paiement) values (:c, :n, :num, :m, :r, :d)"_s,
            {{u"c"_s, c}, {u"n"_s, n}, {u"num"_s, num}, {u"m"_s, QVariant::fromValue(m(montant))},
             {u"r"_s, regler}, {u"d"_s, date}});
    }
    // The caller owns the form and the harness only receives a raw pointer, so the result must be
    // kept for as long as the harness clicks. Rows are to be inserted before this call if the form
    // should show them at once.
    template <typename T>
    std::unique_ptr<T> montrer()
    {
        auto form = std::make_unique<T>();
        h.setForm(form.get());
        h.show();
        return form;
    }
    // The values of one column over the rows a grid shows.
    static QStringList colonne(DataGrid* g, const QString& field)
    {
        // Rows are mapped through datasetRow, so the result follows the grid's own order and
        // filtering, and the texts are formatted as the grid's model displays them, not as raw
        // values.
        QStringList out;
        Dataset* ds = g->dataset();
        const int f = ds->fieldIndex(field);
        for (int r = 0; r < g->rowCount(); ++r)
            out << tulm::db::DatasetModel::displayText(ds->value(g->datasetRow(r), f));
        return out;
    }
};

// Wraps the amount so that it can be bound as the optional total of dossier, where a default
// QVariant means null.
QVariant money(const char* text)
{
    return QVariant::fromValue(m(text));
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds a test from the slot of the same
// name ending in _data. The first three tests call plain functions without a database; the others
// each build their own Bureau, so no rows are shared between them.
class TestListes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void daysFilterRule_data();
    void daysFilterRule();
    void rateFormat_data();
    void rateFormat();
    void agendaPeriod();

    void totals_data();
    void totals();
    void debtorList();
    void debtorListOpensFile();
    void adminMessages();
    void agendaBranchesAndBounds();
    void agendaAdminAndOrder();
    void agendaOpensRightTab();
    void agendaOpensCalendar();
    void lateAlert();
};

void TestListes::daysFilterRule_data()
{
    // The enum travels as an int so that it needs no metatype registration. The third column is 0
    // for every row without a usable number, which is why the kind has to be checked as well.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("days");
    QTest::newRow("empty clears") << QString() << int(Store::FiltreJours::Aucun) << 0;
    QTest::newRow("blanks clear") << u"  "_s << int(Store::FiltreJours::Aucun) << 0;
    // Zero is a real filter, files modified today, and must stay distinct from the empty text,
    // which also carries 0 days but removes the filter.
    QTest::newRow("zero") << u"0"_s << int(Store::FiltreJours::Jours) << 0;
    QTest::newRow("whole number") << u" 12 "_s << int(Store::FiltreJours::Jours) << 12;
    QTest::newRow("letters") << u"abc"_s << int(Store::FiltreJours::Rien) << 0;
    QTest::newRow("negative") << u"-3"_s << int(Store::FiltreJours::Rien) << 0;
    QTest::newRow("decimal") << u"3.5"_s << int(Store::FiltreJours::Rien) << 0;
    // The percent sign must not work as a pattern: "1%" is refused outright instead of matching 1,
    // 12 and so on.
    QTest::newRow("wildcard") << u"1%"_s << int(Store::FiltreJours::Rien) << 0;
    // U+0663 is a digit for Unicode, so a test such as QChar::isDigit would accept it. Only the
    // ASCII digits count here.
    QTest::newRow("arabic digit") << u"\u0663"_s << int(Store::FiltreJours::Rien) << 0;
}

void TestListes::daysFilterRule()
{
    QFETCH(QString, text);
    QFETCH(int, genre);
    QFETCH(int, days);
    const Store::FiltreJours f = Store::filtreJours(text);
    QCOMPARE(int(f.genre), genre);
    QCOMPARE(f.jours, days);
}

void TestListes::rateFormat_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << u"100"_s << u"100.00%"_s;
    QTest::newRow("decimals") << u"45.5"_s << u"45.50%"_s;
    // A rate below one has no leading zero, while two decimals are always present: 0.5 gives
    // ".50%" and 0 gives ".00%".
    QTest::newRow("below one") << u"0.5"_s << u".50%"_s;
    QTest::newRow("zero") << u"0"_s << u".00%"_s;
    QTest::newRow("rounded") << u"33.3333"_s << u"33.33%"_s;
}

void TestListes::rateFormat()
{
    QFETCH(QString, rate);
    QFETCH(QString, shown);
    QCOMPARE(Store::formatTaux(*Money::parse(rate)), shown);
}

void TestListes::agendaPeriod()
{
    // Both days included: the end bound is the next midnight.
    Store::Periode p = Store::periodeRappel(Today, Today);
    QCOMPARE(p.debut, QDateTime(Today, QTime(0, 0)));
    QCOMPARE(p.fin, QDateTime(Today.addDays(1), QTime(0, 0)));
    // A window reaching back before 2000 starts after 01/01/2000.
    p = Store::periodeRappel(QDate(1999, 6, 1), Today);
    // With the start moved to midnight on 2 January, a reminder dated 01/01/2000 falls outside the
    // window whatever its hour, which is how that date can stand for no reminder.
    QCOMPARE(p.debut, QDateTime(QDate(2000, 1, 2), QTime(0, 0)));
}

void TestListes::totals_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QStringList>("expected"); // creances, encaisse, reste, taux
    // Without a positive claim the four fields stay empty instead of showing zeros. An unpaid
    // claim is different: it shows 0.00 collected and a rate of .00%.
    QTest::newRow("no positive claim") << u"none"_s << QStringList{{}, {}, {}, {}};
    QTest::newRow("claim without payment") << u"unpaid"_s << QStringList{u"1000.00"_s, u"0.00"_s, u"1000.00"_s, u".00%"_s};
    QTest::newRow("mixed") << u"mixed"_s << QStringList{u"3000.00"_s, u"1000.00"_s, u"2000.00"_s, u"33.33%"_s};
    // 12.34501 %: rounded once to the cent, as the monthly window shows it.
    QTest::newRow("rounded once") << u"half"_s
                                  << QStringList{u"100000.00"_s, u"12345.01"_s, u"87654.99"_s, u"12.35%"_s};
}

void TestListes::totals()
{
    QFETCH(QString, cas);
    QFETCH(QStringList, expected);
    Bureau b;
    // Never counted: another agent's file, and files without a positive claim.
    b.dossier(1, 90, u"agent2"_s, money("5000"));
    b.paiement(1, 90, 1, "5000", true);
    b.dossier(1, 91, u"agent1"_s, money("0"));
    b.dossier(1, 92, u"agent1"_s);
    // This settled 70 belongs to a file with no total, so it must not reach the collected sum: the
    // mixed case expects 1000.00, not 1070.00.
    b.paiement(1, 92, 1, "70", true);
    if (cas == u"unpaid"_s) {
        b.dossier(1, 1, u"agent1"_s, money("1000"));
        b.paiement(1, 1, 1, "300", false); // not settled
    } else if (cas == u"mixed"_s) {
        // Worked through, claims are 1000 + 2000 = 3000 and settled payments 250.25 + 249.75 + 500
        // = 1000. That leaves 2000 and a rate of 1000 / 3000, shown as 33.33%; the unsettled 100
        // is in none of them.
        b.dossier(1, 1, u"agent1"_s, money("1000"));
        b.paiement(1, 1, 1, "250.25", true);
        b.paiement(1, 1, 2, "249.75", true);
        b.paiement(1, 1, 3, "100", false);
        b.dossier(2, 2, u"agent1"_s, money("2000"), true); // closed files count too
        b.paiement(2, 2, 1, "500", true);
    } else if (cas == u"half"_s) {
        b.dossier(1, 1, u"agent1"_s, money("100000"));
        // 12345.01 / 100000 is 12.34501 %, just above the midpoint, so one rounding gives 12.35.
        // Cutting it to 12.3450 first would leave an exact tie, which rounding half to even would
        // turn into 12.34.
        b.paiement(1, 1, 1, "12345.01", true);
    }
    auto form = b.montrer<TF_Liste_Debiteur>();
    QCOMPARE(form->Total_Creances->text(), expected[0]);
    QCOMPARE(form->Total_Encaisse->text(), expected[1]);
    QCOMPARE(form->Total_Reste->text(), expected[2]);
    QCOMPARE(form->Taux_Dudaredudido->text(), expected[3]);
    QVERIFY(!form->Total_Creances->isEnabled());
    // The totals stay the user's own while every file is listed.
    b.h.click(u"Affiche_tous"_s);
    // File 90 of agent2 is now in the grid with its 5000 claim. If the totals followed the rows
    // shown, the mixed case would read 8000.00 here.
    QCOMPARE(form->Total_Creances->text(), expected[0]);
    b.h.screenshot(u"liste_debiteur_"_s + cas);
}

void TestListes::debtorList()
{
    Bureau b;
    b.dossier(1, 1, u"agent1"_s, {}, false, Today.addDays(-3));
    b.dossier(1, 2, u"agent1"_s, {}, true, Today.addDays(-12));
    b.dossier(2, 3, u"agent2"_s, {}, false, Today.addDays(-3));
    b.dossier(2, 4, u"admin"_s, {}, false, Today);
    auto form = b.montrer<TF_Liste_Debiteur>();
    DataGrid* g = form->grille();
    QCOMPARE(Bureau::colonne(g, u"Num_Code_Debiteur"_s), (QStringList{u"D1"_s, u"D2"_s}));
    QCOMPARE(g->footerText(u"Num_Code_Debiteur"_s), u"2"_s);
    QCOMPARE(Bureau::colonne(g, u"Annexe"_s), (QStringList{u"Annexe agent1"_s, u"Annexe agent1"_s}));
    // The day count is the distance from the modification date to the fixture's clock, so rows
    // dated three and twelve days back read 3 and 12.
    QCOMPARE(Bureau::colonne(g, u"Jour_Modification"_s), (QStringList{u"3"_s, u"12"_s}));

    b.h.click(u"Affiche_tous"_s);
    QVERIFY(form->tousLesDossiers());
    QCOMPARE(g->rowCount(), 4);

    // Row colours: closed (even the agent's own) light red, the agent's own
    // light yellow and bold, the others white.
    const auto style = [g](const QString& code) {
        // Rows are looked up by code because their order in the all-files mode is not part of what
        // is checked. An unknown code yields an invalid index, whose data is empty, so the colour
        // comparison fails without a crash.
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->dataset()->value(g->datasetRow(r), g->dataset()->fieldIndex(u"Num_Code_Debiteur"_s)).toString()
                == code)
                return g->model()->index(r, 0);
        return QModelIndex();
    };
    // D2 is both closed and the agent's own, so it shows which rule wins: the closed colour takes
    // precedence over the light yellow.
    QCOMPARE(style(u"D2"_s).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 223, 223));
    QCOMPARE(style(u"D1"_s).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 191));
    QVERIFY(style(u"D1"_s).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(style(u"D3"_s).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));

    // The days filter: a whole number matches exactly, other text matches
    // nothing, an empty text clears it.
    const QList<std::pair<QString, QStringList>> cases{
        {u"3"_s, {u"D1"_s, u"D3"_s}}, {u"12"_s, {u"D2"_s}}, {u"1"_s, {}}, {u"x"_s, {}},
        {QString(), {u"D1"_s, u"D2"_s, u"D3"_s, u"D4"_s}}};
    // The cases run on the same form, each replacing the previous filter. "1" finds nothing
    // although D2 has 12 days, which rules out prefix matching, and the last case proves that all
    // four files come back.
    for (const auto& [text, codes] : cases) {
        form->R->setText(text);
        b.h.click(u"Recherche_Jour"_s);
        QStringList shown = Bureau::colonne(g, u"Num_Code_Debiteur"_s);
        shown.sort();
        QCOMPARE(shown, codes);
    }
    b.h.screenshot(u"liste_debiteur"_s);

    // On close the data module's dataset is the user's files again.
    form->reject();
    // The form is destroyed before the shared dataset is examined, so what follows shows the state
    // left to the rest of the program. The grid pointer taken above is dangling from here on.
    form.reset();
    Dataset& rech = b.d().Debiteur_rech;
    QVERIFY(!rech.isActive());
    // The link to the utilisateur dataset is what limits the rows to the current user. Reopening
    // must give two records, D1 and the closed D2, and not the four of the all-files mode.
    QCOMPARE(rech.master(), &b.d().utilisateur);
    rech.open();
    QCOMPARE(rech.recordCount(), 2);
}

void TestListes::debtorListOpensFile()
{
    Bureau b;
    b.dossier(1, 1, u"agent1"_s);
    b.dossier(2, 3, u"agent2"_s);
    b.dossier(2, 4, u"agent2"_s);
    auto form = b.montrer<TF_Liste_Debiteur>();
    b.h.click(u"Affiche_tous"_s);
    Dataset& rows = *form->grille()->dataset();
    // D4 is chosen because D3 belongs to the same client and precedes it: opening the client's
    // first file, or the first row of the list, would record another code.
    QVERIFY(rows.locate(u"Num_Code_Debiteur"_s, u"D4"_s));
    b.h.click(u"Chercher"_s);
    QCOMPARE(b.ouverts.size(), 1);
    QCOMPARE(b.ouverts[0].code, u"D4"_s);
    QCOMPARE(b.ouverts[0].client, 2LL);
    // The search flag is lowered again once the file is closed, so a later opening does not
    // inherit this request.
    QVERIFY(!b.d().Rech_Debiteur);
    // Back in the all-files mode, on that file.
    QVERIFY(form->tousLesDossiers());
    QCOMPARE(rows.recordCount(), 3);
    QCOMPARE(rows.value(u"Num_Code_Debiteur"_s).toString(), u"D4"_s);
    QVERIFY(!b.d().Client.isActive());

    // A file whose client is gone opens nothing, not another client's file.
    b.sql(u"delete from Client where Num_Client = 2"_s);
    QVERIFY(rows.locate(u"Num_Code_Debiteur"_s, u"D3"_s));
    b.h.click(u"Chercher"_s);
    // The count is still 1 from the first opening, so the second click opened no dialog, and the
    // cursor remains on D3.
    QCOMPARE(b.ouverts.size(), 1);
    QCOMPARE(rows.value(u"Num_Code_Debiteur"_s).toString(), u"D3"_s);
}

void TestListes::adminMessages()
{
    const auto remplir = [](Bureau& b) {
        b.dossier(1, 1, u"agent1"_s);
        b.dossier(2, 2, u"agent2"_s);
        // The notes are inserted out of date order, B, C, then A, so the expected A, B, C can only
        // come from sorting on date_Envoi. The Arabic text checks that non-Latin characters
        // survive storage and display.
        const QList<std::tuple<int, int, QDateTime, QString>> notes{
            {2, 2, QDateTime(Today, QTime(9, 0)), u"B"_s},
            {1, 1, QDateTime(Today, QTime(11, 0)), u"C"_s},
            {1, 1, QDateTime(Today.addDays(-1), QTime(8, 0)), u"A \u0645\u0631\u062d\u0628\u0627"_s}};
        for (const auto& [c, n, when, text] : notes)
            b.sql(u"insert into Debiteur_Message_Admin (Num_Client, Num_Debiteur, date_Envoi, Message1, Lue) "
                  "values (:c, :n, :d, :m, :l)"_s,
                  {{u"c"_s, c}, {u"n"_s, n}, {u"d"_s, when}, {u"m"_s, text}, {u"l"_s, false}});
    };
    {
        Bureau b;
        remplir(b);
        auto form = b.montrer<TF_Debiteur_Message_Admin>();
        QCOMPARE(Bureau::colonne(form->grille(), u"Message1"_s), (QStringList{u"A \u0645\u0631\u062d\u0628\u0627"_s, u"C"_s}));
        b.h.click(u"Chercher"_s);
        QCOMPARE(b.ouverts.size(), 1);
        QCOMPARE(b.ouverts[0].code, u"D1"_s);
        b.h.screenshot(u"message_admin"_s);
    }
    {
        Bureau b(u"admin"_s);
        remplir(b);
        auto form = b.montrer<TF_Debiteur_Message_Admin>();
        // The admin sees both agents' messages in one sequence by date: A yesterday at 08:00, B
        // today at 09:00, C today at 11:00. An agent's session drops B, which concerns agent2's
        // file.
        QCOMPARE(Bureau::colonne(form->grille(), u"Message1"_s),
                 (QStringList{u"A \u0645\u0631\u062d\u0628\u0627"_s, u"B"_s, u"C"_s}));
        QCOMPARE(Bureau::colonne(form->grille(), u"utilisateur"_s),
                 (QStringList{u"agent1"_s, u"agent2"_s, u"agent1"_s}));
    }
}

namespace {

// One reminder of each kind on `date` for `user`, named after `tag`.
void rappels(Bureau& b, int n, const QString& user, const QDateTime& when, const QString& tag, bool regler = false)
{
    // Four of the five tables receive only the day; the appointment keeps the full date and time.
    // An hour passed by a test therefore affects the RDV row alone.
    const QDate day = when.date();
    const QVariantMap common{{u"n"_s, n}, {u"d"_s, day}, {u"u"_s, user}, {u"p"_s, tag}};
    // The number is one above the highest in the whole table, starting at 1, so the helper can be
    // called repeatedly without duplicate keys. The client is fixed at 1, so file n has to belong
    // to client 1 for its code to be found.
    b.sql(u"insert into Debiteur_P_amiable (Num_Client, Num_Debiteur, Num, Procedure1, Date_Rappel, Etat, "
          "utilisateur) values (1, :n, (select coalesce(max(Num), 0) + 1 from Debiteur_P_amiable), :p, :d, "
          "'En Cours', :u)"_s,
          common);
    // The state differs from the 'En Cours' used by the other procedures, yet the row is still
    // expected in the agenda: this state does not hide a reminder.
    b.sql(u"insert into Debiteur_P_judiciaires (Num_Client, Num_Debiteur, Num, Procedure1, Date_Rappel, Etat, "
          "utilisateur) values (1, :n, (select coalesce(max(Num), 0) + 1 from Debiteur_P_judiciaires), :p, :d, "
          "'Traité', :u)"_s,
          common);
    b.sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech, regler, utilisateur) values "
          "(1, :n, (select coalesce(max(Num), 0) + 1 from Debiteur_Echeance), :d, :r, :u)"_s,
          {{u"n"_s, n}, {u"d"_s, day}, {u"u"_s, user}, {u"r"_s, regler}});
    // Here Num stays at 1 and Num_judiciaires is the running number, unlike in the other tables.
    b.sql(u"insert into Debiteur_Avocat_judicaires (Num_Client, Num_Debiteur, Num, Num_judiciaires, Procedure1, "
          "Date_Rappel, Etat, utilisateur) values (1, :n, 1, (select coalesce(max(Num_judiciaires), 0) + 1 from "
          "Debiteur_Avocat_judicaires), :p, :d, 'En Cours', :u)"_s,
          common);
    b.sql(u"insert into utilisateur_Rondi_veau (utilisateur, Start, Finish, Caption) values (:u, :s, :s, :p)"_s,
          {{u"u"_s, user}, {u"s"_s, when}, {u"p"_s, tag}});
}

QStringList agenda(TF_Rappel& form, const QString& field = u"Procedure0"_s)
{
    return Bureau::colonne(form.grille(), field);
}

const QStringList CinqGenres{u"Procedure Amiable"_s, u"Procedure judiciaires"_s, u"Echeance"_s,
                             u"Avocat judiciaires"_s, u"RDV"_s};

} // namespace

void TestListes::agendaBranchesAndBounds()
{
    Bureau b;
    b.dossier(1, 1, u"agent1"_s);
    rappels(b, 1, u"agent1"_s, QDateTime(Today, QTime(9, 0)), u"today"_s);
    // Midnight of the next day is exactly the end bound of today's window, so this set checks that
    // the bound itself is excluded.
    rappels(b, 1, u"agent1"_s, QDateTime(Today.addDays(1), QTime(0, 0)), u"tomorrow"_s);
    rappels(b, 1, u"agent1"_s, QDateTime(Today.addDays(-1), QTime(23, 30)), u"yesterday"_s);
    rappels(b, 1, u"agent2"_s, QDateTime(Today, QTime(9, 0)), u"other"_s);
    rappels(b, 1, u"agent1"_s, QDateTime(QDate(2000, 1, 1), QTime(10, 0)), u"none"_s);
    rappels(b, 1, u"agent1"_s, QDateTime(QDate(1999, 5, 1), QTime(10, 0)), u"older"_s);
    // A settled instalment is never listed.
    b.sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech, regler, utilisateur) values "
          "(1, 1, 99, :d, :r, 'agent1')"_s,
          {{u"d"_s, Today}, {u"r"_s, true}});

    auto form = b.montrer<TF_Rappel>();
    QCOMPARE(form->D1->date(), Today);
    QCOMPARE(form->D2->date(), Today);
    // Today's entries only, each kind once, the appointment at 09:00 included.
    QStringList kinds = agenda(*form);
    // Both lists are sorted because only the presence of each kind is checked, not its position.
    // Duplicates would still fail, since the lists must have equal length.
    kinds.sort();
    QStringList expected = CinqGenres;
    expected.sort();
    QCOMPARE(kinds, expected);
    QCOMPARE(form->grille()->footerText(u"Procedure0"_s), u"5"_s);
    const int rdv = agenda(*form).indexOf(u"RDV"_s);
    QCOMPARE(agenda(*form, u"Procedure1"_s)[rdv], u"today"_s);
    // An appointment is tied to a user and not to a debtor file, so its code is empty and its
    // state is a dash, while the row still carries the user's Annexe.
    QCOMPARE(agenda(*form, u"Num_Code_Debiteur"_s)[rdv], QString());
    QCOMPARE(agenda(*form, u"Etat"_s)[rdv], u"-"_s);
    QCOMPARE(agenda(*form, u"Annexe"_s)[rdv], u"Annexe agent1"_s);
    QCOMPARE(agenda(*form, u"Num_Code_Debiteur"_s)[agenda(*form).indexOf(u"Echeance"_s)], u"D1"_s);
    QCOMPARE(agenda(*form, u"Etat"_s)[agenda(*form).indexOf(u"Echeance"_s)], u"Non Regler"_s);
    // A reminder date reads as a date; the appointment keeps its hour, on
    // screen as in the grid's model.
    const int echeance = agenda(*form).indexOf(u"Echeance"_s);
    QCOMPARE(agenda(*form, u"Date_Rappel"_s)[echeance], u"15/03/2026"_s);
    QCOMPARE(agenda(*form, u"Date_Rappel"_s)[rdv], u"15/03/2026 09:00:00"_s);
    // Every cell of the view's own model is read, because a delegate or display role could format
    // dates differently from the colonne helper.
    const QAbstractItemModel* vue = form->grille()->view()->model();
    QStringList ecran;
    for (int r = 0; r < vue->rowCount(); ++r)
        for (int c = 0; c < vue->columnCount(); ++c)
            ecran << vue->index(r, c).data(Qt::DisplayRole).toString();
    QVERIFY(ecran.contains(u"15/03/2026"_s));
    QVERIFY(ecran.contains(u"15/03/2026 09:00:00"_s));
    QVERIFY(!ecran.contains(u"15/03/2026 00:00:00"_s));
    b.h.screenshot(u"rappel"_s);

    // Windows over the bounds: the yesterday 23:30 appointment is in a window
    // ending yesterday; tomorrow's midnight ones are not in today's.
    const auto compter = [&](const QDate& d1, const QDate& d2) {
        // Changing the dates alone is not relied on to refresh the list; the row count is read
        // after the filter button has applied both bounds.
        form->D1->setDate(d1);
        form->D2->setDate(d2);
        b.h.click(u"Filtrer"_s);
        return form->grille()->rowCount();
    };
    // Each call of rappels adds five rows, one per kind, so one day gives 5 and the three days
    // from yesterday to tomorrow give 15. Agent2's rows for today stay out of both counts.
    QCOMPARE(compter(Today.addDays(-1), Today.addDays(-1)), 5);
    QCOMPARE(compter(Today.addDays(-1), Today.addDays(1)), 15);
    QCOMPARE(compter(Today, Today.addDays(-1)), 0); // D1 > D2
    // On or before 01/01/2000 means no reminder, whatever the window.
    QCOMPARE(compter(QDate(1990, 1, 1), QDate(2000, 12, 31)), 0);
}

void TestListes::agendaAdminAndOrder()
{
    Bureau b(u"admin"_s);
    b.dossier(1, 1, u"agent1"_s);
    b.sql(u"insert into Debiteur_P_amiable (Num_Client, Num_Debiteur, Num, Procedure1, Date_Rappel, utilisateur) "
          "values (1, 1, 1, 'P1', :d, 'agent2'), (1, 1, 2, 'P2', :d, 'agent1'), (1, 1, 3, 'P3', :e, 'agent1')"_s,
          {{u"d"_s, Today}, {u"e"_s, Today.addDays(1)}});
    auto form = b.montrer<TF_Rappel>();
    form->D2->setDate(Today.addDays(1));
    b.h.click(u"Filtrer"_s);
    // Rows sort by date, then by user: P2 of agent1 comes before P1 of agent2 on the same day
    // although it was inserted later, and P3 is last because it falls tomorrow.
    QCOMPARE(agenda(*form, u"Procedure1"_s), (QStringList{u"P2"_s, u"P1"_s, u"P3"_s}));
    QCOMPARE(agenda(*form, u"utilisateur"_s), (QStringList{u"agent1"_s, u"agent2"_s, u"agent1"_s}));
}

void TestListes::agendaOpensRightTab()
{
    Bureau b;
    b.dossier(1, 1, u"agent1"_s);
    rappels(b, 1, u"agent1"_s, QDateTime(Today, QTime(0, 0)), u"step"_s);
    auto form = b.montrer<TF_Rappel>();
    // Each kind tied to a file leads to its own tab of the debtor form. RDV is left out because it
    // opens the calendar, which agendaOpensCalendar covers.
    const QList<std::pair<QString, int>> tabs{{u"Procedure Amiable"_s, TF_Debiteur::ProcedureAmiable},
                                              {u"Procedure judiciaires"_s, TF_Debiteur::ProcedureJudiciaires},
                                              {u"Echeance"_s, TF_Debiteur::Versement},
                                              {u"Avocat judiciaires"_s, TF_Debiteur::Avocat}};
    for (const auto& [kind, tab] : tabs) {
        QVERIFY(form->Q.locate(u"Procedure0"_s, kind));
        b.h.click(u"Chercher"_s);
        QCOMPARE(b.ouverts.last().code, u"D1"_s);
        QCOMPARE(b.ouverts.last().onglet, tab);
        QVERIFY(b.ouverts.last().pageFiche);
        // The lookup text and search flag must be clear after each opening, otherwise the next
        // kind in the loop would start from the previous request.
        QVERIFY(b.d().Look_debiteur.isEmpty());
        QVERIFY(!b.d().Rech_Debiteur);
    }
    QCOMPARE(b.ouverts.size(), 4);
}

void TestListes::agendaOpensCalendar()
{
    Bureau b;
    const QDateTime when(Today.addDays(7), QTime(14, 30));
    rappels(b, 1, u"agent1"_s, when, u"rdv"_s);
    QDateTime seen;
    // The factory replaces the calendar with a bare dialog and notes the requested time at
    // creation, since the value is reset once the calendar closes. The object name it sets is the
    // key under which the runner finds its script.
    TF_PRINCIPAL::registerForm(u"TF_utilisateur_Rondi_veau"_s, [&seen](QWidget* owner) {
        seen = Data1->Rech_Scheduler;
        auto dialog = std::make_unique<QDialog>(owner);
        dialog->setObjectName(u"F_utilisateur_Rondi_veau"_s);
        return dialog;
    });
    b.runner.on(u"F_utilisateur_Rondi_veau"_s, [](QDialog&) { return int(QDialog::Rejected); });
    auto form = b.montrer<TF_Rappel>();
    form->D2->setDate(when.date());
    b.h.click(u"Filtrer"_s);
    QVERIFY(form->Q.locate(u"Procedure0"_s, u"RDV"_s));
    b.h.click(u"Chercher"_s);
    // The registration is global and its factory holds a reference to the local variable seen, so
    // it is removed before this function ends.
    TF_PRINCIPAL::unregisterForm(u"TF_utilisateur_Rondi_veau"_s);
    QCOMPARE(seen, when);
    QVERIFY(b.ouverts.isEmpty());
    // The request returns to 01/01/2000 at midnight, the same date that means no reminder in the
    // agenda.
    QCOMPARE(b.d().Rech_Scheduler, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

void TestListes::lateAlert()
{
    const auto remplir = [](Bureau& b) {
        b.dossier(1, 1, u"agent1"_s);           // paid today: absent
        b.paiement(1, 1, 1, "10", true, Today.addDays(-30));
        // The most recent payment decides: today's keeps D1 off the list despite the one from
        // thirty days ago.
        b.paiement(1, 1, 2, "10", true, Today);
        b.dossier(1, 2, u"agent1"_s);           // never paid: present
        b.dossier(1, 3, u"agent1"_s);           // last paid yesterday, unsettled: present
        b.paiement(1, 3, 1, "10", false, Today.addDays(-1));
        b.dossier(1, 4, u"agent1"_s, {}, true); // closed: absent
        b.dossier(2, 5, u"agent2"_s);           // another agent's
        // A null closing flag has to count as open. D2 is still expected in the alert, so a plain
        // comparison with false, which null never satisfies in SQL, would lose it.
        b.sql(u"update Debiteur set Cloture = null where Num_Debiteur = 2"_s);
    };
    {
        Bureau b;
        remplir(b);
        auto form = b.montrer<TF_Alert_Retard_Paiement>();
        // Closed until asked; "Chercher" does nothing meanwhile.
        QVERIFY(!form->Debiteur_rech.isActive());
        b.h.click(u"Chercher"_s);
        QVERIFY(b.ouverts.isEmpty());
        b.h.click(u"Ouvrire_La_Liste"_s);
        QStringList codes = Bureau::colonne(form->grille(), u"Num_Code_Debiteur"_s);
        codes.sort();
        QCOMPARE(codes, (QStringList{u"D2"_s, u"D3"_s}));
        QVERIFY(form->Debiteur_rech.locate(u"Num_Code_Debiteur"_s, u"D3"_s));
        // This date comes from an unsettled payment, which shows that the last payment date takes
        // account of payments whatever their settled flag.
        QCOMPARE(form->Debiteur_rech.value(u"Der_Date"_s).toDate(), Today.addDays(-1));
        QCOMPARE(form->Debiteur_rech.value(u"Annexe"_s).toString(), u"Annexe agent1"_s);
        b.h.click(u"Chercher"_s);
        QCOMPARE(b.ouverts.size(), 1);
        QCOMPARE(b.ouverts[0].code, u"D3"_s);
        QCOMPARE(form->Debiteur_rech.value(u"Num_Code_Debiteur"_s).toString(), u"D3"_s);
        b.h.screenshot(u"alert_retard_paiement"_s);
    }
    {
        Bureau b(u"admin"_s);
        remplir(b);
        auto form = b.montrer<TF_Alert_Retard_Paiement>();
        b.h.click(u"Ouvrire_La_Liste"_s);
        QStringList codes = Bureau::colonne(form->grille(), u"Num_Code_Debiteur"_s);
        codes.sort();
        // The admin also gets D5, agent2's file without any payment. D1, paid today, and D4,
        // closed, remain absent whoever is connected.
        QCOMPARE(codes, (QStringList{u"D2"_s, u"D3"_s, u"D5"_s}));
    }
}

QTEST_MAIN(TestListes)
#include "tst_listes.moc"
