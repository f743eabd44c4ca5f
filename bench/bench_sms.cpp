// The SMS gateway's own costs, each against its floor in the same run:
//  - the history row written when the gateway answers "SMS has been sent"
//    (server time read, row inserted), against a bare prepared INSERT;
//  - the PDU encoding and decoding of 10 000 texts (figures only);
//  - the templates window opened on 10 000 templates (built, shown, list
//    filled with its lengths), against a bare query loop over the same rows
//    that keeps them (and, for the record, one that keeps nothing).
// SQLite by default; TULM_TEST_ENGINE=postgresql with scripts/pg-test for
// PostgreSQL.

#include "LectureNue.h"
#include "support/Data1Fixture.h"

#include "sms/Pdu.h"
#include "sms/SmsStore.h"
#include "sms/U_Message_SMS.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <ctime>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Templates = 10000;
constexpr int Texts = 10000;

struct Office {
    QTemporaryDir config;
    std::unique_ptr<data1test::Fixture> fx;
    Office()
    {
        data1test::isolateWorkstation(config);
        fx = std::make_unique<data1test::Fixture>();
        fx->addClientAndDebtor();
    }
};

Office& office()
{
    static Office o;
    return o;
}

void HistoryFloor(benchmark::State& state)
{
    auto& fx = *office().fx;
    QSqlQuery q(fx.d().C1.database());
    q.prepare(u"INSERT INTO Debiteur_SMS (Num_Client, Num_Debiteur, date_Envoi, utilisateur, Message1) "
              "VALUES (?, ?, ?, ?, ?)"_s);
    // The history's key holds the stamp: one millisecond apart, as the server clock would give them.
    static QDateTime stamp(QDate(2020, 1, 1), QTime(0, 0));
    for (auto _ : state) {
        stamp = stamp.addMSecs(1);
        q.addBindValue(1);
        q.addBindValue(1);
        q.addBindValue(fx.d().C1.engine() == tulm::db::Engine::Sqlite ? QVariant(stamp.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s))
                                                                      : QVariant(stamp));
        q.addBindValue(u"agent1"_s);
        q.addBindValue(u"Rappel: votre échéance est due."_s);
        if (!q.exec())
            state.SkipWithError("insert");
    }
}

void HistoryWrite(benchmark::State& state)
{
    auto& fx = *office().fx;
    const tulm::sms::HandOver h{u"Debiteur"_s, {1, 1}, u"0661234567"_s, u"Rappel: votre échéance est due."_s};
    static QDateTime stamp(QDate(2024, 1, 1), QTime(0, 0));
    fx.d().C1.setClockOverride([] { return stamp = stamp.addMSecs(1); });
    for (auto _ : state)
        tulm::sms::SmsStore::writeHistory(fx.d().C1, h, fx.d().currentUser(), fx.d().GetDateHeureServer());
}

QStringList texts()
{
    QStringList out;
    for (int i = 0; i < Texts; ++i)
        out << (i % 3 == 0 ? u"مرحبا، المبلغ المستحق %1 دج"_s.arg(i)
                           : u"Rappel: votre échéance n°%1 est due [dossier %2]."_s.arg(i).arg(i * 7));
    return out;
}

void PduEncode(benchmark::State& state)
{
    const QStringList t = texts();
    for (auto _ : state)
        for (const QString& s : t)
            benchmark::DoNotOptimize(tulm::sms::encodeSubmit(u"0661234567"_s, s, false));
}

void PduDecode(benchmark::State& state)
{
    // Received texts: the submitted PDUs turned into DELIVER ones.
    QList<QByteArray> pdus;
    for (const QString& s : texts()) {
        const tulm::sms::FittedText f = tulm::sms::fitOneMessage(s);
        QByteArray ud;
        int udl = 0;
        if (f.coding == tulm::sms::Coding::Gsm7) {
            const QByteArray septets = *tulm::sms::toGsm7(f.text);
            udl = septets.size();
            ud = tulm::sms::packSeptets(septets);
        } else {
            for (QChar c : f.text) {
                ud += char(c.unicode() >> 8);
                ud += char(c.unicode() & 0xFF);
            }
            udl = ud.size();
        }
        pdus << "00040A816016325476" + QByteArray(f.coding == tulm::sms::Coding::Gsm7 ? "0000" : "0008") +
                    "62010170000000" + QByteArray::number(udl, 16).rightJustified(2, '0') + ud.toHex();
    }
    for (auto _ : state)
        for (const QByteArray& p : pdus)
            benchmark::DoNotOptimize(tulm::sms::decodeIncoming(p));
}

// Processor time of the whole process (every thread), in milliseconds: the
// machine's other work weighs on it far less than on the wall clock.
double processorMs()
{
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

void seedTemplates()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto& fx = *office().fx;
    QSqlQuery q(fx.setup().database());
    fx.setup().begin();
    q.prepare(u"INSERT INTO Message_SMS (Message1, Message_FR, Message_AR) VALUES (?, ?, ?)"_s);
    for (int i = 0; i < Templates; ++i) {
        q.addBindValue(u"Modèle %1"_s.arg(i, 5, 10, QChar(u'0')));
        q.addBindValue(u"Rappel n°%1: merci de régler votre échéance."_s.arg(i));
        q.addBindValue(u"تذكير رقم %1: يرجى تسديد القسط."_s.arg(i));
        q.exec();
    }
    fx.setup().commit();
    // The rows written back into the database file: left in the write-ahead
    // log, every read of a page would look it up there first, as a fresh
    // import does until SQLite's next checkpoint, and the runs would differ
    // by whether one had happened.
    if (fx.setup().engine() == tulm::db::Engine::Sqlite)
        q.exec(u"pragma wal_checkpoint(truncate)"_s);
}

// One bare forward-only read of the templates per iteration, timed (wall
// and processor) from the query's start to `consume`'s end; `after` runs
// outside the timed part.
template <typename Consume, typename After>
void timeTemplateReads(benchmark::State& state, const QString& sql, Consume consume, After after)
{
    seedTemplates();
    auto& fx = *office().fx;
    double cpu = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = processorMs();
        QSqlQuery q(fx.d().C1.database());
        q.setForwardOnly(true);
        q.exec(sql);
        consume(q);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        cpu += processorMs() - cpu0;
        after();
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}

// The floor: a bare forward-only query loop over the templates that keeps
// every row as a vector of its values, as the other list windows' floors do
// (a window must hold the rows it lists). The rows are dropped after the
// timed part, as the window's are when it closes.
void TemplatesFloor(benchmark::State& state)
{
    tulm::bench::LignesGardees rows;
    timeTemplateReads(
        state, u"SELECT * FROM Message_SMS"_s, [&](QSqlQuery& q) { tulm::bench::garderLignes(q, rows); },
        [&] {
            if (rows.size() != size_t(Templates))
                state.SkipWithError("rows");
            rows.clear();
        });
}

// The same loop keeping nothing: each value read and dropped at once. It
// shows what keeping 10 000 rows costs the floor by itself.
void TemplatesBareLoop(benchmark::State& state)
{
    timeTemplateReads(
        state, u"SELECT Message1, Message_FR, Message_AR FROM Message_SMS"_s,
        [](QSqlQuery& q) {
            qsizetype n = 0;
            while (q.next())
                n += q.value(0).toString().size() + q.value(1).toString().size() + q.value(2).toString().size();
            benchmark::DoNotOptimize(n);
        },
        [] {});
}

// The data module's dataset alone (rows read, lengths calculated), to tell
// the data layer's share of the window's time from the grid's.
void TemplatesDataset(benchmark::State& state)
{
    seedTemplates();
    auto& d = office().fx->d();
    double cpu = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = processorMs();
        d.Message_SMS.open();
        if (d.Message_SMS.recordCount() != Templates)
            state.SkipWithError("rows");
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        cpu += processorMs() - cpu0;
        d.Message_SMS.close();
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}

// One window opened and closed: its steps, timed.
struct WindowSteps {
    qint64 built = 0, shown = 0, painted = 0;
    double cpuMs = 0;
    bool filled = false;
};

[[gnu::noinline]] WindowSteps openTemplatesWindow()
{
    WindowSteps s;
    QElapsedTimer t;
    t.start();
    const double cpu0 = processorMs();
    TF_Message_SMS form;
    s.built = t.nsecsElapsed();
    form.show();
    s.shown = t.nsecsElapsed();
    QCoreApplication::processEvents();
    s.filled = form.grid()->rowCount() == Templates;
    s.painted = t.nsecsElapsed();
    s.cpuMs = processorMs() - cpu0;
    form.close();
    return s;
}

void TemplatesWindow(benchmark::State& state)
{
    seedTemplates();
    // A first window loads the fonts and the styles' caches, as any window
    // opened before this one in a session would have.
    openTemplatesWindow();
    // Where the time goes, per window: building it, showing it (the list
    // read, the grid filled and sized), painting it.
    qint64 build = 0, show = 0, paint = 0;
    double cpu = 0;
    for (auto _ : state) {
        const WindowSteps s = openTemplatesWindow();
        if (!s.filled)
            state.SkipWithError("rows");
        state.SetIterationTime(s.painted / 1e9);
        cpu += s.cpuMs;
        build += s.built;
        show += s.shown - s.built;
        paint += s.painted - s.shown;
    }
    const double n = double(state.iterations()) * 1e6;
    state.counters["build_ms"] = double(build) / n;
    state.counters["show_ms"] = double(show) / n;
    state.counters["paint_ms"] = double(paint) / n;
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says so at every window shown.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.contains(u"propagateSizeHints"))
            previous(type, context, text);
    });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("HistoryFloor", HistoryFloor)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("HistoryWrite", HistoryWrite)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PduEncode10000", PduEncode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PduDecode10000", PduDecode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TemplatesBareLoop", TemplatesBareLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TemplatesFloor", TemplatesFloor)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TemplatesDataset", TemplatesDataset)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TemplatesWindow", TemplatesWindow)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    office().fx.reset();
    return 0;
}
