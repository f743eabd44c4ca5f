// The debtor import on a workbook of 100 000 rows x 41 columns written by
// our own spreadsheet writer, each step against its floor in the same run:
//  - reading and checking (LireClasseurImport) against a bare streaming read
//    of the same sheet (time), and against a streaming read that keeps every
//    row's values (memory, heap in use afterwards);
//  - the same workbook read by openpyxl in read-only mode (time);
//  - importing the rows (ImportDebiteurStore: savepoint per row, batches of
//    1 000) against a bare loop of the statements its rules need, batched the
//    same way; the import is timed per tenth of the rows, so the last tenth
//    can be compared with the first.
// TULM_BENCH_ROWS changes the number of rows. The import runs on SQLite, then
// on PostgreSQL when TULM_PG_PORT is set. Besides wall time, the steps report
// the CPU time of this process and of the PostgreSQL server process.

#include "core/tst_data1_fixture.h"

#include "casework/ImportDebiteur.h"
#include "casework/ImportDebiteurStore.h"
#include "casework/U_Debiteur.h"
#include "casework/U_Importer_Excel_Debiteur.h"
#include "core/Codes.h"
#include "core/schema/AppSchema.h"
#include "db/Schema.h"
#include "sheet/XlsxReader.h"
#include "sheet/XlsxWriter.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace tulm;
using namespace Qt::StringLiterals;
using namespace tulm::casework;

namespace {

int rows()
{
    return qEnvironmentVariableIntValue("TULM_BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("TULM_BENCH_ROWS")
                                                               : 100000;
}

double heapMB()
{
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
}

// CPU time of this process so far, in ms.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// CPU time so far of the PostgreSQL server process serving `c` (its user and
// system time from /proc, the server running on this machine), in ms; 0 on
// SQLite, whose work is done in this process.
double serverCpuMs(db::Connection& c)
{
    if (c.engine() != db::Engine::Postgres)
        return 0;
    const qint64 pid = c.scalar(u"select pg_backend_pid()"_s).toLongLong();
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command name, which ends with the last ')'.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return 0;
    return double(f[11].toLongLong() + f[12].toLongLong()) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// Wall, process CPU and server CPU time of a stretch of work.
struct Chrono {
    explicit Chrono(db::Connection& c) : c(c) { restart(); }
    void restart()
    {
        wall.start();
        cpu = cpuMs();
        server = serverCpuMs(c);
    }
    // The figures since the start, under `name` in the counters.
    void report(benchmark::State& state, const std::string& name) const
    {
        state.counters[name + "_ms"] = double(wall.nsecsElapsed()) / 1e6;
        state.counters[name + "_cpu_ms"] = cpuMs() - cpu;
        if (c.engine() == db::Engine::Postgres)
            state.counters[name + "_server_cpu_ms"] = serverCpuMs(c) - server;
    }
    db::Connection& c;
    QElapsedTimer wall;
    double cpu = 0, server = 0;
};

// A file of the run, made once in a temporary folder, its making timed.
QString fabriquer(const QString& nom, int lignes, const std::function<void(const QString&)>& ecrire)
{
    static QTemporaryDir dir;
    const QString p = dir.filePath(nom);
    QElapsedTimer t;
    t.start();
    ecrire(p);
    std::fprintf(stderr, "%s: %d rows written in %lld ms\n", qPrintable(nom), lignes, t.elapsed());
    return p;
}

// The workbook: the template's titles, then rows made from its two examples
// with the names, phones and amounts varied.
const QString& workbook()
{
    static const QString path = fabriquer(u"debiteurs.xlsx"_s, rows(), [](const QString& p) {
        sheet::XlsxWriter w(p);
        w.addSheet(u"Débiteurs"_s);
        const auto& colonnes = colonnesImport();
        for (int c = 0; c < NbColonnesImport; ++c)
            w.writeText(0, c, QString::fromUtf16(colonnes[c].titre));
        for (int r = 1; r <= rows(); ++r) {
            for (int c = 0; c < NbColonnesImport; ++c) {
                QString v = QString::fromUtf16(r % 2 ? colonnes[c].exemple1 : colonnes[c].exemple2);
                if (c == ColMontant)
                    w.writeNumber(r, c, 1000 + r * 1.5);
                else if (c == ColNom || c == ColSociete)
                    w.writeText(r, c, v.isEmpty() ? QString() : v + u' ' + QString::number(r));
                else if (!v.isEmpty())
                    w.writeText(r, c, v);
            }
        }
        w.close();
    });
    return path;
}

// The same rows as a legacy .xls written by xlwt: as many as the format
// holds (65 536 rows, the titles and 65 535 debtors).
const QString& classeurXls()
{
    static const QString path = fabriquer(u"debiteurs.xls"_s, std::min(rows(), 65535), [](const QString& p) {
        QProcess python;
        python.start(u"/usr/bin/python3"_s,
                     {u"-c"_s,
                      u"import sys, openpyxl, xlwt\n"
                      "src = openpyxl.load_workbook(sys.argv[1], read_only=True).active\n"
                      "wb = xlwt.Workbook(); ws = wb.add_sheet('Debiteurs')\n"
                      "for r, row in enumerate(src.iter_rows(values_only=True)):\n"
                      "    if r >= 65536: break\n"
                      "    for c, v in enumerate(row):\n"
                      "        if v is not None: ws.write(r, c, v)\n"
                      "wb.save(sys.argv[2])\n"_s,
                      workbook(), p});
        if (!python.waitForFinished(-1) || python.exitCode() != 0)
            qFatal("xlwt: %s", python.readAllStandardError().constData());
    });
    return path;
}

void BM_StreamFloor(benchmark::State& state)
{
    for (auto _ : state) {
        qint64 cells = 0;
        sheet::XlsxReader(workbook()).forEachRowOfActiveSheet([&](int, const QVariantList& v) { cells += v.size(); });
        benchmark::DoNotOptimize(cells);
    }
}

void BM_StreamKeepingRows(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = heapMB();
        QList<QVariantList> kept;
        sheet::XlsxReader(workbook()).forEachRowOfActiveSheet([&](int, const QVariantList& v) { kept << v; });
        state.counters["heap_MB"] = heapMB() - before;
    }
}

void BM_ReadAndCheck(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = heapMB();
        const LectureImport l = LireClasseurImport(workbook(), 2);
        state.counters["heap_MB"] = heapMB() - before;
        if (l.correctes != rows())
            state.SkipWithError("rows refused");
    }
}

void BM_OpenpyxlReadOnly(benchmark::State& state)
{
    const QString script = u"import sys, openpyxl\n"
                           "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                           "n = 0\n"
                           "for row in wb.active.iter_rows(values_only=True):\n"
                           "    n += len(row)\n"
                           "print(n)\n"_s;
    for (auto _ : state) {
        QProcess p;
        p.start(u"/usr/bin/python3"_s, {u"-c"_s, script, workbook()});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            state.SkipWithError("openpyxl failed");
    }
}

// One engine's database with a client, the fee brackets and the rows read.
struct Office {
    QTemporaryDir config;
    widgets::ScriptedMessages messages;
    widgets::ScopedMessages scopedMessages{messages};
    std::unique_ptr<data1test::Fixture> fx;
    LectureImport lecture;
    QList<LigneExcel> lignes;
    QList<int> numeros;

    explicit Office(db::Engine engine)
    {
        data1test::isolateWorkstation(config);
        qputenv("TULM_TEST_ENGINE", db::engineName(engine).toUtf8());
        fx = std::make_unique<data1test::Fixture>();
        fx->setAllRights(true);
        db::Dataset& c = fx->d().Client;
        c.open();
        c.append();
        c[u"Societe"_s] = u"CREANCIER"_s;
        c.post();
        fx->setup().exec(u"insert into Taux_HONORAIRES (De, A, Taux_HONORAIRES) values (:d, :a, :t)"_s,
                         {{u"d"_s, QVariant::fromValue(db::Money())},
                          {u"a"_s, QVariant::fromValue(db::Money::fromUnits(1000000000))},
                          {u"t"_s, QVariant::fromValue(db::Money::fromUnits(10))}});
        lecture = LireClasseurImport(workbook(), 2);
        for (const auto& l : std::as_const(lecture.lignes)) {
            lignes << l.textes;
            numeros << l.numero;
        }
    }
    // No debtor left, and on PostgreSQL no dead row either: each step starts
    // from the table a new office has, whatever ran before it.
    void vider()
    {
        fx->setup().exec(u"delete from Debiteur"_s);
        fx->setup().exec(u"delete from Debiteur_Import"_s);
        if (fx->setup().engine() == db::Engine::Postgres)
            fx->setup().exec(u"vacuum analyze Debiteur"_s);
    }
    db::Connection& c() { return fx->d().C1; }
};

// The offices of the run, by engine; gone before the application.
std::unique_ptr<Office> offices[2];

Office& office(db::Engine engine)
{
    auto& o = offices[engine == db::Engine::Postgres ? 1 : 0];
    if (!o)
        o = std::make_unique<Office>(engine);
    return *o;
}

db::Engine engineOf(const benchmark::State& state)
{
    return state.range(0) ? db::Engine::Postgres : db::Engine::Sqlite;
}

void BM_Import(benchmark::State& state)
{
    Office& o = office(engineOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        o.vider();
        state.ResumeTiming();
        TData1& d = o.fx->d();
        const Chrono tout(o.c());
        ImportDebiteurStore store(d, d.Client.value(u"Num_Client"_s));
        const qsizetype dixieme = o.lignes.size() / 10;
        double premier = 0, dernier = 0;
        for (int t = 0; t < 10; ++t) {
            const Chrono dixiemes(o.c());
            const int n = store.importerTout(o.lignes.mid(t * dixieme, dixieme), o.numeros.mid(t * dixieme, dixieme),
                                             o.lecture.presents, o.lecture.empreinte, [](int, const QString&) {})
                              .importes;
            if (n != dixieme)
                state.SkipWithError("rows failed");
            if (t == 0 || t == 9)
                dixiemes.report(state, t == 0 ? "first_tenth" : "last_tenth");
            (t == 0 ? premier : dernier) = double(dixiemes.wall.nsecsElapsed()) / 1e6;
        }
        state.counters["last_over_first"] = dernier / premier;
        tout.report(state, "all");
    }
}

// The whole road from the debtor file's menu: "Importer des débiteurs depuis
// Excel...", the file chosen (read, recognised, checked, previewed), the
// import confirmed, every row imported and the debtor list reread.
void BM_MenuImport(benchmark::State& state, db::Engine engine, bool xls)
{
    Office& o = office(engine);
    const QString fichier = xls ? classeurXls() : workbook();
    const int attendus = xls ? std::min(rows(), 65535) : rows();
    qlonglong importes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        o.vider();
        o.fx->d().Debiteur.close();
        o.fx->d().Debiteur.open();
        state.ResumeTiming();
        widgets::ScriptedModalRunner runner;
        widgets::ScopedModalRunner scopedRunner{runner};
        // The two steps apart: the file read, checked and previewed, then
        // the rows imported and the debtor list reread.
        runner.on(u"TF_Importer_Excel_Debiteur"_s, [&](QDialog& d) {
            auto& w = static_cast<TF_Importer_Excel_Debiteur&>(d);
            Chrono etape(o.c());
            o.messages.answerFile(fichier);
            w.BtnFichierClick();
            etape.report(state, "read");
            etape.restart();
            o.messages.answerConfirm(true);
            w.BtnImporterClick();
            etape.report(state, "import");
            return int(QDialog::Accepted);
        });
        {
            const Chrono tout(o.c());
            TF_Debiteur debiteurs;
            debiteurs.findChild<QAction*>(u"Importer_Excel"_s)->trigger();
            tout.report(state, "all");
        }
        importes = o.fx->count(u"select count(*) from Debiteur"_s);
        if (importes != attendus)
            state.SkipWithError("rows missing");
    }
    state.counters["rows"] = double(importes);
}

// The statements the import needs and nothing else: the same insert (every
// column the import writes) and the code update per row in a savepoint,
// batches of 1 000, with the values made beforehand.
void BM_ImportFloor(benchmark::State& state)
{
    Office& o = office(engineOf(state));
    const QDate contrat(2026, 3, 15);
    db::Connection& c = o.c();
    const QVariant client = o.fx->d().Client.value(u"Num_Client"_s);
    // Every column the import writes: those of the row it stores.
    QStringList colonnes;
    {
        o.vider();
        ImportDebiteurStore store(o.fx->d(), client);
        store.importer(o.lignes.first(), o.lecture.presents);
        colonnes = store.colonnesEcrites();
    }
    const auto* table = core::appSchema().table(u"Debiteur");
    QList<db::Type> types;
    for (const QString& nom : colonnes)
        for (const db::Column& col : table->columns)
            if (col.name == nom)
                types << col.type;
    QHash<QString, int> gabarit;
    for (int i = 0; i < NbColonnesImport; ++i)
        gabarit.insert(QString::fromUtf16(colonnesImport()[i].champ), i);
    // Every row's values, as the import would bind them.
    std::vector<QVariantList> valeurs;
    for (qsizetype r = 0; r < o.lignes.size(); ++r) {
        QVariantList v;
        for (qsizetype k = 0; k < colonnes.size(); ++k) {
            const QString texte = gabarit.contains(colonnes[k]) ? o.lignes[r][gabarit[colonnes[k]]] : QString();
            switch (types[k]) {
            case db::Type::Money:
                v << QVariant::fromValue(db::Money::parse(texte).value_or(db::Money()));
                break;
            case db::Type::Bool:
                v << false;
                break;
            case db::Type::Date:
                v << contrat;
                break;
            case db::Type::Time:
                v << QTime(10, 0);
                break;
            case db::Type::Integer:
            case db::Type::BigInt:
                v << (colonnes[k] == u"Num_Client" ? client : QVariant(r + 1));
                break;
            default:
                v << (colonnes[k] == u"Num_Code_Debiteur" ? core::codeDebiteurProvisoire(contrat, r + 1) : texte);
            }
        }
        valeurs.push_back(v);
    }
    QStringList parametres;
    for (const QString& nom : colonnes)
        parametres << u':' + nom;
    for (auto _ : state) {
        state.PauseTiming();
        o.vider();
        state.ResumeTiming();
        const Chrono tout(c);
        db::Query insert(c);
        insert.prepare(u"insert into Debiteur ("_s + colonnes.join(u", "_s) + u") values ("_s + parametres.join(u", "_s)
                       + u")"_s);
        db::Query update(c);
        update.prepare(u"update Debiteur set Num_Code_Debiteur = :code where Num_Client = :c and Num_Debiteur = :n"_s);
        for (qsizetype debut = 0; debut < o.lignes.size(); debut += 1000) {
            db::Transaction tr(c);
            for (qsizetype i = debut; i < std::min<qsizetype>(debut + 1000, o.lignes.size()); ++i) {
                c.begin();
                for (qsizetype k = 0; k < colonnes.size(); ++k)
                    insert.bind(colonnes[k], valeurs[i][k], types[k]);
                insert.exec();
                update.bind(u"code"_s, core::codeDebiteurConfirme(contrat, i + 1), db::Type::Text)
                    .bind(u"c"_s, client, db::Type::Integer)
                    .bind(u"n"_s, i + 1, db::Type::Integer)
                    .exec();
                c.commit();
            }
            tr.commit();
            // As the import does: the plans remade once the first batch is in.
            if (debut == 0 && c.engine() == db::Engine::Postgres)
                c.exec(u"analyze Debiteur"_s);
        }
        tout.report(state, "all");
    }
}

} // namespace

BENCHMARK(BM_StreamFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StreamKeepingRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadAndCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenpyxlReadOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.contains(u"does not support raise()"))
            previous(type, context, text);
    });
    QApplication app(argc, argv);
    workbook(); // written before anything is timed
    // One engine after the other: both offices' data modules share the
    // connection names, and the window reaches the data module through Data1.
    QList<db::Engine> engines{db::Engine::Sqlite};
    if (qEnvironmentVariableIsSet("TULM_PG_PORT"))
        engines << db::Engine::Postgres;
    for (const db::Engine engine : engines) {
        const std::string e = engine == db::Engine::Postgres ? "postgresql" : "sqlite";
        const int arg = engine == db::Engine::Postgres ? 1 : 0;
        benchmark::RegisterBenchmark(("BM_ImportFloor/" + e).c_str(), BM_ImportFloor)
            ->Arg(arg)->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark(("BM_Import/" + e).c_str(), BM_Import)
            ->Arg(arg)->Unit(benchmark::kMillisecond)->Iterations(1);
        for (const bool xls : {false, true})
            benchmark::RegisterBenchmark(("BM_MenuImport/" + std::string(xls ? "xls/" : "xlsx/") + e).c_str(),
                                         BM_MenuImport, engine, xls)
                ->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    offices[1].reset(); // the last one connected first
    offices[0].reset();
    return 0;
}
