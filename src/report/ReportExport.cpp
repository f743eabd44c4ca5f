/*
 * Turns pages that are already laid out into a PDF, a set of JPEG images, a worksheet or a print
 * job. PDF and print share pageLayoutOf for the paper, and like the JPEG export they let
 * ReportPainter draw at a scale taken from the output's resolution. The worksheet goes another
 * way: it keeps only texts and bar codes and rebuilds rows and columns from their positions. Each
 * of the four outputs refuses an empty page list before it touches its target, and problems found
 * here leave as exceptions carrying the text for the user.
 */
#include "report/ReportExport.h"

#include "report/ReportPainter.h"
#include "sheet/XlsxWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMap>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tulm::report {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// Called before a file or printer is touched. The callers rely on it afterwards: exportPdf takes
// pages.front() and print indexes the first requested page without another test.
void requirePages(const std::vector<LaidOutPage>& pages)
{
    if (pages.empty())
        fail(u"Le rapport ne contient aucune page à exporter."_s);
}

QString cannotWrite(const QString& path, const QString& why)
{
    return u"Impossible d'écrire le fichier « %1 » : %2"_s.arg(QDir::toNativeSeparators(path), why);
}

// The page as a printer or PDF writer wants it: a known paper (A4, ...) when
// the size is one, turned when wider than tall, no margins (the template's
// margins are already in the positions of the primitives).
QPageLayout pageLayoutOf(const LaidOutPage& page)
{
    // Paper sizes are defined upright, so a wide page is transposed before the match and turned
    // back by the orientation: 297 x 210 mm is looked up as 210 x 297, found as A4 and marked
    // Landscape. A square page counts as portrait.
    const QSizeF mm = page.sizeMm;
    const bool landscape = mm.width() > mm.height();
    const QPageSize size(landscape ? mm.transposed() : mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
}

QString creatorName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? u"TULM_DUDAREDUDIDO"_s : name;
}

// --- spreadsheet cells from positions -------------------------------------

// Boxes whose tops (lefts) lie within this many millimetres of the first of
// a group share a row (column): items of one band drawn a little apart still
// make one row, and a column of figures one column.
constexpr double RowToleranceMm = 2.0;
constexpr double ColumnToleranceMm = 2.0;

// One text or bar code waiting for its cell, with its top-left corner in page millimetres. The
// picture pointer refers into the caller's pages, which must outlive it; text is empty whenever it
// is set.
struct PlacedText {
    double x = 0, y = 0;
    QString text;
    const Primitive* picture = nullptr; // a bar code: no cell can hold it
};

// A primitive drawn alone on a white picture at PictureDpi, as PNG.
constexpr double PictureDpi = 300;
QByteArray pictureOf(const Primitive& p)
{
    // The page is exactly as large as the primitive, so the copy has to move to the corner; at its
    // old position it would fall outside the picture. The size must not be empty, which exportXlsx
    // checks when collecting.
    LaidOutPage alone;
    alone.sizeMm = p.rectMm.size();
    Primitive moved = p;
    moved.rectMm.moveTopLeft(QPointF(0, 0));
    alone.items.push_back(std::move(moved));
    QImage image = ReportPainter::render(alone, PictureDpi);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The starts of the groups of values (sorted), each group spanning
// tolerance from its first value.
std::vector<double> groupStarts(std::vector<double> values, double tolerance)
{
    std::sort(values.begin(), values.end());
    std::vector<double> starts;
    // The distance is measured from the group's first value, not from the neighbour, so close
    // values cannot chain into one wide group. With tolerance 2, the values 10, 11.5 and 12.5 give
    // the starts 10 and 12.5.
    for (const double v : values)
        if (starts.empty() || v - starts.back() > tolerance)
            starts.push_back(v);
    return starts;
}

// Finds the last start that is not above the value: with starts 10 and 50, the value 11.4 gives
// group 0. The lower bound of 0 covers a value before the first start. Starts must be sorted, as
// groupStarts returns them.
int groupOf(const std::vector<double>& starts, double value)
{
    const auto it = std::upper_bound(starts.begin(), starts.end(), value);
    return int(std::max<std::ptrdiff_t>(0, it - starts.begin() - 1));
}

void writeCell(sheet::XlsxWriter& xlsx, int row, int column, const QString& text)
{
    if (const auto number = parseReportNumber(text)) {
        // Counts the digits a spreadsheet has to hold: sign, point and leading zeros go, trailing
        // zeros stay. "-0.05" counts as 1 digit, "1234.50" as 6; a plain "0" keeps its one digit.
        QString significant = number->digits;
        significant.remove(u'-').remove(u'.');
        while (significant.size() > 1 && significant.startsWith(u'0'))
            significant.remove(0, 1);
        // A spreadsheet number holds 15 significant digits; longer stays text.
        if (significant.size() <= 15) {
            // The 15-digit limit above also keeps toLongLong within range. Up to four decimals
            // travel as db::Money rather than through a double; only longer fractions are
            // converted to floating point.
            if (number->decimals == 0)
                xlsx.writeInteger(row, column, number->digits.toLongLong());
            else if (number->decimals <= 4)
                xlsx.writeMoney(row, column, *db::Money::parse(number->digits));
            else
                xlsx.writeNumber(row, column, number->digits.toDouble());
            return;
        }
    }
    xlsx.writeText(row, column, text);
}

} // namespace

std::optional<ReportNumber> parseReportNumber(const QString& text)
{
    // The alternatives are a lone 0, digits with at least one group of three, or ungrouped digits.
    // "1 234.50" and "-0.5" match, while "12 34", "007" and "1,5" do not. The blank may be a
    // plain, a no-break or a narrow no-break space.
    static const QRegularExpression form(
        uR"(^(-?)(0|[1-9][0-9]{0,2}(?:[ \x{00A0}\x{202F}][0-9]{3})+|[1-9][0-9]*)(?:\.([0-9]+))?$)"_s);
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString whole = match.captured(2);
    whole.remove(QRegularExpression(uR"([ \x{00A0}\x{202F}])"_s));
    const QString decimals = match.captured(3);
    ReportNumber number;
    // Trailing zeros are kept, so "1 234.50" gives "1234.50" with 2 decimals; writeCell chooses
    // the kind of cell from that count.
    number.digits = match.captured(1) + whole + (decimals.isEmpty() ? QString() : u'.' + decimals);
    number.decimals = int(decimals.size());
    return number;
}

QString withSuffix(const QString& path, const QString& suffix)
{
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

void exportPdf(const std::vector<LaidOutPage>& pages, const QString& path, const QString& title)
{
    requirePages(pages);
    // The bytes go to a temporary file that replaces the target only in commit(). An exception on
    // the way destroys this object uncommitted, which leaves an existing file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(cannotWrite(path, file.errorString()));
    {
        // The inner scope ends the writer before commit(), so the whole document has reached the
        // file by then. The painter is declared after the writer and therefore goes first, also
        // when an exception leaves the scope.
        QPdfWriter writer(&file);
        writer.setResolution(PdfResolution);
        writer.setTitle(title);
        writer.setCreator(creatorName());
        // Painting begins on the first page at once, so its layout must be set before begin(). For
        // later pages the layout likewise comes before newPage(), since it applies to the page
        // being started.
        writer.setPageLayout(pageLayoutOf(pages.front()));
        QPainter painter;
        if (!painter.begin(&writer))
            fail(cannotWrite(path, u"le document PDF n'a pas pu être commencé."_s));
        // Read back after the resolution was set; at 1200 dots per inch this is about 47.2 pixels
        // per millimetre.
        const double pixelsPerMm = writer.resolution() / 25.4;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                writer.setPageLayout(pageLayoutOf(pages[i]));
                writer.newPage();
            }
            ReportPainter::paint(painter, pages[i], pixelsPerMm);
        }
        painter.end();
    }
    if (!file.commit())
        fail(cannotWrite(path, file.errorString()));
}

QStringList exportJpeg(const std::vector<LaidOutPage>& pages, const QString& basePath, int dpi)
{
    requirePages(pages);
    if (dpi < 24 || dpi > 1200)
        fail(u"La résolution des images doit être comprise entre 24 et 1200 points par pouce (%1 demandée)."_s.arg(dpi));
    QString base = basePath;
    for (const QString& suffix : {u".jpg"_s, u".jpeg"_s})
        if (base.endsWith(suffix, Qt::CaseInsensitive))
            base.chop(suffix.size());

    // Also serves as the page counter: a path is added only once its page is finished, so size() +
    // 1 is the number of the page in work.
    QStringList written;
    try {
        for (const LaidOutPage& page : pages) {
            const QString path = u"%1-%2.jpg"_s.arg(base).arg(written.size() + 1);
            // Beyond this an image costs gigabytes and most viewers refuse it.
            constexpr double MaxPixels = 20000;
            // Tested before render() allocates the image. At 150 dpi the limit is about 3386 mm a
            // side, at 1200 dpi about 423 mm, so an A4 page passes at any accepted resolution.
            if (page.sizeMm.width() * dpi / 25.4 > MaxPixels || page.sizeMm.height() * dpi / 25.4 > MaxPixels)
                fail(u"La page %1 est trop grande pour être enregistrée en image à %2 points par pouce."_s
                         .arg(written.size() + 1).arg(dpi));
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                fail(cannotWrite(path, file.errorString()));
            QImageWriter writer(&file, "jpg");
            writer.setQuality(JpegQuality);
            if (!writer.write(ReportPainter::render(page, dpi)))
                fail(cannotWrite(path, writer.errorString()));
            if (!file.commit())
                fail(cannotWrite(path, file.errorString()));
            // Added only after commit(), so the cleanup below deals with finished images alone;
            // the page that failed is dropped with its uncommitted QSaveFile.
            written << path;
        }
    } catch (...) {
        // Half a set of pages is no export: take back what this call wrote.
        for (const QString& path : std::as_const(written))
            QFile::remove(path);
        throw;
    }
    return written;
}

void exportXlsx(const std::vector<LaidOutPage>& pages, const QString& path)
{
    requirePages(pages);
    // Two passes are needed: columns are grouped over the whole report, so the left edges of all
    // pages must be known before the first cell can be placed.
    std::vector<std::vector<PlacedText>> texts(pages.size());
    std::vector<double> lefts;
    for (std::size_t i = 0; i < pages.size(); ++i)
        for (const Primitive& p : pages[i].items) {
            // Rich text goes into its cell as plain text; a bar code as a picture over its cell.
            const QString text = p.kind == Primitive::Kind::Text       ? p.text
                               : p.kind == Primitive::Kind::RichText ? p.lines.join(u'\n')
                                                                      : QString();
            // A bar code without area is left out, since there would be nothing to render or to
            // size the picture by.
            const bool picture = p.kind == Primitive::Kind::Barcode && !p.rectMm.isEmpty();
            if (picture || !text.trimmed().isEmpty()) {
                texts[i].push_back({p.rectMm.left(), p.rectMm.top(), text.trimmed(), picture ? &p : nullptr});
                lefts.push_back(p.rectMm.left());
            }
        }
    const std::vector<double> columns = groupStarts(lefts, ColumnToleranceMm);

    // (row, column) -> text; two texts falling into one cell are joined
    // left to right rather than one hiding the other.
    QMap<std::pair<int, int>, QString> cells;
    std::vector<std::pair<std::pair<int, int>, const Primitive*>> pictures;
    std::vector<int> widths(columns.size(), 0);
    // Rows are grouped per page and stacked. If the first page has 12 rows, the second starts at
    // row index 12; a page without texts or bar codes adds none.
    int firstRow = 0;
    for (auto& pageTexts : texts) {
        std::vector<double> tops;
        for (const PlacedText& t : pageTexts)
            tops.push_back(t.y);
        const std::vector<double> rows = groupStarts(tops, RowToleranceMm);
        // Sorting by the left edge makes the joining below run left to right. Being stable, it
        // keeps the page's own order for texts with equal left edges.
        std::stable_sort(pageTexts.begin(), pageTexts.end(),
                         [](const PlacedText& a, const PlacedText& b) { return a.x < b.x; });
        for (const PlacedText& t : pageTexts) {
            const int column = groupOf(columns, t.x);
            if (t.picture) {
                pictures.push_back({{firstRow + groupOf(rows, t.y), column}, t.picture});
                continue;
            }
            QString& cell = cells[{firstRow + groupOf(rows, t.y), column}];
            // "Total" at 10 mm and "HT" at 11.5 mm on one row share a cell and become "Total HT".
            // The width is then measured again on the joined text, by its longest line.
            cell = cell.isEmpty() ? t.text : cell + u' ' + t.text;
            for (const QString& line : cell.split(u'\n'))
                widths[column] = std::max(widths[column], int(line.size()));
        }
        firstRow += int(rows.size());
    }

    sheet::XlsxWriter xlsx(path);
    xlsx.addSheet(u"Rapport"_s);
    // Two characters of air, within 6 to 60: 10 characters give 12, 80 give 60, and a column
    // holding only pictures gets 6.
    for (std::size_t c = 0; c < widths.size(); ++c)
        xlsx.setColumnWidth(int(c), std::clamp(widths[c] + 2, 6, 60));
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        writeCell(xlsx, it.key().first, it.key().second, it.value());
    // Pictures are rendered at PictureDpi but placed at 96 pixels per inch: a bar code 25.4 mm
    // wide has 300 pixels of detail and is shown 96 wide, its real size.
    constexpr double ScreenPxPerMm = 96 / 25.4;
    for (const auto& [cell, p] : pictures)
        xlsx.insertPicture(cell.first, cell.second, pictureOf(*p), p->rectMm.width() * ScreenPxPerMm,
                           p->rectMm.height() * ScreenPxPerMm);
    xlsx.close();
}

void print(const std::vector<LaidOutPage>& pages, QPrinter& printer)
{
    requirePages(pages);
    int from = 1;
    int to = int(pages.size());
    // Page numbers count from 1, and 0 means not set. In a report of 3 pages a request for 2 to 9
    // prints 2 and 3, while 5 to 9 leaves from above to and is refused.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
        if (from > to)
            fail(u"Les pages demandées (%1 à %2) n'existent pas : le rapport compte %3 page(s)."_s
                     .arg(printer.fromPage()).arg(printer.toPage()).arg(pages.size()));
    }
    // Puts the origin at the paper corner instead of the printable area; the positions already
    // contain the template's margins, which would otherwise be applied on top of the printer's.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(pages[std::size_t(from - 1)]));
    QPainter painter;
    if (!painter.begin(&printer))
        fail(u"Impossible de commencer l'impression sur « %1 »."_s.arg(printer.printerName()));
    for (int n = from; n <= to; ++n) {
        if (n > from) {
            printer.setPageLayout(pageLayoutOf(pages[std::size_t(n - 1)]));
            if (!printer.newPage())
                fail(u"L'impression s'est interrompue à la page %1."_s.arg(n));
        }
        // The scale follows the printer's own resolution, unlike the PDF, which is drawn at a
        // fixed one.
        ReportPainter::paint(painter, pages[std::size_t(n - 1)], printer.resolution() / 25.4);
    }
    // A failure may show only when the job is closed, so the result of end() is checked too.
    if (!painter.end())
        fail(u"L'impression sur « %1 » a échoué."_s.arg(printer.printerName()));
}

} // namespace tulm::report
