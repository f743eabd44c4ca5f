// The lawyer register on a full office database, each against the same SQL
// read by a bare QSqlQuery loop in the same run:
//  - the lawyers' statement (every lawyer with the sums of his steps and
//    payments, the amount owed calculated on each row);
//  - one lawyer's "Debiteur", "Dossier En Cours" and "Dossier Terminer" tabs.
// Data: 1 000 lawyers, 30 000 debtors each entrusted to one lawyer, 10 steps
// per assignment (300 000 steps), 2 payments per lawyer. Runs on SQLite,
// then on PostgreSQL when TULM_PG_PORT is set; each engine's data is
// generated once, and the engine's plan of each statement is printed on
// stderr then (for bench/README.md).

#include "support/Catalogue.h"
#include "support/Data1Fixture.h"

#include "casework/AvocatStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Dataset;

namespace {

constexpr int Lawyers = 1000;
constexpr int Debtors = 30000;
constexpr int StepsPerAssignment = 10;

// Rows numbered 1..n by the database itself: the same statement on both engines.
QString numbers(int n)
{
    return u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "_s.arg(n);
}

struct Office {
    QTemporaryDir config;
    std::unique_ptr<data1test::Fixture> fx;
    db::Engine engine;

    explicit Office(db::Engine e) : engine(e)
    {
        data1test::isolateWorkstation(config);
        qputenv("TULM_TEST_ENGINE", db::engineName(engine).toUtf8());
        fx = std::make_unique<data1test::Fixture>();
        QElapsedTimer t;
        t.start();
        generate();
        std::fprintf(stderr, "%s: data generated in %lld ms\n", qPrintable(db::engineName(engine)), t.elapsed());
        printPlans();
    }

    // The plan of a dataset's statement, its parameters written in as
    // literals (PostgreSQL cannot prepare an EXPLAIN).
    void printPlan(const char* what, const Dataset& d)
    {
        QString sql = d.sql();
        for (const QString& p : {u"Num_Avocat"_s, u"Terminer"_s, u"Paye"_s}) {
            const QVariant v = d.param(p);
            const QString literal = v.typeId() == QMetaType::Bool
                                        ? (engine == db::Engine::Postgres ? (v.toBool() ? u"true"_s : u"false"_s)
                                                                          : QString::number(int(v.toBool())))
                                        : u"'"_s + v.toString() + u"'"_s;
            sql.replace(u':' + p, literal);
        }
        std::fprintf(stderr, "--- plan (%s) %s\n  %s\n", qPrintable(db::engineName(engine)), what,
                     qPrintable(test::queryPlan(c(), sql).join(u"\n  "_s)));
    }

    void printPlans();

    db::Connection& c() { return fx->d().C1; }

    void generate()
    {
        db::Connection& s = fx->setup();
        db::Transaction tx(s);
        s.exec(u"insert into Client (Num_Client, Societe) values (1, 'CREANCIER')"_s);
        s.exec(numbers(Lawyers)
               + u"insert into Avocat (Num_Avocat, Avocat, Wilaya, Nom, Prenom) "
                 "select i, 'AVOCAT ' || i, 'ORAN', 'NOM ' || i, 'PRENOM' from n"_s);
        s.exec(numbers(Debtors)
               + u"insert into Debiteur (Num_Client, Num_Debiteur, Num_Code_Debiteur, Nom, Prenom) "
                 "select 1, i, 'D2026' || i, 'DEBITEUR ' || i, 'ALI' from n"_s);
        s.exec(numbers(Debtors)
               + u"insert into Debiteur_Avocat (Num_Client, Num_Debiteur, Num, Num_Avocat, Date_Creation, Etat) "
                 "select 1, i, 1, 1 + i % %1, '2026-01-15', 'En Cours' from n"_s.arg(Lawyers));
        // Amounts as stored: ten-thousandths.
        s.exec(numbers(Debtors * StepsPerAssignment)
               + u"insert into Debiteur_Avocat_judicaires (Num_Client, Num_Debiteur, Num, Num_judiciaires, "
                 "Procedure1, Date_Creation, Etat, Montant, Paiement_Avocat) "
                 "select 1, 1 + (i - 1) / %1, 1, 1 + (i - 1) % %1, 'ETAPE ' || (i % 7), '2026-02-01', "
                 "case when i % 4 = 0 then 'En Cours' else 'Terminer' end, (1 + i % 50) * 10000000, "
                 "i % 3 = 0 from n"_s.arg(StepsPerAssignment));
        s.exec(numbers(Lawyers * 2)
               + u"insert into Avocat_Paiement (Num_Avocat, Montant) select 1 + i % %1, 50000000 from n"_s.arg(
                   Lawyers));
        tx.commit();
        if (engine == db::Engine::Postgres)
            s.exec(u"analyze"_s); // as the server's autovacuum would have done
    }
};

std::vector<std::unique_ptr<Dataset>> onglets(db::Connection& c);

std::unique_ptr<Office> current;

Office* office(benchmark::State& state, db::Engine engine)
{
    if (engine == db::Engine::Postgres && qEnvironmentVariableIsEmpty("TULM_PG_PORT")) {
        state.SkipWithError("TULM_PG_PORT is not set: start the test cluster with scripts/pg-test");
        return nullptr;
    }
    if (!current || current->engine != engine) {
        current.reset();
        current = std::make_unique<Office>(engine);
    }
    return current.get();
}

// The bare floor: the dataset's own SQL and parameters, every value of every
// row read into a vector.
qint64 bare(db::Connection& c, const Dataset& d)
{
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    q.prepare(d.sql());
    for (const QString& p : {u"Num_Avocat"_s, u"Terminer"_s, u"Paye"_s}) {
        if (!d.sql().contains(u':' + p))
            continue;
        const QVariant v = d.param(p);
        const db::Type type = v.typeId() == QMetaType::Bool      ? db::Type::Bool
                              : v.typeId() == QMetaType::QString ? db::Type::Text
                                                                 : db::Type::Integer;
        q.bindValue(u':' + p, c.dialect().toDb(v, type));
    }
    if (!q.exec())
        c.raise(q.lastError(), d.sql());
    std::vector<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        const int n = q.record().count();
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        rows.push_back(std::move(row));
    }
    return qint64(rows.size());
}

template <typename F>
void timed(benchmark::State& state, F&& f)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const qint64 rows = f();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["rows"] = double(rows);
    }
}

void Office::printPlans()
{
    Dataset q(c(), u"Q"_s);
    casework::AvocatStore::definirEtat(q);
    printPlan("statement", q);
    const char* names[] = {"Debiteur", "Dossier_En_Cours", "Dossier_Terminer"};
    int i = 0;
    for (const auto& d : onglets(c()))
        printPlan(names[i++], *d);
}

void StatementFloor(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    Dataset q(o->c(), u"Q"_s);
    casework::AvocatStore::definirEtat(q);
    timed(state, [&] { return bare(o->c(), q); });
}

void StatementWindow(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    timed(state, [&] {
        Dataset q(o->c(), u"Q"_s);
        casework::AvocatStore::definirEtat(q);
        q.open();
        // The amount owed of every row, as the grid shows it.
        for (int row = 0; row < q.recordCount(); ++row)
            q.value(row, q.fieldIndex(u"Rest_A_Payer"));
        return qint64(q.recordCount());
    });
}

// One lawyer's three file tabs (lawyer 500: 30 files, 300 steps).
std::vector<std::unique_ptr<Dataset>> onglets(db::Connection& c)
{
    std::vector<std::unique_ptr<Dataset>> d;
    d.push_back(std::make_unique<Dataset>(c, u"Debiteur"_s));
    casework::AvocatStore::definirAffectations(*d.back());
    d.push_back(std::make_unique<Dataset>(c, u"Dossier_En_Cours"_s));
    casework::AvocatStore::definirEtapes(*d.back(), casework::AvocatStore::Etapes::EnCours);
    d.push_back(std::make_unique<Dataset>(c, u"Dossier_Terminer"_s));
    casework::AvocatStore::definirEtapes(*d.back(), casework::AvocatStore::Etapes::Terminees);
    for (auto& x : d)
        x->setParam(u"Num_Avocat"_s, 500);
    return d;
}

void FilesFloor(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    const auto d = onglets(o->c());
    timed(state, [&] {
        qint64 rows = 0;
        for (const auto& x : d)
            rows += bare(o->c(), *x);
        return rows;
    });
}

void FilesWindow(benchmark::State& state, db::Engine engine)
{
    Office* o = office(state, engine);
    if (!o)
        return;
    timed(state, [&] {
        const auto d = onglets(o->c());
        qint64 rows = 0;
        for (const auto& x : d) {
            x->open();
            rows += x->recordCount();
        }
        return rows;
    });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Grouped by engine, so that each engine's data is generated once.
    for (const db::Engine engine : {db::Engine::Sqlite, db::Engine::Postgres}) {
        const std::string e = db::engineName(engine).toStdString();
        const auto add = [&](const std::string& name, void (*fn)(benchmark::State&, db::Engine)) {
            return benchmark::RegisterBenchmark((name + "/" + e).c_str(), fn, engine)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        add("StatementFloor", StatementFloor);
        add("StatementWindow", StatementWindow);
        add("FilesFloor", FilesFloor);
        add("FilesWindow", FilesWindow);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset();
    return 0;
}
