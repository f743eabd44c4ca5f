// Opening 100 000 debtors into a Dataset and its model, against a bare
// QSqlQuery loop over the same SELECT that keeps the rows as QVariants.
// Runs on SQLite, and on PostgreSQL when TULM_PG_PORT is set.

#include "core/schema/AppSchema.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "db/Money.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <vector>

using namespace tulm;

namespace {

// Shared by the fill loop in Fixture and by the row count check in both benchmarks, so a new value
// changes the data and the expected result together.
constexpr int Rows = 100000;
const QString Select = QStringLiteral("select * from Debiteur");

// Adds the bytes handed out from malloc's arenas to those in separately mapped blocks. Large
// buffers, such as that of a long vector, can be mapped on their own and would be missed by the
// first figure alone.
std::size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

struct Fixture {
    std::unique_ptr<test::TestDatabase> db;

    explicit Fixture(db::Engine engine)
    {
        qputenv("TULM_TEST_ENGINE", db::engineName(engine).toUtf8());
        db = std::make_unique<test::TestDatabase>(QStringLiteral("bench-%1").arg(db::engineName(engine)));
        auto& c = db->connection();
        core::appSchema().create(c);
        // One transaction spans the whole fill. Without it each insert would commit by itself,
        // which is very slow over 100 000 rows.
        db::Transaction tx(c);
        db::Query ins(c, QStringLiteral(
            "insert into Debiteur (Num_Client, Num_Debiteur, Societe, Nom, Prenom, adresse, Wilaya, tel1, "
            "Num_Code_Debiteur, Date_Contrat, Montant_Creance, Creances_Total, Reste, utilisateur, Cloture, "
            "Date_Modification, Observation) values (:c, :d, :s, :n, :p, :a, :w, :t, :code, :dc, :m, :ct, :r, "
            ":u, :cl, :dm, :o)"));
        const QDate start(2020, 1, 1);
        // Starting at 1 gives debtor numbers 1 to Rows without duplicates, while the remainder
        // spreads them evenly over clients 1 to 500, 200 each: row 499 goes to client 500 and row
        // 500 to client 1. Amounts are in cents, so row 1 has a Montant_Creance of 1000.01.
        for (int i = 1; i <= Rows; ++i) {
            ins.bind(QStringLiteral("c"), 1 + i % 500)
                .bind(QStringLiteral("d"), i)
                .bind(QStringLiteral("s"), QStringLiteral("Société %1").arg(i))
                .bind(QStringLiteral("n"), QStringLiteral("Nom%1").arg(i))
                .bind(QStringLiteral("p"), QStringLiteral("Prénom%1").arg(i))
                .bind(QStringLiteral("a"), QStringLiteral("%1 rue des Oliviers").arg(i))
                .bind(QStringLiteral("w"), QStringLiteral("Alger"))
                .bind(QStringLiteral("t"), QStringLiteral("0555%1").arg(i, 6, 10, QLatin1Char('0')))
                .bind(QStringLiteral("code"), QStringLiteral("D20200100%1").arg(i))
                .bind(QStringLiteral("dc"), start.addDays(i % 2000))
                .bind(QStringLiteral("m"), QVariant::fromValue(db::Money::fromCents(100000 + i)))
                .bind(QStringLiteral("ct"), QVariant::fromValue(db::Money::fromCents(120000 + i)))
                .bind(QStringLiteral("r"), QVariant::fromValue(db::Money::fromCents(50000 + i)))
                .bind(QStringLiteral("u"), QStringLiteral("agent%1").arg(i % 20))
                .bind(QStringLiteral("cl"), i % 7 == 0)
                .bind(QStringLiteral("dm"), start.addDays(i % 3000))
                .bind(QStringLiteral("o"), QStringLiteral("Observation du dossier %1").arg(i));
            ins.exec();
        }
        tx.commit();
    }
};

// Builds an engine's database on first request and keeps it for the run, so both benchmarks read
// the same rows and the fill is paid once. They reach it through connectionFor before their timed
// loops, which keeps the fill out of the timings.
Fixture& fixture(db::Engine engine)
{
    static std::unique_ptr<Fixture> sqlite, pg;
    auto& f = engine == db::Engine::Sqlite ? sqlite : pg;
    if (!f)
        f = std::make_unique<Fixture>(engine);
    return *f;
}

// The connection of the engine the benchmark argument names, or nullptr
// (the run is skipped) when PostgreSQL was not started.
db::Connection* connectionFor(benchmark::State& state)
{
    const auto engine = static_cast<db::Engine>(state.range(0));
    // Tested before fixture() is called, so no PostgreSQL fixture is built when the variable is
    // unset or empty.
    if (engine == db::Engine::Postgres && qEnvironmentVariableIsEmpty("TULM_PG_PORT")) {
        state.SkipWithError("PostgreSQL not started");
        return nullptr;
    }
    return &fixture(engine).db->connection();
}

void BareQuery(benchmark::State& state)
{
    db::Connection* connection = connectionFor(state);
    if (!connection)
        return;
    auto& c = *connection;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        std::vector<std::vector<QVariant>> rows;
        QSqlQuery q(c.database());
        // Has to precede exec. It tells the driver that rows are read once in order, so it need
        // not cache them for moving back.
        q.setForwardOnly(true);
        q.exec(Select);
        // Read once per result, since record() builds a description of all the columns and would
        // add its cost to each row.
        const int n = q.record().count();
        while (q.next()) {
            std::vector<QVariant> row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.push_back(q.value(i));
            rows.push_back(std::move(row));
        }
        // Taken while the rows and the query are both alive, so it also counts the spare capacity
        // of the outer vector and whatever the query still holds. Each iteration overwrites it,
        // and the counter reports the last one.
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != Rows)
            state.SkipWithError("wrong row count");
    }
    state.counters["heap_MB"] = double(bytes) / 1e6;
}

void DatasetOpen(benchmark::State& state)
{
    db::Connection* connection = connectionFor(state);
    if (!connection)
        return;
    auto& c = *connection;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto ds = std::make_unique<db::Dataset>(c, QStringLiteral("Debiteur"));
        ds->setSql(Select);
        ds->setTable(core::appSchema().table(u"Debiteur"));
        ds->open();
        // Declared after the dataset, so it is destroyed first and never outlives the object it
        // points to. The heap is read next, with both still alive.
        db::DatasetModel model(ds.get());
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize(model.rowCount());
        if (model.rowCount() != Rows)
            state.SkipWithError("wrong row count");
    }
    state.counters["heap_MB"] = double(bytes) / 1e6;
}

} // namespace

// The engine travels as an integer argument, which connectionFor casts back from state.range(0).
BENCHMARK(BareQuery)->Arg(int(db::Engine::Sqlite))->Arg(int(db::Engine::Postgres))->Unit(benchmark::kMillisecond);
BENCHMARK(DatasetOpen)->Arg(int(db::Engine::Sqlite))->Arg(int(db::Engine::Postgres))->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Created before the benchmarks run, because the fixtures open their databases lazily during
    // the run and Qt loads its SQL drivers as plugins through the application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
