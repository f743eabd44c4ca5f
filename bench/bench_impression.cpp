// One payment receipt printed from a debtor file, against its floor in the
// same run:
//  - measured: what the "Imprimer Recu" command does but for the preview:
//    the shipped template read from BASE, laid out over the debtor file's
//    report datasets and the agency, then the print-log row written with the
//    debtor's stamps in one transaction (server time, logged-in user);
//  - floor: the same template, already read, laid out over plain rows
//    holding the same values, plus a bare prepared INSERT of the log row.
// Before timing, the two layouts are checked to be the same pages. The print
// runs as many times as the benchmark needs: its statements are prepared once
// by the connection and reused, as in a day of printing at a workstation.
// SQLite by default; TULM_TEST_ENGINE=postgresql with scripts/pg-test for
// PostgreSQL.

#include "support/Data1Fixture.h"

#include "casework/ImpressionModele.h"
#include "casework/ImpressionStore.h"
#include "core/ReportFolders.h"
#include "report/ReportLayout.h"
#include "report/ReportTemplate.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using tulm::db::Money;
namespace Store = tulm::casework::ImpressionStore;
namespace report = tulm::report;

namespace {

constexpr int Payments = 12;

struct Office {
    QTemporaryDir config;
    std::unique_ptr<data1test::Fixture> fx;
    Office()
    {
        data1test::isolateWorkstation(config);
        tulm::core::ReportFolders::setLocalFolder(QStringLiteral(TULM_SHIPPED_TEMPLATES_DIR));
        fx = std::make_unique<data1test::Fixture>();
        QImage image(QSize(240, 160), QImage::Format_ARGB32);
        image.fill(Qt::darkBlue);
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "PNG");
        fx->setup().exec(u"insert into societe (societe, adresse, wilaya, tel1, societe_AR, logo) "
                         "values ('AGENCE TULM', '12 rue Didouche Mourad', 'ALGER', '021000000', 'وكالة', :l)"_s,
                         {{u"l"_s, png}});
        fx->setup().exec(u"insert into Client (Num_Client, Num_Code, Societe, Nom, Prenom, adresse, wilaya) "
                         "values (1, 'C202603001', 'CREANCIER', 'BENALI', 'KARIM', 'ORAN', 'ORAN')"_s);
        fx->setup().exec(u"insert into Debiteur (Num_Client, Num_Debiteur, Num_Code_Debiteur, Societe, Nom, Prenom, "
                         "Nom_AR, Prenom_AR, adresse, Wilaya, utilisateur, Creances_Total) values (1, 1, "
                         "'D2026030001', 'SOC HADDAD', 'HADDAD', 'ALI', 'حداد', 'علي', 'ORAN', 'ORAN', 'agent1', :t)"_s,
                         {{u"t"_s, QVariant::fromValue(Money::fromUnits(250000))}});
        for (int i = 1; i <= Payments; ++i)
            fx->setup().exec(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, "
                             "Montant, Mode_reglement, regler, utilisateur, Observation) values (1, 1, :n, :d, :m, "
                             "'Chèque', :r, 'agent1', 'Versement au guichet')"_s,
                             {{u"n"_s, i}, {u"d"_s, QDate(2026, 1, 1).addDays(7 * i)},
                              {u"m"_s, QVariant::fromValue(Money::fromCents(1234567 + 100 * i))}, {u"r"_s, true}});
        TData1& d = fx->d();
        d.Client.open();
        d.Debiteur.open();
        d.Debiteur_Paiement.last(); // the receipt of the last payment
        d.societe.open();
    }
};

Office& office()
{
    static Office o;
    return o;
}

// A plain copy of a report dataset: the same fields and values, every row
// (a current-row dataset keeps its one row, the current one stays current).
std::shared_ptr<report::ReportDataset> plain(const report::ReportDataset& ds)
{
    const QList<report::ReportField> fields = ds.fields();
    QList<QVariantList> rows;
    for (int r = 0; r < ds.rowCount(); ++r) {
        QVariantList row;
        for (int f = 0; f < fields.size(); ++f)
            row << ds.value(r, f);
        rows << row;
    }
    struct Copy : report::ReportDataset {
        std::shared_ptr<report::ReportDataset> rows;
        int current;
        Copy(std::shared_ptr<report::ReportDataset> r, int c) : ReportDataset(r->name()), rows(std::move(r)), current(c) {}
        QList<report::ReportField> fields() const override { return rows->fields(); }
        int rowCount() const override { return rows->rowCount(); }
        QVariant value(int row, int field) const override { return rows->value(row, field); }
        int currentRow() const override { return current; }
    };
    return std::make_shared<Copy>(report::ReportDataset::fromRows(ds.name(), fields, rows), ds.currentRow());
}

// The measured datasets, and the floor's plain copy of them (the agency
// with the fields a template may see).
report::ReportDataRegistry plainRegistry(TData1& d)
{
    report::ReportDataRegistry live = Store::donnees(d);
    report::ReportDataRegistry out;
    for (const QString& name : live.names())
        out.add(plain(*live.find(name)));
    QStringList hidden;
    const QStringList offered = d.reportDatasetFields(u"B_societe"_s);
    for (const auto& f : d.societe.fields())
        if (!offered.contains(f.name, Qt::CaseInsensitive))
            hidden << f.name;
    out.add(plain(*report::ReportDataset::fromDataset(u"B_societe"_s, d.societe, report::RowRange::AllRows, hidden)));
    return out;
}

report::LayoutOptions layoutOptions()
{
    report::LayoutOptions o;
    o.pictureFolder = QFileInfo(Store::cheminModele(Store::RecuPaiement)).absolutePath();
    return o;
}

void ReceiptFloor(benchmark::State& state)
{
    TData1& d = office().fx->d();
    const auto tpl = report::ReportTemplate::load(Store::cheminModele(Store::RecuPaiement));
    const report::ReportDataRegistry rows = plainRegistry(d);
    const report::LayoutOptions options = layoutOptions();
    QSqlQuery q(d.C1.database());
    q.prepare(u"INSERT INTO Impression_Debiteur (Num_Client, Num_Debiteur, Rapport, Date_p, utilisateur) "
              "VALUES (?, ?, ?, ?, ?)"_s);
    const bool sqlite = d.C1.engine() == tulm::db::Engine::Sqlite;
    for (auto _ : state) {
        benchmark::DoNotOptimize(report::ReportLayout::layout(tpl, rows, options));
        const QDateTime now = QDateTime::currentDateTime();
        q.addBindValue(1);
        q.addBindValue(1);
        q.addBindValue(Store::RecuPaiement);
        q.addBindValue(sqlite ? QVariant(now.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s)) : QVariant(now));
        q.addBindValue(u"agent1"_s);
        if (!q.exec())
            state.SkipWithError("insert");
    }
}

void ReceiptPrinted(benchmark::State& state)
{
    TData1& d = office().fx->d();
    const QString chemin = Store::cheminModele(Store::RecuPaiement);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tulm::casework::mettreEnPage(chemin, Store::donnees(d)));
        Store::journaliserDebiteurCourant(d, Store::RecuPaiement);
    }
}

// The floor must lay out exactly the pages the print does.
bool sameWork()
{
    TData1& d = office().fx->d();
    const auto tpl = report::ReportTemplate::load(Store::cheminModele(Store::RecuPaiement));
    const QString floor = report::ReportLayout::dumpText(report::ReportLayout::layout(tpl, plainRegistry(d), layoutOptions()));
    const QString printed = report::ReportLayout::dumpText(
        tulm::casework::mettreEnPage(Store::cheminModele(Store::RecuPaiement), Store::donnees(d)));
    if (floor != printed || !printed.contains(u"HADDAD"_s) || !printed.contains(u"12 357.67"_s)) {
        std::fprintf(stderr, "the floor does not lay out the printed receipt\n%s\n---\n%s\n", qPrintable(floor),
                     qPrintable(printed));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!sameWork())
        return 1;
    benchmark::RegisterBenchmark("ReceiptFloor", ReceiptFloor)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ReceiptPrinted", ReceiptPrinted)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    office().fx.reset();
    tulm::core::ReportFolders::setLocalFolder({});
    return 0;
}
