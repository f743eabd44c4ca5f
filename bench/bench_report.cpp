// The two bulk outputs, each against a floor measured in the same run:
//  - a 10 000-row list report laid out and written to PDF, against a
//    QPdfWriter drawing the same strings at the same places with the same
//    fonts, one drawText per string;
//  - a 100 000-row grid exported to .xlsx through the grid's export, against
//    a bare libxlsxwriter loop writing the same values.

#include "core/U_T_EXEL.h"
#include "core/schema/AppSchema.h"
#include "db/Dataset.h"
#include "db/Money.h"
#include "report/ReportData.h"
#include "report/ReportExport.h"
#include "report/ReportLayout.h"
#include "report/ReportTemplate.h"
#include "support/TestDatabase.h"
#include "widgets/DataGrid.h"
#include "widgets/ScriptedMessages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tulm;
using namespace Qt::StringLiterals;

namespace {

// --- the report ------------------------------------------------------------

constexpr int ReportRows = 10000;
// Heights in millimetres, shared by the template's bands and by placeByHand. Both sides read the
// same constants, so changing one moves the report and its floor together.
constexpr double PageHeaderMm = 10, RowMm = 6, PageFooterMm = 10;

// Horizontal place of a report column in millimetres, counted from the left margin rather than
// from the paper's edge; placeByHand adds the margin itself.
struct Column {
    double x, width;
    Qt::Alignment alignment;
};
// Each column leaves 2 mm before the next (0 + 70, then 72), and the last one ends at 144 + 46 =
// 190, the width of an A4 page less two 10 mm margins. The order is that of the values in
// reportRows and of the fields in reportTemplate.
const Column Columns[4] = {{0, 70, Qt::AlignLeft}, {72, 38, Qt::AlignLeft}, {112, 30, Qt::AlignLeft},
                           {144, 46, Qt::AlignRight}};
// The three fonts live as long as the program because Placed keeps pointers to them, and the floor
// compares those pointers to see whether the font changes.
const report::FontSpec TitleFont{u"DejaVu Sans"_s, 12, true};
const report::FontSpec RowFont{u"DejaVu Sans"_s, 9};
const report::FontSpec FooterFont{u"DejaVu Sans"_s, 8};
const QString Title = u"Liste des débiteurs"_s;

// Values are computed from the row number, so every run measures the same text. Row 1 gives
// "Débiteur 1 Société 1", D2020000001, the day after the start date and 100037 cents; row 10000
// gives Société 9 (10000 % 97), D2020010000, the start date again (10000 % 2000 is 0) and 470000
// cents.
QList<QVariantList> reportRows()
{
    QList<QVariantList> rows;
    rows.reserve(ReportRows);
    const QDate start(2020, 1, 1);
    for (int i = 1; i <= ReportRows; ++i)
        rows.append({u"Débiteur %1 Société %2"_s.arg(i).arg(i % 97), u"D2020%1"_s.arg(i, 6, 10, QLatin1Char('0')),
                     start.addDays(i % 2000), QVariant::fromValue(db::Money::fromCents(100000 + 37 * i))});
    return rows;
}

// The box is relative to the band that holds the item, not to the page. Callers pass a horizontal
// alignment alone, since the top alignment is added here, as the floor does when it draws.
report::ReportItem textItem(const QString& text, const QRectF& mm, const report::FontSpec& font,
                            Qt::Alignment horizontal)
{
    report::ReportItem item;
    item.text = text;
    item.geometryMm = mm;
    item.font = font;
    item.alignment = horizontal | Qt::AlignTop;
    return item;
}

report::ReportBand band(report::BandKind kind, const QString& name, double heightMm)
{
    report::ReportBand b;
    b.kind = kind;
    b.name = name;
    b.heightMm = heightMm;
    return b;
}

// No page size or margin is set here, so the 10 mm margins and 297 mm height written in
// placeByHand have to agree with what the layout uses for such a template. Moving an item or a
// band here needs the same move there, or compareWithLayout reports a difference and the floor is
// skipped.
report::ReportTemplate reportTemplate()
{
    report::ReportTemplate tpl;
    report::ReportBand header = band(report::BandKind::PageHeader, u"Entete"_s, PageHeaderMm);
    header.items.push_back(textItem(Title, {0, 0, 190, 8}, TitleFont, Qt::AlignLeft));
    report::ReportBand data = band(report::BandKind::MasterData, u"Lignes"_s, RowMm);
    // The name has to match the dataset registered in ReportFixture and the prefix inside the
    // field expressions below.
    data.dataset = u"B_Debiteur"_s;
    // Field c is drawn in Columns[c], so this order must follow both the columns and the values of
    // each row.
    const QStringList fields{u"Nom"_s, u"Code"_s, u"Date"_s, u"Montant"_s};
    for (int c = 0; c < 4; ++c)
        data.items.push_back(textItem(u"[B_Debiteur.\"%1\"]"_s.arg(fields[c]),
                                      {Columns[c].x, 0, Columns[c].width, 5}, RowFont, Columns[c].alignment));
    report::ReportBand footer = band(report::BandKind::PageFooter, u"Pied"_s, PageFooterMm);
    footer.items.push_back(textItem(u"Page [Page]"_s, {0, 2, 190, 6}, FooterFont, Qt::AlignHCenter));
    tpl.bands = {header, data, footer};
    return tpl;
}

// One string of the floor: where, in which font, how aligned.
struct Placed {
    int page;
    QRectF mm;
    const report::FontSpec* font;
    Qt::Alignment alignment;
    QString text;
};

// The same strings as the report, placed by hand: page header at the top
// margin, rows under it while they fit above the page footer, the page footer
// at the bottom margin. The values are written as the report writes them.
std::vector<Placed> placeByHand(const QList<QVariantList>& rows)
{
    constexpr double Left = 10, Top = 10, Bottom = 297 - 10;
    // Rows that fit between the two bands: (287 - 10 - 10 - 10) / 6 = 42.83, so 42. The small
    // addition keeps an exact fit from losing a row when the division comes out a hair under a
    // whole number.
    const int perPage = int(std::floor((Bottom - PageFooterMm - Top - PageHeaderMm) / RowMm + 1e-9));
    std::vector<Placed> out;
    // Four strings a row, plus a title and a footer a page. With 10000 rows that reserves 40000 +
    // 238 * 2 + 4 = 40480 places for the 40478 strings of 239 pages, so the vector does not grow
    // while it is filled.
    out.reserve(rows.size() * 4 + rows.size() / perPage * 2 + 4);
    // Pages count from 1: the first row raises this to 1 before anything is placed. The rows must
    // therefore not be empty.
    int page = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const int k = r % perPage;
        // A new page starts at rows 0, 42, 84 and so on. The footer of the page just filled goes
        // out first, with its own number, before the counter moves on; this keeps the order title,
        // rows, footer that compareWithLayout walks through.
        if (k == 0) {
            if (page > 0)
                out.push_back({page, {Left, Bottom - PageFooterMm + 2, 190, 6}, &FooterFont, Qt::AlignHCenter,
                               u"Page "_s + QString::number(page)});
            ++page;
            out.push_back({page, {Left, Top, 190, 8}, &TitleFont, Qt::AlignLeft, Title});
        }
        // The first row of a page sits at 10 + 10 = 20 mm and the last, k = 41, at 266 mm, ending
        // above the footer band that starts at 277 mm.
        const double y = Top + PageHeaderMm + k * RowMm;
        const QVariantList& row = rows[r];
        const QString texts[4] = {row[0].toString(), row[1].toString(), row[2].toDate().toString(u"dd/MM/yyyy"_s),
                                  row[3].value<db::Money>().toString(2)};
        for (int c = 0; c < 4; ++c)
            out.push_back({page, {Left + Columns[c].x, y, Columns[c].width, 5}, &RowFont, Columns[c].alignment,
                           texts[c]});
    }
    // The loop writes a footer when the next page begins, so the last page, which holds 4 rows
    // here, gets its footer after it.
    out.push_back({page, {Left, Bottom - PageFooterMm + 2, 190, 6}, &FooterFont, Qt::AlignHCenter,
                   u"Page "_s + QString::number(page)});
    return out;
}

// Empty when the hand placing draws what the report lays out (same strings,
// same boxes, same pages), else what differs.
QString compareWithLayout(const std::vector<Placed>& placed, const std::vector<report::LaidOutPage>& pages)
{
    // Runs on across pages without restarting, because the hand-placed strings are one flat list.
    // The comparison is by position, so both sides must also agree on the order of drawing.
    std::size_t i = 0;
    for (const report::LaidOutPage& page : pages)
        for (const report::Primitive& p : page.items) {
            if (p.kind != report::Primitive::Kind::Text)
                return u"unexpected primitive on page %1"_s.arg(page.number);
            if (i >= placed.size())
                return u"the report draws more strings"_s;
            const Placed& q = placed[i++];
            // Not a box to draw: its corner holds the differences in position and its size the
            // differences in width and height, each allowed 0.01 mm for rounding.
            const QRectF d(p.rectMm.topLeft() - q.mm.topLeft(), p.rectMm.size() - q.mm.size());
            if (q.page != page.number || p.text != q.text || std::abs(d.x()) > 0.01 || std::abs(d.y()) > 0.01
                || std::abs(d.width()) > 0.01 || std::abs(d.height()) > 0.01)
                return u"string %1 differs: page %2 '%3' vs page %4 '%5'"_s.arg(i).arg(page.number).arg(p.text)
                    .arg(q.page).arg(q.text);
        }
    // Strings left over in the hand-placed list mean that the layout stopped early, which the loop
    // above cannot notice.
    return i == placed.size() ? QString() : u"the report draws fewer strings"_s;
}

// The members are initialised before the constructor body, which needs the template and the rows.
// The layout is run once here to check the floor and to note the page count, outside any timing.
struct ReportFixture {
    report::ReportTemplate tpl = reportTemplate();
    report::ReportDataRegistry registry;
    QList<QVariantList> rows = reportRows();
    QTemporaryDir dir;
    int pages = 0;
    QString mismatch;

    ReportFixture()
    {
        registry.add(report::ReportDataset::fromRows(
            u"B_Debiteur"_s,
            {{u"Nom"_s, db::Type::Text}, {u"Code"_s, db::Type::Text}, {u"Date"_s, db::Type::Date},
             {u"Montant"_s, db::Type::Money}},
            rows));
        const auto laidOut = report::ReportLayout::layout(tpl, registry);
        pages = int(laidOut.size());
        mismatch = compareWithLayout(placeByHand(rows), laidOut);
    }
};

// Built on first use, freed in main while the application still exists.
std::unique_ptr<ReportFixture> theReport;

// Both report benchmarks share one fixture, and a run filtered to the grid benchmarks does not
// build it. Callers fetch it before their timing loop, so its cost stays out of the results.
ReportFixture& reportFixture()
{
    if (!theReport)
        theReport = std::make_unique<ReportFixture>();
    return *theReport;
}

void ReportPdfFloor(benchmark::State& state)
{
    ReportFixture& f = reportFixture();
    // The two times can be compared only if both draw the same strings in the same boxes, so a
    // difference is reported in place of a time.
    if (!f.mismatch.isEmpty()) {
        state.SkipWithError(f.mismatch.toStdString().c_str());
        return;
    }
    const QString path = f.dir.filePath(u"floor.pdf"_s);
    constexpr double RefPerMm = report::ReportLayout::ReferenceDpi / 25.4;
    // Zero margins put the painter's origin at the corner of the paper; placeByHand has already
    // added the 10 mm margins to its boxes.
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    int pages = 0;
    for (auto _ : state) {
        // Placing is timed along with drawing, since ReportPdf times its layout along with its
        // export.
        const std::vector<Placed> placed = placeByHand(f.rows);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QPdfWriter writer(&file);
        writer.setResolution(report::PdfResolution);
        writer.setPageLayout(a4);
        QPainter painter(&writer);
        // Boxes and fonts are given in units of the reference resolution, and this factor, the
        // writer's resolution divided by ReferenceDpi, brings them to the writer's dots. The
        // millimetres cancel out, so a box keeps its size on paper whatever the PDF resolution.
        const double scale = writer.resolution() / 25.4 / RefPerMm;
        painter.scale(scale, scale);
        const report::FontSpec* font = nullptr;
        // A writer starts with its first page open, so counting from 1 avoids a blank leading
        // page; newPage is called from the second page on.
        pages = 1;
        for (const Placed& p : placed) {
            if (p.page != pages) {
                writer.newPage();
                pages = p.page;
            }
            // The font is set when it changes, three times a page (title, rows, footer), instead
            // of once for each string. Starting from null makes the first string set it on every
            // new painter.
            if (p.font != font) {
                font = p.font;
                painter.setFont(report::ReportLayout::referenceFont(*font));
            }
            const QRectF box(p.mm.x() * RefPerMm, p.mm.y() * RefPerMm, p.mm.width() * RefPerMm,
                             p.mm.height() * RefPerMm);
            painter.drawText(box, int(p.alignment | Qt::AlignTop), p.text);
        }
        // Ending the painter writes out the rest of the PDF, so it has to come before the file is
        // closed.
        painter.end();
        file.close();
    }
    if (pages != f.pages)
        state.SkipWithError("not the report's page count");
    state.counters["pages"] = pages;
    state.counters["bytes"] = double(QFileInfo(path).size());
}

// Times the layout and the export together; the template and the registered rows are prepared
// beforehand in the fixture. Each iteration overwrites the same file, and the size reported is
// that of the last one.
void ReportPdf(benchmark::State& state)
{
    ReportFixture& f = reportFixture();
    const QString path = f.dir.filePath(u"report.pdf"_s);
    int pages = 0;
    for (auto _ : state) {
        const auto laidOut = report::ReportLayout::layout(f.tpl, f.registry);
        report::exportPdf(laidOut, path, Title);
        pages = int(laidOut.size());
    }
    state.counters["pages"] = pages;
    state.counters["bytes"] = double(QFileInfo(path).size());
}

// --- the grid export -----------------------------------------------------------

constexpr int GridRows = 100000;
const QList<widgets::GridColumn> GridColumns{{u"Num_Debiteur"_s, u"N° Débiteur"_s},
                                             {u"Nom"_s, u"Nom"_s},
                                             {u"Num_Code_Debiteur"_s, u"Code"_s},
                                             {u"Date_Contrat"_s, u"Date de Contrat"_s},
                                             {u"Montant_Creance"_s, u"Montant"_s},
                                             {u"Date_Modification"_s, u"Modifié le"_s}};

// The order of the members matters: they are destroyed in reverse, so the grid goes before the
// dataset it points to, and the dataset before the database whose connection it uses.
struct GridFixture {
    test::TestDatabase db{u"bench-grid"_s};
    std::unique_ptr<db::Dataset> dataset;
    std::unique_ptr<widgets::DataGrid> grid;
    QTemporaryDir dir;

    GridFixture()
    {
        auto& c = db.connection();
        core::appSchema().create(c);
        // One transaction holds all 100000 inserts; without it each insert would be committed on
        // its own and the set-up would take far longer.
        db::Transaction tx(c);
        db::Query ins(c, u"insert into Debiteur (Num_Client, Num_Debiteur, Nom, Num_Code_Debiteur, Date_Contrat, "
                         u"Montant_Creance, Date_Modification) values (:c, :d, :n, :code, :dc, :m, :dm)"_s);
        const QDate start(2020, 1, 1);
        for (int i = 1; i <= GridRows; ++i) {
            // Clients cycle through 1 to 500 (row 499 gives 500, row 500 gives 1), while the
            // debtor number is the row number and so never repeats.
            ins.bind(u"c"_s, 1 + i % 500)
                .bind(u"d"_s, i)
                .bind(u"n"_s, u"Débiteur %1 Société %2"_s.arg(i).arg(i % 97))
                .bind(u"code"_s, u"D2020%1"_s.arg(i, 6, 10, QLatin1Char('0')))
                .bind(u"dc"_s, start.addDays(i % 2000))
                .bind(u"m"_s, QVariant::fromValue(db::Money::fromCents(100000 + 37 * i)))
                .bind(u"dm"_s, start.addDays(i % 3000));
            ins.exec();
        }
        tx.commit();
        dataset = std::make_unique<db::Dataset>(c, u"Debiteur"_s);
        dataset->setSql(u"select * from Debiteur order by Num_Debiteur"_s);
        dataset->setTable(core::appSchema().table(u"Debiteur"));
        dataset->open();
        grid = std::make_unique<widgets::DataGrid>(dataset.get());
        grid->setColumns(GridColumns);
    }
};

std::unique_ptr<GridFixture> theGrid;

GridFixture& gridFixture()
{
    if (!theGrid)
        theGrid = std::make_unique<GridFixture>();
    return *theGrid;
}

// The grid's values as plain C data for the floor: each cell a string, a
// number or a date serial, with the column's format.
struct CCell {
    // Selects the write call and the format in XlsxFloor: String uses text, the other three use
    // number.
    enum Kind { String, Number, Money, Date } kind;
    std::string text;
    double number = 0;
};

// Days since the base that spreadsheets count from. The base lies at the end of December because
// their calendar includes a 29 February 1900 that never existed; the fixture's start date gives
// 43831.
double dateSerial(const QDate& d)
{
    return double(QDate(1899, 12, 30).daysTo(d));
}

void XlsxFloor(benchmark::State& state)
{
    GridFixture& f = gridFixture();
    // Rows are taken from the grid and converted before the timing loop, so the floor measures the
    // writing of the workbook and not the reading of the data.
    const widgets::GridRows shown = f.grid->exportRows();
    if (shown.rows.size() != GridRows) {
        state.SkipWithError("wrong row count");
        return;
    }
    std::vector<std::string> captions;
    for (const QString& caption : shown.captions)
        captions.push_back(caption.toStdString());
    std::vector<std::vector<CCell>> cells;
    cells.reserve(shown.rows.size());
    for (const QVariantList& row : shown.rows) {
        std::vector<CCell> out;
        for (const QVariant& v : row) {
            if (v.metaType() == QMetaType::fromType<db::Money>())
                out.push_back({CCell::Money, {}, double(v.value<db::Money>().raw()) / double(db::Money::Scale)});
            else if (v.metaType().id() == QMetaType::QDate)
                out.push_back({CCell::Date, {}, dateSerial(v.toDate())});
            else if (v.metaType().id() == QMetaType::QString)
                out.push_back({CCell::String, v.toString().toStdString()});
            else
                out.push_back({CCell::Number, {}, v.toDouble()});
        }
        cells.push_back(std::move(out));
    }
    // The C library takes a plain byte path, so the name is put in the file system's encoding here
    // and decoded again for the size below.
    const std::string path = QFile::encodeName(f.dir.filePath(u"floor.xlsx"_s)).toStdString();
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "floor");
        // Formats belong to their workbook and are freed with it, so they are made anew in each
        // iteration.
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        lxw_format* money = workbook_add_format(book);
        format_set_num_format(money, "#,##0.00");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "dd/mm/yyyy");
        for (std::size_t c = 0; c < captions.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), captions[c].c_str(), bold);
        for (std::size_t r = 0; r < cells.size(); ++r)
            for (std::size_t c = 0; c < cells[r].size(); ++c) {
                const CCell& cell = cells[r][c];
                // Row 0 holds the captions, so data row 0 goes to sheet row 1 and the last, 99999,
                // to sheet row 100000.
                const auto row = lxw_row_t(r + 1);
                const auto col = lxw_col_t(c);
                switch (cell.kind) {
                case CCell::String: worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr); break;
                case CCell::Number: worksheet_write_number(sheet, row, col, cell.number, nullptr); break;
                case CCell::Money: worksheet_write_number(sheet, row, col, cell.number, money); break;
                case CCell::Date: worksheet_write_number(sheet, row, col, cell.number, date); break;
                }
            }
        // Closing assembles and writes the file, then frees the workbook with its sheets and
        // formats. It must stay inside the timed loop, and the pointers are dead afterwards.
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("workbook_close failed");
    }
    state.counters["bytes"] = double(QFileInfo(QFile::decodeName(path.c_str())).size());
}

void XlsxGridExport(benchmark::State& state)
{
    GridFixture& f = gridFixture();
    const QString path = f.dir.filePath(u"grille.xlsx"_s);
    TF_T_EXEL exel;
    // Replaces the opener with one that does nothing and reports success.
    exel.setOpener([](const QUrl&) { return true; });
    for (auto _ : state) {
        // Answers are used up by an export, so each iteration queues its own: the file path, then
        // a refusal to the confirmation. The scope is declared after the messages so that it ends
        // before they are destroyed.
        widgets::ScriptedMessages messages;
        widgets::ScopedMessages scoped(messages);
        messages.answerFile(path);
        messages.answerConfirm(false);
        exel.ExportGridToXLSX(u"DEBITEURS"_s, f.grid.get());
        // An answer left over means that the export skipped one of its questions and did not
        // follow the path meant to be measured.
        if (messages.pendingAnswers() != 0)
            state.SkipWithError("the export did not ask what it should");
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}

} // namespace

BENCHMARK(ReportPdfFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(ReportPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(XlsxFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(XlsxGridExport)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform; the
    // benchmarks then run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // As globals, the fixtures would otherwise be destroyed after main returns, when the
    // QApplication above is already gone.
    theGrid.reset();
    theReport.reset();
    return 0;
}
