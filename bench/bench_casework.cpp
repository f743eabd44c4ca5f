// The debtor window on a full office database, each step against the bare
// queries it needs at least, measured in the same run:
//  - opening a client's debtor list (window built, shown, list filled);
//  - a keystroke in the list's find panel (ms per keystroke, on a client of
//    200 debtors and on one of 20 000);
//  - moving to another debtor of the open window (its details re-read);
//  - posting a payment through the payment dialog with all its rules;
//  - an agent's debtor list and name look-ups without the debtor table's
//    secondary indexes and with them, with the engine's plan of each.
// Data: 500 clients of 200 debtors each (100 000 debtors) plus one client of
// 20 000, 10 payments and 4 instalments per debtor. Runs on SQLite, then on
// PostgreSQL when TULM_PG_PORT is set; each engine's data is generated once.

#include "LectureNue.h"
#include "core/tst_data1_fixture.h"

#include "casework/U_Ajoutter_Paiement_Avocat.h"
#include "casework/U_Debiteur.h"
#include "core/Codes.h"
#include "core/schema/AppSchema.h"
#include "support/Catalogue.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Dataset;
using db::Money;
using db::Type;

namespace {

constexpr int Clients = 500;
constexpr int DebtorsPerClient = 200;
constexpr int Debtors = Clients * DebtorsPerClient;
// The big client's number follows the last ordinary one, so loops that cycle through 1 to Clients
// never pick it.
constexpr int BigClient = Clients + 1;
constexpr int BigClientDebtors = 20000;
constexpr int PaymentsPerDebtor = 10;
constexpr int InstalmentsPerDebtor = 4;
// Engines limit the parameters of one statement. The widest table here has 20 columns, which makes
// 20 * 500 = 10 000 parameters; check that product before raising this or adding columns.
constexpr int RowsPerInsert = 500;

const char* const Surnames[] = {"BENALI",  "BOUZIDI", "HADDAD",   "MANSOURI", "BELKACEM", "SAIDI",    "HAMIDI",
                                "CHERIF",  "KHELIFI", "MEBARKI",  "BOUDIAF",  "ZERROUKI", "AMRANI",   "LARBI",
                                "MEZIANE", "TOUATI",  "BRAHIMI",  "RAHMANI",  "GHEZALI",  "OUALI",    "SLIMANI",
                                "TAHAR",   "ZIANI",   "BENSALEM", "DJEBBAR",  "FERHAT",   "GUERFI",   "HAMDI",
                                "KACI",    "LOUNIS",  "MOKRANI",  "NEDJAR",   "OUCHENE",  "REBAI",    "SADOUN",
                                "TALEB",   "AZZOUZ",  "BOUAZIZ",  "YAHIAOUI", "MAHDJOUB"};
const char* const FirstNames[] = {"KARIM", "AMINE",  "SAMIR", "NADIA", "FATIMA", "YACINE", "SOFIANE",
                                  "MOURAD", "LEILA", "AMEL",  "RACHID", "FARID",  "SALIM",  "HOCINE",
                                  "MERIEM", "IMANE", "WALID", "NABIL", "KHALED", "SONIA"};
const char* const Wilayas[] = {"ALGER", "ORAN", "CONSTANTINE", "BLIDA", "SETIF", "ANNABA", "BATNA", "TLEMCEN"};

// The client of debtor i (1-based): debtors of the 500 clients come
// interleaved, as files arrive over time; the big client's come last.
int clientOf(int debtor)
{
    // Debtor 1 belongs to client 1, debtor 500 to client 500, debtor 501 to client 1 again, and
    // debtor 100001 is the big client's first. Client 7 thus owns 7, 507, 1007 and so on, 200 in
    // all.
    return debtor <= Debtors ? 1 + (debtor - 1) % Clients : BigClient;
}

QString surname(int debtor)
{
    // 7 has no common factor with the 40 surnames, so any 40 consecutive debtors carry all 40 of
    // them. NameCheck's expected count rests on this even spread.
    return QString::fromLatin1(Surnames[(debtor * 7) % std::size(Surnames)]);
}

// Multi-row inserts of one prepared statement per batch of rows, the values
// stored as the program stores them on the engine.
class BulkInsert {
public:
    BulkInsert(db::Connection& c, const QString& table, const QList<std::pair<QString, Type>>& columns)
        : m_c(c), m_table(table), m_columns(columns)
    {
    }
    // Writes the last, incomplete batch. flush() can raise, and a destructor is noexcept by
    // default, which would turn that error into the end of the program. The object must be gone
    // before the transaction commits, or its last rows miss it.
    ~BulkInsert() noexcept(false) { flush(); }

    void add(const QVariantList& row)
    {
        // A row gives its values in the order of the columns and one for each: the type is looked
        // up by position, and the statement has as many placeholders as there are columns.
        for (int i = 0; i < row.size(); ++i)
            m_values << m_c.dialect().toDb(row[i], m_columns[i].second);
        if (++m_rows == RowsPerInsert)
            flush();
    }

private:
    QString statement(int rows) const
    {
        QStringList names;
        for (const auto& col : m_columns)
            names << col.first;
        // With two columns and three rows the statement ends in "values (?, ?), (?, ?), (?, ?)".
        const QString one = u"("_s + QStringList(names.size(), u"?"_s).join(u", "_s) + u")"_s;
        return u"insert into "_s + m_table + u" ("_s + names.join(u", "_s) + u") values "_s
               + QStringList(rows, one).join(u", "_s);
    }
    void flush()
    {
        if (m_rows == 0)
            return;
        // Full batches share one query that is prepared once and then only bound again. An
        // incomplete batch has another number of placeholders, so it needs a statement of its own.
        QSqlQuery& q = m_rows == RowsPerInsert ? m_full : m_partial;
        // True for the first full batch and for every incomplete one. Of the 501 clients, 500 go
        // through the full statement and the last one through a partial statement.
        if (m_rows != RowsPerInsert || !m_prepared) {
            q = QSqlQuery(m_c.database());
            if (!q.prepare(statement(m_rows)))
                m_c.raise(q.lastError(), m_table);
            // Only a full batch sets the flag; an incomplete one leaves it as it was, as it has
            // not prepared the full statement.
            m_prepared = m_prepared || m_rows == RowsPerInsert;
        }
        // The values lie flat, row after row, in the same order as the placeholders: with 9
        // columns, value 9 is the first column of the second row.
        for (int i = 0; i < m_values.size(); ++i)
            q.bindValue(i, m_values[i]);
        if (!q.exec())
            m_c.raise(q.lastError(), m_table);
        m_values.clear();
        m_rows = 0;
    }

    // Held by reference, so the connection must outlive the insert.
    db::Connection& m_c;
    QString m_table;
    QList<std::pair<QString, Type>> m_columns;
    QVariantList m_values;
    int m_rows = 0;
    QSqlQuery m_full, m_partial;
    bool m_prepared = false;
};

// One engine's database, its data module connected as agent1 with every
// right, and scripted messages and dialogs.
struct Office {
    // Members are destroyed in reverse order. The fixture declared further down therefore goes
    // first, while the scripted messages, the dialog runner and the configuration directory it was
    // built with still exist.
    QTemporaryDir config;
    widgets::ScriptedMessages messages;
    widgets::ScopedMessages scopedMessages{messages};
    widgets::ScriptedModalRunner runner;
    widgets::ScopedModalRunner scopedRunner{runner};
    std::unique_ptr<data1test::Fixture> fx;
    db::Engine engine;

    explicit Office(db::Engine e) : engine(e)
    {
        data1test::isolateWorkstation(config);
        qputenv("TULM_TEST_ENGINE", db::engineName(engine).toUtf8());
        fx = std::make_unique<data1test::Fixture>();
        TData1& d = fx->d();
// TULM_RIGHTS applies the macro to the name of each right, so a right added to that list is
// granted here without a change.
#define TULM_SET_RIGHT(name) d.name = true;
        TULM_RIGHTS(TULM_SET_RIGHT)
#undef TULM_SET_RIGHT
        QElapsedTimer t;
        t.start();
        generate();
        std::fprintf(stderr, "%s: data generated in %lld ms\n", qPrintable(db::engineName(engine)),
                     t.elapsed());
        // A window was opened and closed before: the client list is open,
        // the debtors and their details are closed.
        d.Client.open();
        // Needs the client list opened just above, since openWindow looks the client up in it.
        // What a first window costs once falls here, outside any timed loop.
        openWindow(1).reset();
    }

    db::Connection& c() { return fx->d().C1; }

    void generate()
    {
        db::Connection& s = fx->setup();
        // One transaction covers all four tables. Rows reach the other connections only at the
        // commit, so nothing may be measured before this method returns.
        db::Transaction tx(s);
        const QDate start(2021, 1, 1);
        {
            // Each insert object has its own block: closing the block writes the remaining rows
            // before the next table starts and before the commit.
            BulkInsert clients(s, u"Client"_s,
                               {{u"Num_Client"_s, Type::Integer}, {u"Societe"_s, Type::Text},
                                {u"Nom"_s, Type::Text}, {u"Prenom"_s, Type::Text}, {u"Num_Code"_s, Type::Text},
                                {u"Date_Contrat"_s, Type::Date}, {u"utilisateur"_s, Type::Text},
                                {u"Control"_s, Type::Bool}, {u"Acces_Liste_Noir"_s, Type::Bool}});
            for (int i = 1; i <= BigClient; ++i)
                clients.add({i, u"SOCIETE CLIENTE %1"_s.arg(i), surname(i * 3),
                             QString::fromLatin1(FirstNames[i % std::size(FirstNames)]),
                             core::codeClient(start, i), start.addDays(i % 365), u"agent1"_s, false, false});
        }
        {
            BulkInsert debtors(
                s, u"Debiteur"_s,
                {{u"Num_Client"_s, Type::Integer},     {u"Num_Debiteur"_s, Type::Integer},
                 {u"Societe"_s, Type::Text},           {u"Nature_Creance"_s, Type::Text},
                 {u"Nom"_s, Type::Text},               {u"Prenom"_s, Type::Text},
                 {u"adresse"_s, Type::Text},           {u"Wilaya"_s, Type::Text},
                 {u"tel1"_s, Type::Text},              {u"Num_Code_Debiteur"_s, Type::Text},
                 {u"Date_Contrat"_s, Type::Date},      {u"Montant_Creance"_s, Type::Money},
                 {u"Taux_HONORAIRES"_s, Type::Money},  {u"Creances_Total"_s, Type::Money},
                 {u"Dette"_s, Type::Money},            {u"utilisateur"_s, Type::Text},
                 {u"Cloture"_s, Type::Bool},           {u"C_Montant_Creance"_s, Type::Bool},
                 {u"Date_Modification"_s, Type::Date}, {u"Observation"_s, Type::Memo}});
            for (int i = 1; i <= Debtors + BigClientDebtors; ++i) {
                const QDate contrat = start.addDays(i % 1500);
                // Amounts are counted in cents and differ for each debtor: debtor 1 owes 100037
                // cents, or 1000.37, and debtor 120000 owes 45400.00.
                const Money creance = Money::fromCents(100000 + 37 * qint64(i));
                // The company name ends in the debtor's number, which makes it unique.
                // CompanyLookup builds the same text to find one row, so the two patterns must
                // change together.
                debtors.add({clientOf(i), i, u"SARL %1 %2"_s.arg(surname(i)).arg(i), u"Facture Impayé"_s,
                             surname(i), QString::fromLatin1(FirstNames[(i * 3) % std::size(FirstNames)]),
                             u"%1 RUE DES OLIVIERS"_s.arg(i % 300 + 1),
                             QString::fromLatin1(Wilayas[i % std::size(Wilayas)]),
                             u"0555%1"_s.arg(i, 6, 10, QLatin1Char('0')), core::codeDebiteurConfirme(contrat, i),
                             contrat, QVariant::fromValue(creance), QVariant::fromValue(Money::fromUnits(15)),
                             QVariant::fromValue(creance), QVariant::fromValue(creance),
                             u"agent%1"_s.arg(i % 20), i % 50 == 0, true, contrat.addDays(30),
                             u"Dossier transmis par le client, relance n° %1"_s.arg(i % 9)});
            }
        }
        // Payments and instalments are recorded over time: a debtor's rows
        // lie scattered through the table.
        const auto perDebtor = [&s](const QString& table, const QString& number, int count,
                                    const QList<std::pair<QString, Type>>& columns,
                                    const std::function<QVariantList(int debtor, int n)>& values) {
            // The three key columns come first, then those of the table; the values function must
            // return its values in the order of the columns passed with it.
            QList<std::pair<QString, Type>> all{{u"Num_Client"_s, Type::Integer},
                                                {u"Num_Debiteur"_s, Type::Integer},
                                                {number, Type::Integer}};
            all << columns;
            BulkInsert rows(s, table, all);
            // The number runs in the outer loop, so a debtor's consecutive rows lie 120 000 rows
            // apart. With the loops swapped they would be neighbours, and reading one debtor's
            // details would look cheaper than on a database that grew day by day.
            for (int n = 1; n <= count; ++n)
                for (int i = 1; i <= Debtors + BigClientDebtors; ++i)
                    rows.add(QVariantList{clientOf(i), i, n} << values(i, n));
        };
        perDebtor(u"Debiteur_Paiement"_s, u"Num_Paiement"_s, PaymentsPerDebtor,
                  {{u"Date_paiement"_s, Type::Date}, {u"Mode_reglement"_s, Type::Text}, {u"Montant"_s, Type::Money},
                   {u"regler"_s, Type::Bool}, {u"Vers"_s, Type::Text}, {u"utilisateur"_s, Type::Text},
                   {u"Taux_utilisateur"_s, Type::Money}, {u"Somme_utilisateur"_s, Type::Money},
                   {u"Paiement_utilisateur"_s, Type::Bool}},
                  [&](int i, int n) -> QVariantList {
                      // Of a debtor's ten payments, numbers 1 to 6 are settled and 7 to 10 are
                      // not; numbers 3, 6 and 9 are "Locale". The date of payment 1 of debtor 1 is
                      // 60 + 30 + 1 = 91 days after the start, 2 April 2021.
                      return {start.addDays(60 + 30 * n + i % 30),
                              TData1::mode_reglement[(i + n) % TData1::mode_reglement.size()],
                              QVariant::fromValue(Money::fromCents(5000 + 11 * qint64(i % 1000))), n <= 6,
                              n % 3 ? u"Client"_s : u"Locale"_s, u"agent%1"_s.arg(i % 20),
                              QVariant::fromValue(Money::fromUnits(1)),
                              QVariant::fromValue(Money::fromCents(50 + i % 1000)), false};
                  });
        perDebtor(u"Debiteur_Echeance"_s, u"Num"_s, InstalmentsPerDebtor,
                  {{u"date_ech"_s, Type::Date}, {u"Somme"_s, Type::Money}, {u"regler"_s, Type::Bool},
                   {u"Mode_reglement"_s, Type::Text}, {u"Vers"_s, Type::Text}, {u"utilisateur"_s, Type::Text},
                   {u"Paiement_utilisateur"_s, Type::Bool}},
                  [&](int i, int n) -> QVariantList {
                      // The four instalments fall due 7 to 10 months after the start, from August
                      // to November 2021, and only the first is settled.
                      return {start.addMonths(6 + n), QVariant::fromValue(Money::fromCents(25000 + i % 1000)),
                              n == 1, u"CASH"_s, u"Client"_s, u"agent%1"_s.arg(i % 20), false};
                  });
        tx.commit();
        // The planner chooses by table statistics. Straight after a bulk load they may be absent
        // or stale, and the plans measured would then not be those of a database in use.
        if (engine == db::Engine::Postgres)
            s.exec(u"analyze"_s); // as the server's autovacuum would have done
    }

    // The debtor window of `client`, shown with its list filled.
    std::unique_ptr<TF_Debiteur> openWindow(int client)
    {
        // The window takes no client as an argument; the current row of the Client dataset is what
        // tells it whose debtors to list, so this must come before it is built.
        if (!fx->d().Client.locate(u"Num_Client"_s, client))
            throw std::runtime_error("client missing");
        auto form = std::make_unique<TF_Debiteur>();
        form->show();
        // Showing a window only queues part of its work. Handling the events here means that the
        // caller gets it painted and its list filled.
        QCoreApplication::processEvents();
        return form;
    }

    // The same window on the payments of the debtor at `row` of its list.
    std::unique_ptr<TF_Debiteur> openFile(int client, int row)
    {
        auto form = openWindow(client);
        // Rows count from 0. The move acts on the dataset of the data module, which the window
        // shares, so the window follows without being told.
        fx->d().Debiteur.moveTo(row);
        form->showRecordPage();
        form->recordTabs()->setCurrentIndex(TF_Debiteur::Versement);
        QCoreApplication::processEvents();
        return form;
    }
};

std::unique_ptr<Office> current;

// The office of `engine`, generated on first use; the other engine's goes
// first (the data module and its connections exist once per process).
Office* office(benchmark::State& state, db::Engine engine)
{
    if (engine == db::Engine::Postgres && qEnvironmentVariableIsEmpty("TULM_PG_PORT")) {
        // A null result means the run is already marked as skipped; the caller must return before
        // its loop.
        state.SkipWithError("PostgreSQL not started");
        return nullptr;
    }
    if (!current || current->engine != engine) {
        // make_unique would build the new office before the assignment destroyed the old one, so
        // the old one is released explicitly first.
        current.reset();
        current = std::make_unique<Office>(engine);
    }
    return current.get();
}

void closeWindow(std::unique_ptr<TF_Debiteur>& form)
{
    // The dialog is closed before it is destroyed, and the events that this queues are handled at
    // once, so they do not fall into the next iteration's time.
    form->reject();
    form.reset();
    QCoreApplication::processEvents();
}

using Rows = tulm::bench::LignesGardees;

// A bare forward-only read of a statement with positional parameters.
Rows readAll(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db);
    // Has to be set before the statement is prepared or executed. The driver then need not cache
    // the rows for going back, and garderLignes keeps the only copy.
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    Rows rows;
    tulm::bench::garderLignes(q, rows);
    return rows;
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// The time of each phase of an iteration, reported as counters (ms, mean
// over the iterations).
class Phases {
public:
    // m_ms takes its size from m_names, which is safe to read only because m_names is declared,
    // and so initialised, before it.
    Phases(benchmark::State& state, std::vector<const char*> names)
        : m_state(state), m_names(std::move(names)), m_ms(m_names.size())
    {
    }
    ~Phases()
    {
        // The sums are handed over when the object goes, after the loop; the library divides them
        // by the iterations. 36 ms summed over 3 iterations is reported as 12.
        for (size_t i = 0; i < m_names.size(); ++i)
            m_state.counters[m_names[i]] = benchmark::Counter(m_ms[i], benchmark::Counter::kAvgIterations);
    }
    void start()
    {
        // Resets the phase and the clock but not the sums, which grow over all iterations.
        m_phase = 0;
        m_last = 0;
        m_timer.start();
    }
    // Ends the current phase.
    void lap()
    {
        // The clock is never stopped, so each phase is the difference from the last lap: laps at 5
        // ms and 8 ms add 5 to the first phase and 3 to the second. An iteration may call this at
        // most once per name, in the order of the names.
        const qint64 ns = m_timer.nsecsElapsed();
        m_ms[m_phase++] += double(ns - m_last) / 1e6;
        m_last = ns;
    }
    // Seconds from start() to the last lap().
    double total() const { return double(m_last) / 1e9; }

private:
    benchmark::State& m_state;
    std::vector<const char*> m_names;
    std::vector<double> m_ms;
    QElapsedTimer m_timer;
    size_t m_phase = 0;
    qint64 m_last = 0;
};

// --- 1. opening a client's debtor list ----------------------------------------------------

void ListFloor(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    const QSqlDatabase db = o->c().database();
    int client = 0;
    for (auto _ : state) {
        // Runs through clients 1 to 500 and then begins again at 1, so consecutive iterations read
        // different rows.
        client = client % Clients + 1;
        QElapsedTimer t;
        t.start();
        const Rows debtors = readAll(db, u"select * from Debiteur where Num_Client = ?"_s, {client});
        // Takes the second column of "select *", so it depends on Num_Debiteur standing second in
        // the table. As in the window, the details read are those of the first debtor in the list.
        const QVariantList first{client, debtors.front()[1]};
        const Rows payments =
            readAll(db, u"select * from Debiteur_Paiement where Num_Client = ? and Num_Debiteur = ?"_s, first);
        const Rows instalments =
            readAll(db, u"select * from Debiteur_Echeance where Num_Client = ? and Num_Debiteur = ?"_s, first);
        // The time is taken before the checks, which are therefore not counted.
        state.SetIterationTime(seconds(t));
        if (debtors.size() != DebtorsPerClient || payments.size() != PaymentsPerDebtor
            || instalments.size() != InstalmentsPerDebtor)
            state.SkipWithError("wrong row count");
    }
}

void ListWindow(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    TData1& d = o->fx->d();
    int client = 0;
    Phases phases(state, {"build_ms", "show_ms", "paint_ms"});
    for (auto _ : state) {
        client = client % Clients + 1;
        // The client is chosen before the clock starts; only the window's own work is timed.
        if (!d.Client.locate(u"Num_Client"_s, client))
            state.SkipWithError("client missing");
        phases.start();
        auto form = std::make_unique<TF_Debiteur>();
        phases.lap();
        form->show();
        phases.lap();
        QCoreApplication::processEvents();
        phases.lap();
        state.SetIterationTime(phases.total());
        // Checks the details too: the first debtor's ten payments must have been read, or the
        // window would be compared with a floor that does more.
        if (form->grid()->rowCount() != DebtorsPerClient || form->Debiteur_Paiement.recordCount() != PaymentsPerDebtor)
            state.SkipWithError("list not filled");
        // Closing comes after the iteration time is set, so it is not part of the result.
        closeWindow(form);
    }
}

// --- 2. a keystroke in the find panel -------------------------------------------------------

void Keystroke(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    // The argument is the size of the list: 20000 selects the big client, any other value client 7
    // with its 200 debtors.
    const int client = int(state.range(0)) == BigClientDebtors ? BigClient : 7;
    auto form = o->openWindow(client);
    widgets::DataGrid* grid = form->grid();
    // A debtor's name from the middle of the list, typed letter by letter.
    Dataset& debiteur = o->fx->d().Debiteur;
    // The grid's row is translated into a row of the dataset, as the two need not agree once a
    // grid orders or filters its rows.
    const QString name = debiteur.value(grid->datasetRow(grid->rowCount() / 2), debiteur.fieldIndex(u"Nom")).toString();
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qint64 last = 0, worst = 0;
        for (int i = 1; i <= name.size(); ++i) {
            // Each keystroke sets the text typed so far, so a six-letter name gives six searches,
            // from its first letter to the whole name. The events are handled each time so that
            // the repaint is counted.
            grid->setFindText(name.left(i));
            QCoreApplication::processEvents();
            worst = std::max(worst, t.nsecsElapsed() - last);
            last = t.nsecsElapsed();
        }
        // The reported time is the mean of one keystroke: 30 ms for six letters gives 5 ms. The
        // slowest one is summed apart and averaged over the iterations by its counter.
        state.SetIterationTime(double(last) / 1e9 / name.size());
        slowest += double(worst) / 1e6;
        // The whole name must leave some rows but not all of them; otherwise the filter did
        // nothing and the time means nothing.
        if (grid->rowCount() == 0 || grid->rowCount() == debiteur.recordCount())
            state.SkipWithError("the find text did not narrow the list");
        // Clearing the text brings the full list back for the next iteration, outside the measured
        // time.
        grid->setFindText(QString());
        QCoreApplication::processEvents();
    }
    state.counters["keystrokes"] = double(name.size());
    state.counters["slowest_ms"] = benchmark::Counter(slowest, benchmark::Counter::kAvgIterations);
    closeWindow(form);
}

// --- 3. opening one debtor file -----------------------------------------------------------------

constexpr int FileClient = 11;

// What moving to a debtor reads: its details, then its remaining claim (last).
QStringList detailSelects()
{
    const QString where = u" where Num_Client = ? and Num_Debiteur = ?"_s;
    // Order matters. The last statement takes three parameters, the settled flag before client and
    // debtor, where the others take two; FileFloor binds by that position and PaymentFloor takes
    // the last one alone.
    return {u"select * from Debiteur_Paiement"_s + where,
            u"select * from Debiteur_Echeance"_s + where,
            u"select * from Debiteur_P_amiable"_s + where,
            u"select * from Debiteur_P_judiciaires"_s + where,
            u"select da.*, (select a.Avocat from Avocat a where a.Num_Avocat = da.Num_Avocat) as Avocat "
            "from Debiteur_Avocat da where da.Num_Client = ? and da.Num_Debiteur = ?"_s,
            u"select * from Debiteur_Facture_Client"_s + where,
            u"select * from Debiteur_SMS"_s + where + u" order by date_Envoi"_s,
            u"select d.Creances_Total, (select sum(p.Montant) from Debiteur_Paiement p "
            "where p.Num_Client = d.Num_Client and p.Num_Debiteur = d.Num_Debiteur and p.regler = ?) "
            "from Debiteur d where d.Num_Client = ? and d.Num_Debiteur = ?"_s};
}

void FileFloor(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    db::Connection& c = o->c();
    const QSqlDatabase db = c.database();
    const QStringList selects = detailSelects();
    // The flag is converted once by the dialect, so the comparison uses the form in which the
    // engine stores a boolean.
    const QVariant vrai = c.dialect().toDb(true, Type::Bool);
    // The debtors of the client, in the order the window lists them.
    const Rows debtors = readAll(db, u"select Num_Debiteur from Debiteur where Num_Client = ?"_s, {FileClient});
    size_t next = 0;
    for (auto _ : state) {
        // The index is raised before use, so the first read is of the second debtor. FileWindow
        // does likewise, which matches its window opened on row 0.
        const QVariant debtor = debtors[++next % debtors.size()][0];
        QElapsedTimer t;
        t.start();
        size_t rows = 0;
        for (int i = 0; i < selects.size(); ++i) {
            const QVariantList params = i == selects.size() - 1 ? QVariantList{vrai, FileClient, debtor}
                                                                : QVariantList{FileClient, debtor};
            rows += readAll(db, selects[i], params).size();
        }
        state.SetIterationTime(seconds(t));
        // At least 10 payments, 4 instalments and the one row of the remaining claim, 15 in all.
        // The other detail tables may add to this.
        if (rows < PaymentsPerDebtor + InstalmentsPerDebtor + 1)
            state.SkipWithError("wrong row count");
    }
}

void FileWindow(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    auto form = o->openFile(FileClient, 0);
    Dataset& debiteur = o->fx->d().Debiteur;
    int next = 0;
    Phases phases(state, {"move_ms", "paint_ms"});
    for (auto _ : state) {
        // Starts with row 1 because the window already stands on row 0; going to the current row
        // would not be a move.
        const int row = ++next % debiteur.recordCount();
        phases.start();
        debiteur.moveTo(row);
        phases.lap();
        QCoreApplication::processEvents();
        phases.lap();
        state.SetIterationTime(phases.total());
        // The exact count holds because the payment benchmarks post to another client.
        if (debiteur.recNo() != row || form->Debiteur_Paiement.recordCount() != PaymentsPerDebtor)
            state.SkipWithError("details not read");
    }
    closeWindow(form);
}

// --- 4. posting a payment -------------------------------------------------------------------------

constexpr int PaymentClient = 13;

void PaymentFloor(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    db::Connection& c = o->c();
    const db::Dialect& dialect = c.dialect();
    QSqlDatabase db = c.database();
    // The first debtor of the client; the window posts on the second.
    const QVariant debtor =
        readAll(db, u"select Num_Debiteur from Debiteur where Num_Client = ?"_s, {PaymentClient}).front()[0];
    // Starts from the highest number in the table, so that runs after the first, which find the
    // earlier payments still there, do not reuse a number.
    int number = int(readAll(db, u"select max(Num_Paiement) from Debiteur_Paiement where Num_Client = ? and "
                                  "Num_Debiteur = ?"_s,
                             {PaymentClient, debtor})
                         .front()[0]
                         .toLongLong());
    const QVariant vrai = dialect.toDb(true, Type::Bool);
    const QVariant faux = dialect.toDb(false, Type::Bool);
    const QString resteSelect = detailSelects().back();
    for (auto _ : state) {
        ++number;
        const QDateTime now = QDateTime::currentDateTime();
        QElapsedTimer t;
        t.start();
        // What the payment's rules read: the server's date (PostgreSQL; the
        // embedded engine's clock is the workstation's), the agent rate, and
        // the next number inside the writing transaction.
        if (engine == db::Engine::Postgres)
            readAll(db, u"select LOCALTIMESTAMP"_s, {});
        readAll(db, u"select Taux_utilisateur from t_configuration"_s, {});
        if (!db.transaction())
            throw std::runtime_error("begin failed");
        // The result is not used, since the number is counted here; the read is made for its cost,
        // inside the transaction as the program's rule requires.
        readAll(db, u"select max(Num_Paiement) from Debiteur_Paiement where Num_Client = ? and Num_Debiteur = ?"_s,
                {PaymentClient, debtor});
        QSqlQuery ins(db);
        ins.prepare(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, "
                    "Mode_reglement, Montant, regler, Vers, utilisateur, Taux_utilisateur, Somme_utilisateur, "
                    "Paiement_utilisateur) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        // One value for each of the twelve columns, in their order. The agent's share of 15 is 1 %
        // of the 1500 paid.
        const QVariantList values{PaymentClient,
                                  debtor,
                                  number,
                                  dialect.toDb(now.date(), Type::Date),
                                  u"CASH"_s,
                                  dialect.toDb(QVariant::fromValue(Money::fromUnits(1500)), Type::Money),
                                  faux,
                                  u"Client"_s,
                                  u"agent1"_s,
                                  dialect.toDb(QVariant::fromValue(Money::fromUnits(1)), Type::Money),
                                  dialect.toDb(QVariant::fromValue(Money::fromUnits(15)), Type::Money),
                                  faux};
        for (int i = 0; i < values.size(); ++i)
            ins.bindValue(i, values[i]);
        bool ok = ins.exec();
        QSqlQuery upd(db);
        upd.prepare(u"update Debiteur set Date_Modification = ?, Heur_Modification = ? "
                    "where Num_Client = ? and Num_Debiteur = ?"_s);
        upd.bindValue(0, dialect.toDb(now.date(), Type::Date));
        upd.bindValue(1, dialect.toDb(now.time(), Type::Time));
        upd.bindValue(2, PaymentClient);
        upd.bindValue(3, debtor);
        // The update runs only if the insert succeeded, and the commit below only if both did; one
        // test after the timing then covers all three.
        ok = ok && upd.exec();
        // Read before the commit but in the same transaction, so it sees the new row. The sum
        // takes settled payments only, and this one is unsettled, so the remaining claim stays the
        // same.
        const Rows reste = readAll(db, resteSelect, {vrai, PaymentClient, debtor});
        ok = ok && db.commit();
        state.SetIterationTime(seconds(t));
        if (!ok || reste.size() != 1)
            state.SkipWithError("payment not written");
    }
}

void PaymentWindow(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    auto form = o->openFile(PaymentClient, 1);
    Dataset& debiteur = o->fx->d().Debiteur;
    // Plays the user when the payment dialog is run: the amount is selected so that typing
    // replaces it, and Tab leaves the field, so that whatever hangs on the end of the edit runs
    // before the dialog is accepted.
    o->runner.on(u"F_Ajoutter_Paiement_Avocat"_s, [](QDialog& dlg) {
        QLineEdit* montant = static_cast<TF_Ajoutter_Paiement_Avocat&>(dlg).Montant;
        montant->setFocus();
        montant->selectAll();
        QTest::keyClicks(montant, u"1500"_s);
        QTest::keyClick(montant, Qt::Key_Tab);
        return int(QDialog::Accepted);
    });
    const auto payments = [&] {
        return o->fx->count(u"select count(*) from Debiteur_Paiement where Num_Client = :c and Num_Debiteur = :d"_s,
                            {{u"c"_s, PaymentClient}, {u"d"_s, debiteur.value(u"Num_Debiteur"_s)}});
    };
    // Counted afresh on each call: the library may call this function several times to settle the
    // number of iterations, and earlier payments stay in the table.
    const qlonglong before = payments();
    qlonglong posted = 0;
    {
        Phases phases(state, {"post_ms", "paint_ms"});
        for (auto _ : state) {
            phases.start();
            form->Debiteur_Paiement_CreeClick();
            phases.lap();
            QCoreApplication::processEvents();
            phases.lap();
            state.SetIterationTime(phases.total());
            ++posted;
        }
    }
    // The rows are counted in the database and not in the window. Any message shown also fails the
    // run, as it would mean that a rule objected to the payment.
    if (payments() != before + posted || !o->messages.said().isEmpty())
        state.SkipWithError("payments not posted");
    closeWindow(form);
}

// --- 5. an agent's list and name look-ups, without and with the secondary indexes -------------

// Drops the secondary indexes of Debiteur (the database as it was before
// them) or makes them again, as the schema declares them.
void setDebtorIndexes(db::Connection& c, bool on)
{
    const db::Table& t = *core::appSchema().table(u"Debiteur");
    // Making the indexes can happen while they exist: a run with range 0 ends by making them and
    // the run with range 1 makes them again. This relies on indexStatement being repeatable, as
    // the drop is through "if exists".
    for (const db::Index& ix : t.indexes)
        c.exec(on ? db::Schema::indexStatement(t, ix) : u"drop index if exists "_s + ix.name);
}

// The list of the agent's files, as the debtor list reads it.
const QString AgentListSql = u"select d.*, (select u.Annexe from utilisateur u where u.utilisateur = d.utilisateur) "
                             "as Annexe from Debiteur d where d.utilisateur = ?"_s;
// The debtor window's duplicate check on a new debtor's name.
const QString NameCheckSql = u"select count(*) from Debiteur where Nom = ? and Prenom = ?"_s;
// One debtor by its company name (unique in the generated data).
const QString CompanySql = u"select * from Debiteur where Societe = ?"_s;

// Must match the "i % 20" used when the debtors are generated: 120 000 debtors over 20 agents give
// each agent 6000 files.
constexpr int Agents = 20;

// The engine's plan of a statement, its values written in, on stderr once
// per engine and index state (for bench/README.md).
void printPlan(db::Connection& c, const char* what, bool indexed, QString sql, const QStringList& literals)
{
    // Outlives the call, because the library can run the same benchmark function several times and
    // the plan is wanted once.
    static QSet<QString> printed;
    const QString key = QString::fromUtf8(what) + db::engineName(c.engine()) + QString::number(indexed);
    if (printed.contains(key))
        return;
    printed.insert(key);
    // Each pass fills the first "?" left, so literals are given in the order of the parameters.
    // They are quoted as they stand and must contain neither a quote nor a question mark.
    for (const QString& l : literals)
        sql.replace(sql.indexOf(u'?'), 1, u'\'' + l + u'\'');
    std::fprintf(stderr, "plan of %s on %s, %s indexes:\n  %s\n", what, qPrintable(db::engineName(c.engine())),
                 indexed ? "with" : "without", qPrintable(test::queryPlan(c, sql).join(u"\n  "_s)));
}

// Runs `read` (which returns the rows it found) with the debtor indexes
// dropped (range 0) or made (range 1); they are made again at the end.
void withDebtorIndexes(benchmark::State& state, db::Engine engine,
                       const std::function<size_t(db::Connection&, int iteration)>& read, size_t expected,
                       const std::function<void(db::Connection&, bool indexed)>& plan)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    db::Connection& c = o->c();
    const bool indexed = state.range(0) != 0;
    // Indexes are changed and the plan is printed before the loop, so neither is in the measured
    // time.
    setDebtorIndexes(c, indexed);
    plan(c, indexed);
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The number given to the reader starts at 1 in each call, so runs with and without the
        // indexes ask for the same sequence of values.
        const size_t rows = read(c, ++i);
        state.SetIterationTime(seconds(t));
        if (rows != expected)
            state.SkipWithError("wrong row count");
    }
    // Leaves the database as the schema declares it for whatever benchmark runs next on this
    // office.
    setDebtorIndexes(c, true);
}

void AgentList(benchmark::State& state, db::Engine engine)
{
    withDebtorIndexes(
        state, engine,
        [](db::Connection& c, int i) { return readAll(c.database(), AgentListSql, {u"agent%1"_s.arg(i % Agents)}).size(); },
        (Debtors + BigClientDebtors) / Agents,
        [](db::Connection& c, bool indexed) { printPlan(c, "the agent's list", indexed, AgentListSql, {u"agent7"_s}); });
}

void NameCheck(benchmark::State& state, db::Engine engine)
{
    // The generated names come in 40 pairs of surname and first name.
    withDebtorIndexes(
        state, engine,
        [](db::Connection& c, int i) {
            // The pair is built by the formulas of the generator. Surnames repeat every 40 debtors
            // and first names every 20, so a pair depends on i % 40 alone and 120 000 / 40 = 3000
            // debtors share it.
            const Rows count = readAll(c.database(), NameCheckSql,
                                       {surname(i), QString::fromLatin1(FirstNames[(i * 3) % std::size(FirstNames)])});
            // The statement returns a single row, so the number of matches is the value in it and
            // not the number of rows.
            return size_t(count.front()[0].toLongLong());
        },
        (Debtors + BigClientDebtors) / std::size(Surnames),
        [](db::Connection& c, bool indexed) {
            printPlan(c, "the name check", indexed, NameCheckSql, {surname(1), QString::fromLatin1(FirstNames[3])});
        });
}

void CompanyLookup(benchmark::State& state, db::Engine engine)
{
    const auto company = [](int i) { return u"SARL %1 %2"_s.arg(surname(i)).arg(i); };
    withDebtorIndexes(
        state, engine,
        [company](db::Connection& c, int i) {
            // The stride makes consecutive look-ups fall far apart in the table: debtor 7920, then
            // 15839. It has no common factor with 120 000, so no debtor comes back before all have
            // been asked for.
            const int debtor = 1 + (i * 7919) % (Debtors + BigClientDebtors);
            return readAll(c.database(), CompanySql, {company(debtor)}).size();
        },
        1, [company](db::Connection& c, bool indexed) { printPlan(c, "the company look-up", indexed, CompanySql, {company(4242)}); });
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when the QApplication is built, so this must come before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says so at every window shown.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    // Installing null first gave back the handler in use, which the lambda needs to pass on other
    // messages. That pointer is static because the handler is a plain function pointer, so the
    // lambda can capture nothing.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.contains(u"propagateSizeHints"))
            previous(type, context, text);
    });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Grouped by engine, so that each engine's data is generated once.
    for (const db::Engine engine : {db::Engine::Sqlite, db::Engine::Postgres}) {
        const std::string e = db::engineName(engine).toStdString();
        const auto add = [&](const std::string& name, void (*fn)(benchmark::State&, db::Engine)) {
            // With manual time the library counts only what SetIterationTime reports, which keeps
            // checks and clean-up out of the result. Every function registered here has to call it
            // in each iteration.
            return benchmark::RegisterBenchmark((name + "/" + e).c_str(), fn, engine)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        // The list benchmarks must stay ahead of the payment ones. PaymentFloor adds committed
        // rows to the first debtor of client 13, and both list checks expect exactly ten payments
        // for the first debtor of any client they open.
        add("ListFloor", ListFloor);
        add("ListWindow", ListWindow);
        add("Keystroke", Keystroke)->Arg(DebtorsPerClient)->Arg(BigClientDebtors);
        add("FileFloor", FileFloor);
        add("FileWindow", FileWindow);
        add("PaymentFloor", PaymentFloor);
        add("PaymentWindow", PaymentWindow);
        // Without the debtor indexes (0), then with them (1).
        add("AgentList", AgentList)->Arg(0)->Arg(1);
        add("NameCheck", NameCheck)->Arg(0)->Arg(1);
        add("CompanyLookup", CompanyLookup)->Arg(0)->Arg(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The office holds the data module and its connections, so it is released while the
    // QApplication is alive and not at static destruction, after main has returned.
    current.reset();
    return 0;
}
