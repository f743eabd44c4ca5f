// The cash book on 100 000 movements, each step against its bare query,
// measured in the same run:
//  - opening the cash book (window built and shown, every movement read into
//    its grid) against a bare QSqlQuery loop over the movements;
//  - the cash-box check of a validation (transaction, the account's row
//    held, the validated balance read) against the bare balance query.
// Data: 100 000 movements, 60 % on the cash box and the rest over 20 other
// accounts, nine in ten validated, in and out alternately. Runs on SQLite,
// then on PostgreSQL when TULM_PG_PORT is set.
#include "support/Data1Fixture.h"

#include "backoffice/CaisseStore.h"
#include "backoffice/U_Encaissement_decaissement.h"
#include "db/Connection.h"
#include "sys/RegionalFormats.h"
#include "widgets/ScriptedMessages.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Money;

namespace {

// BareMovements and CashBookOpen both compare their row count with this number, so the table must
// hold no movement but the generated ones.
constexpr int Rows = 100000;

// Owns the data of one engine. The fixture is declared after the temporary folder, so it is
// destroyed first, while the folder still exists.
struct Bureau {
    QTemporaryDir config;
    std::unique_ptr<data1test::Fixture> fx;

    explicit Bureau(db::Engine engine)
    {
        // The fixture takes no engine argument, so the variable has to be set before it is built.
        qputenv("TULM_TEST_ENGINE", db::engineName(engine).toUtf8());
        data1test::isolateWorkstation(config);
        fx = std::make_unique<data1test::Fixture>();
        fx->setAllRights(true);
        db::Connection& c = fx->setup();
        // One transaction around the whole load, so that the 100 000 rows are not committed one by
        // one.
        db::Transaction tx(c);
        for (int a = 1; a <= 20; ++a)
            c.exec(u"insert into Comptes (Compte1, Type1) values (:c, 'Espéce')"_s,
                   {{u"c"_s, QStringLiteral("BANQUE %1").arg(a)}});
        c.exec(u"insert into Categorie (Categorie, Encaissement) values ('Vente', :t), ('Achat', :f)"_s,
               {{u"t"_s, true}, {u"f"_s, false}});
        // Built once outside the loop; each pass binds all eleven values again, so nothing is left
        // over from the row before.
        db::Query ins(c, u"insert into Encaissement_Decaissement (Num, Datep, Valide, Categorie, Motif, Compte1, "
                         "mode_reglement, Montant, Encaissement_Decaissement, utilisateur, Date_heur) values "
                         "(:n, :d, :v, :c, :m, :a, :r, :mt, :s, :u, :h)"_s);
        const QDateTime debut(QDate(2024, 1, 1), QTime(8, 0));
        for (int i = 1; i <= Rows; ++i) {
            // Multiples of 10 are not validated, and their direction and time stay null. Being
            // even and multiples of 5, they are all incoming rows of the cash box, which leaves 50
            // 000 validated rows out of its 60 000. For example, i = 7 is a validated outgoing row
            // of CAISSE, and i = 8 a validated incoming row of BANQUE 9.
            const bool entree = i % 2 == 0;
            const bool valide = i % 10 != 0;
            ins.bind(u"n"_s, i)
                .bind(u"d"_s, QDateTime(debut.date().addDays(i % 900), QTime()))
                .bind(u"v"_s, valide)
                .bind(u"c"_s, entree ? u"Vente"_s : u"Achat"_s)
                .bind(u"m"_s, QStringLiteral("Motif %1").arg(i))
                .bind(u"a"_s, i % 5 < 3 ? u"CAISSE"_s : QStringLiteral("BANQUE %1").arg(1 + i % 20))
                .bind(u"r"_s, u"Espéce"_s)
                .bind(u"mt"_s, QVariant::fromValue(Money::fromCents(1000 + i % 50000)))
                .bind(u"s"_s, valide ? QVariant(entree ? u"Encaissement"_s : u"Décaissement"_s) : QVariant())
                .bind(u"u"_s, u"agent1"_s)
                .bind(u"h"_s, valide ? QVariant(debut.addSecs(i * 60)) : QVariant());
            ins.exec();
        }
        tx.commit();
    }
};

// One engine's data at a time: the data module is a single instance.
std::unique_ptr<Bureau> courant;
// Meaningful only while courant is set; bureau() tests the pointer first.
db::Engine moteurCourant;

// Gives the data of the engine passed through Arg, building it on first use. Callers do this
// before their timing loop, so generation is not measured. On null the benchmark is already marked
// as skipped and the caller just returns.
Bureau* bureau(benchmark::State& state)
{
    const auto engine = static_cast<db::Engine>(state.range(0));
    if (engine == db::Engine::Postgres && qEnvironmentVariableIsEmpty("TULM_PG_PORT")) {
        state.SkipWithError("PostgreSQL not started");
        return nullptr;
    }
    if (!courant || moteurCourant != engine) {
        // The old data goes before the new is built; assigning directly would keep two fixtures
        // alive during construction. The engine is noted last, once the data is complete.
        courant.reset();
        courant = std::make_unique<Bureau>(engine);
        moteurCourant = engine;
    }
    return courant.get();
}

void BareMovements(benchmark::State& state)
{
    Bureau* b = bureau(state);
    if (!b)
        return;
    for (auto _ : state) {
        std::vector<std::vector<QVariant>> rows;
        QSqlQuery q(b->fx->d().C1.database());
        // Has to be set before exec; it lets the driver drop rows already read instead of keeping
        // them for scrolling back.
        q.setForwardOnly(true);
        q.exec(u"select * from Encaissement_Decaissement"_s);
        // The column count is known only after exec, and is read once because record() builds a
        // new object at each call.
        const int n = q.record().count();
        while (q.next()) {
            std::vector<QVariant> row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.push_back(q.value(i));
            rows.push_back(std::move(row));
        }
        // A query that failed would leave rows empty and be reported here too.
        if (rows.size() != Rows)
            state.SkipWithError("wrong row count");
    }
}

void CashBookOpen(benchmark::State& state)
{
    Bureau* b = bureau(state);
    if (!b)
        return;
    // The scope object is declared after the messages it refers to, so it is released before them.
    widgets::ScriptedMessages messages;
    widgets::ScopedMessages scoped(messages);
    for (auto _ : state) {
        // The window is local to the iteration: its construction, first events, closing and
        // destruction are all timed.
        TF_Encaissement_decaissement w;
        w.show();
        QApplication::processEvents();
        if (b->fx->d().Encaissement_Decaissement.recordCount() != Rows)
            state.SkipWithError("wrong row count");
        w.close();
    }
}

void BareBalance(benchmark::State& state)
{
    Bureau* b = bureau(state);
    if (!b)
        return;
    for (auto _ : state) {
        QSqlQuery q(b->fx->d().C1.database());
        // Outgoing amounts are negated by the else branch. It would catch a null direction as
        // well, but only unvalidated rows have one, and the Valide filter drops them.
        q.prepare(u"select sum(case when Encaissement_Decaissement = ? then Montant else -Montant end) "
                  "from Encaissement_Decaissement where Compte1 = ? and Valide = ?"_s);
        q.addBindValue(u"Encaissement"_s);
        q.addBindValue(u"CAISSE"_s);
        q.addBindValue(b->fx->d().C1.dialect().toDb(true, db::Type::Bool));
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0));
    }
}

void CashBoxCheck(benchmark::State& state)
{
    Bureau* b = bureau(state);
    if (!b)
        return;
    db::Connection& c = b->fx->d().C1;
    for (auto _ : state) {
        // The account is locked before its balance is read, and stays locked until the commit;
        // reading first would let another validation change the balance in between. Taking and
        // releasing the lock are part of the measured time.
        db::Transaction tx(c);
        backoffice::CaisseStore::verrouillerCompte(c, u"CAISSE"_s);
        const Money solde = backoffice::CaisseStore::solde(c, u"CAISSE"_s);
        benchmark::DoNotOptimize(solde);
        tx.commit();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which loads its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    sys::regional::pinLocalTimeZone(); // as the program does at start
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The engine is the outer loop because bureau() keeps one engine's data at a time: grouping by
    // benchmark instead would generate the data again at each switch.
    for (const db::Engine e : {db::Engine::Sqlite, db::Engine::Postgres}) {
        const std::string suffix = "/" + db::engineName(e).toStdString();
        benchmark::RegisterBenchmark(("BareMovements" + suffix).c_str(), BareMovements)
            ->Arg(int(e))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CashBookOpen" + suffix).c_str(), CashBookOpen)
            ->Arg(int(e))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BareBalance" + suffix).c_str(), BareBalance)
            ->Arg(int(e))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CashBoxCheck" + suffix).c_str(), CashBoxCheck)
            ->Arg(int(e))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroyed here, while the QApplication still exists; a global would otherwise outlive main.
    courant.reset();
    return 0;
}
