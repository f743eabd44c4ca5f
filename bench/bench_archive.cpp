// Backup and opening of an archive of 100 000 debtors and 1 000 000 payments,
// each against its floor in the same run: SQLite's backup called directly,
// pg_dump / pg_restore run by hand with the same arguments. And the sweep of
// a /24 of loopback addresses (127.0.0.1-254, nothing else).
// Runs on SQLite, and on PostgreSQL when TULM_PG_PORT is set.

#include "core/schema/AppSchema.h"
#include "db/Archive.h"
#include "db/Tools.h"
#include "net/LanDiscovery.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace tulm;

namespace {

// Each debtor gets exactly ten payments, since 1 000 000 / 100 000 = 10 and the payment numbers
// are dealt out modulo Debtors.
constexpr int Debtors = 100000;
constexpr int Payments = 1000000;

struct Fixture {
    std::unique_ptr<test::TestDatabase> db;
    db::ConnectionParams target;
    QTemporaryDir dir;
    QString archive;

    explicit Fixture(db::Engine engine)
    {
        // The variable belongs to the whole process, so building the second engine's fixture
        // replaces the value set for the first.
        qputenv("TULM_TEST_ENGINE", db::engineName(engine).toUtf8());
        db = std::make_unique<test::TestDatabase>(QStringLiteral("bench-%1").arg(db::engineName(engine)));
        auto& c = db->connection();
        core::appSchema().create(c);
        // Either form yields one column i running from 1 to the given count. The recursive one
        // stops by itself, as the row where i equals the count adds no successor.
        const QString series = engine == db::Engine::Sqlite
                                   ? QStringLiteral("with recursive s(i) as (select 1 union all select i + 1 from s "
                                                    "where i < %1) select i from s")
                                   : QStringLiteral("select generate_series(1, %1) as i");
        db::Transaction tx(c);
        c.exec(QStringLiteral("insert into Debiteur (Num_Client, Num_Debiteur, Societe, Nom, Prenom, adresse, "
                              "Num_Code_Debiteur, utilisateur) select 1 + i % 500, i, 'Société ' || i, 'Nom' || i, "
                              "'Prénom' || i, i || ' rue des Oliviers', 'D2020' || i, 'agent' || (i % 20) from (") +
               series.arg(Debtors) + QStringLiteral(") g"));
        // A payment must carry the client of its debtor, so the client is worked out from the
        // debtor number: payment 100007 goes to debtor 8, hence to client 1 + 8 % 500 = 9, the
        // same client the insert above gave debtor 8.
        c.exec(QStringLiteral("insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Mode_reglement, "
                              "Montant, Observation) select 1 + (i % ") +
               QString::number(Debtors) + QStringLiteral(" + 1) % 500, i % ") + QString::number(Debtors) +
               QStringLiteral(" + 1, i, 'Espèce', i * 100, 'Versement ' || i from (") + series.arg(Payments) +
               QStringLiteral(") g"));
        // The backup below is handed parameters and not this connection, so it can count only on
        // rows already committed.
        tx.commit();
        target = db->params();
        target.database = db->params().database + QStringLiteral("_archive");
        archive = dir.filePath(QStringLiteral("bench.zqbak"));
        // The archive is made once, outside any timed loop; both opening benchmarks read this same
        // file.
        db::backupDatabase(db->params(), archive);
    }
    ~Fixture()
    {
        // An exception leaving a destructor would end the program, and dropping may fail, so a
        // failure here is swallowed.
        try {
            db::Connection::dropDatabase(target);
        } catch (...) {
        }
    }
};

// Made at first use, dropped before the program's statics go.
std::unique_ptr<Fixture> sqliteFixture, pgFixture;

// Callers ask for the fixture before their timing loop, which keeps the generation of the data out
// of the measured time.
Fixture& fixture(db::Engine engine)
{
    auto& f = engine == db::Engine::Sqlite ? sqliteFixture : pgFixture;
    if (!f)
        f = std::make_unique<Fixture>(engine);
    return *f;
}

void bareSqliteBackup(const QString& from, const QString& to)
{
    // Starts from a missing file, so that each iteration writes a whole new copy and not over the
    // pages of the last one.
    QFile::remove(to);
    sqlite3 *src = nullptr, *dst = nullptr;
    sqlite3_open_v2(QFile::encodeName(from).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(QFile::encodeName(to).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    // A page count of -1 copies all remaining pages in one call, with no pause between groups of
    // pages.
    sqlite3_backup_step(b, -1);
    // The backup object is finished before the two connections close, because a connection with an
    // unfinished backup is not really released by close_v2.
    sqlite3_backup_finish(b);
    sqlite3_close_v2(dst);
    sqlite3_close_v2(src);
}

QStringList connectionArgs(const db::ConnectionParams& p)
{
    // Both tools take these options. --no-password makes them fail where they would otherwise
    // prompt, so an unattended run cannot hang on a question.
    return {QStringLiteral("--no-password"), QStringLiteral("--host=") + p.host,
            QStringLiteral("--port=") + QString::number(p.port), QStringLiteral("--username=") + p.user,
            QStringLiteral("--dbname=") + p.database};
}

void byHand(const QString& tool, const QStringList& args)
{
    // execute() waits for the tool to end. It gives a negative value when the tool cannot start or
    // crashes, so the one test covers those cases and a failing exit code.
    if (QProcess::execute(db::findTool(tool), args) != 0)
        throw std::runtime_error("tool failed");
}

bool onPostgres(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("TULM_PG_PORT")) {
        // Marks the run as skipped; the caller must then return before it asks for the fixture,
        // which would need the server.
        state.SkipWithError("TULM_PG_PORT not set");
        return false;
    }
    return true;
}

db::Engine engineOf(benchmark::State& state)
{
    return state.range(0) == 0 ? db::Engine::Sqlite : db::Engine::Postgres;
}

void BM_Backup(benchmark::State& state)
{
    if (engineOf(state) == db::Engine::Postgres && !onPostgres(state))
        return;
    Fixture& f = fixture(engineOf(state));
    const QString file = f.dir.filePath(QStringLiteral("b.zqbak"));
    for (auto _ : state)
        db::backupDatabase(f.db->params(), file);
}

void BM_Backup_Floor(benchmark::State& state)
{
    if (engineOf(state) == db::Engine::Postgres && !onPostgres(state))
        return;
    Fixture& f = fixture(engineOf(state));
    const QString file = f.dir.filePath(QStringLiteral("floor.zqbak"));
    for (auto _ : state) {
        if (engineOf(state) == db::Engine::Sqlite)
            bareSqliteBackup(f.db->params().sqliteFile(), file);
        else
            byHand(QStringLiteral("pg_dump"),
                   QStringList{QStringLiteral("--format=custom"), QStringLiteral("--file=") + file} +
                       connectionArgs(f.db->params()));
    }
}

void BM_Open(benchmark::State& state)
{
    if (engineOf(state) == db::Engine::Postgres && !onPostgres(state))
        return;
    Fixture& f = fixture(engineOf(state));
    for (auto _ : state) {
        db::restoreDatabase(f.target, f.archive);
        // The connection lives for one iteration: its destruction is part of the time, and it is
        // gone before the next restore replaces the database.
        db::Connection c(QStringLiteral("opened"));
        c.open(f.target);
    }
}

void BM_Open_Floor(benchmark::State& state)
{
    if (engineOf(state) == db::Engine::Postgres && !onPostgres(state))
        return;
    Fixture& f = fixture(engineOf(state));
    for (auto _ : state) {
        if (engineOf(state) == db::Engine::Sqlite) {
            bareSqliteBackup(f.archive, f.target.sqliteFile());
        } else {
            // pg_restore is run without --create, so it fills a database that must already exist.
            // The last iteration left a full one, hence the drop and the new, empty database.
            db::Connection::dropDatabase(f.target);
            db::Connection::createDatabase(f.target);
            byHand(QStringLiteral("pg_restore"), connectionArgs(f.target) << f.archive);
        }
        db::Connection c(QStringLiteral("opened"));
        c.open(f.target);
    }
}

// 254 loopback hosts on a port where nobody listens, and one silent listener
// that keeps its group waiting for the whole window.
void BM_Sweep24(benchmark::State& state)
{
    QTcpServer silent;
    // Port 0 lets the system choose a free port. The listener is bound to this one address only,
    // and no code here accepts or answers what connects to it.
    silent.listen(QHostAddress(QStringLiteral("127.0.0.77")), 0);
    QList<quint32> targets;
    const quint32 base = net::ipFromText(QStringLiteral("127.0.0.0"));
    for (quint32 i = 1; i <= 254; ++i)
        targets << base + i;
    for (auto _ : state)
        benchmark::DoNotOptimize(net::sweepPostgres(targets, silent.serverPort()));
}

} // namespace

// Arg 0 is SQLite and 1 PostgreSQL, as engineOf reads them. The fixed count of 3 stops the library
// from searching for its own number of iterations.
BENCHMARK(BM_Backup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Backup_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sweep24)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixtures are released while the QCoreApplication still exists. Left to static
    // destruction, they would drop their databases after it was gone.
    sqliteFixture.reset();
    pgFixture.reset();
    return 0;
}
