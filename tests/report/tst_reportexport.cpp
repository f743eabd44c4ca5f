/*
 * Builds a payments statement with the report layout engine and checks what reaches PDF, JPEG and
 * XLSX files, the printer and the preview window. Exported files are read back through outside
 * programs (pdfinfo, pdftotext, python3 with openpyxl), so the machine running the tests needs
 * them. Portrait pages are laid out once before the first test, kept in the test object and handed
 * to the export functions or to ReportPreview. The amount formula is repeated in the statement, in
 * the expected text and in the XLSX test, so the three have to change together. File and print
 * dialogs are answered by scripted objects installed before the action is triggered.
 */
#include "db/Money.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "support/TestDatabase.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace tulm;
using namespace tulm::report;

namespace {

// The tests depend on this giving exactly two portrait pages: 60 rows of 6 mm take 360 mm, more
// than one 297 mm sheet. The print test also needs page 2 to exist and page 3 not to.
constexpr int RowCount = 60; // two A4 pages of 6 mm rows

// Geometry is in millimetres from the corner of the item's own band, which is why items of
// different bands all start near 0 vertically.
ReportItem text(const QString& content, QRectF geometry, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop,
                const QString& format = {})
{
    ReportItem item;
    item.kind = ItemKind::Text;
    item.text = content;
    item.geometryMm = geometry;
    item.alignment = align;
    item.format = format;
    return item;
}

// A data band also needs its dataset. This helper does not take one, so callers set it on the
// returned band before adding that band to the template.
ReportBand band(BandKind kind, const QString& name, double height, std::vector<ReportItem> items)
{
    ReportBand b;
    b.kind = kind;
    b.name = name;
    b.heightMm = height;
    b.items = std::move(items);
    return b;
}

// A statement of payments: page header with the page number, column
// captions, one row per payment (name, code with leading zeros, amount in
// the report's grouped number form) and the total.
std::vector<LaidOutPage> statement(Orientation orientation = Orientation::Portrait)
{
    QList<QVariantList> rows;
    // Row i is worth 1234.50 + i: row 1 is 1235.50 and row 60 is 1294.50. The code is i padded to
    // five digits, so row 7 gets 00007, which shows whether an export keeps leading zeros.
    for (int i = 1; i <= RowCount; ++i)
        rows << QVariantList{u"Débiteur %1"_s.arg(i), u"%1"_s.arg(i, 5, 10, QChar(u'0')),
                             QVariant::fromValue(db::Money::fromCents(123450 + i * 100))};
    ReportDataRegistry data;
    // The fields are declared in the order of the values in each row: name, code, amount. Adding a
    // value to the rows means adding its field at the same position here.
    data.add(ReportDataset::fromRows(u"B_Paiement"_s,
                                     {{u"Nom"_s, db::Type::Text}, {u"Code"_s, db::Type::Text},
                                      {u"Montant"_s, db::Type::Money}},
                                     rows));
    const auto right = Qt::AlignRight | Qt::AlignTop;
    const QString amount = u"### ### ###.00"_s;
    ReportTemplate tpl;
    tpl.page.orientation = orientation;
    tpl.bands.push_back(band(BandKind::PageHeader, u"Entete"_s, 10,
                             {text(u"Relevé des paiements"_s, {0, 0, 100, 8}),
                              text(u"Page [Page] / [TotalPages]"_s, {150, 0, 40, 6}, right)}));
    tpl.bands.push_back(band(BandKind::ColumnHeader, u"Colonnes"_s, 6,
                             {text(u"Nom"_s, {0, 0, 60, 6}), text(u"Code"_s, {65, 0, 30, 6}),
                              text(u"Montant"_s, {120, 0, 50, 6}, right)}));
    // The amount box starts at 120.5 mm while its caption and the total start at 120 mm. The XLSX
    // test relies on this small shift to check that nearly aligned boxes land in one spreadsheet
    // column.
    ReportBand rowsBand = band(BandKind::MasterData, u"Lignes"_s, 6,
                               {text(u"[B_Paiement.\"Nom\"]"_s, {0, 0, 60, 6}),
                                text(u"[B_Paiement.\"Code\"]"_s, {65, 0, 30, 6}),
                                text(u"[B_Paiement.\"Montant\"]"_s, {120.5, 0, 50, 6}, right, amount)});
    // The band's name, Lignes, is also the second argument of the SUM in the summary band, so
    // renaming one without the other breaks the total.
    rowsBand.dataset = u"B_Paiement"_s;
    tpl.bands.push_back(rowsBand);
    tpl.bands.push_back(band(BandKind::ReportSummary, u"Total"_s, 8,
                             {text(u"Total"_s, {0, 1, 60, 6}),
                              text(u"[SUM(B_Paiement.\"Montant\", Lignes)]"_s, {120, 0, 50, 6}, right, amount)}));
    // An empty string means the template is valid. QVERIFY returns without a value when it fails,
    // so a helper that returns pages stops the run with qFatal instead.
    const QString fault = tpl.validate();
    if (!fault.isEmpty())
        qFatal("template: %s", qPrintable(fault));
    return ReportLayout::layout(tpl, data);
}

QString expectedAmount(int i) // the amount of row i as the report writes it
{
    const qint64 cents = 123450 + i * 100;
    // Row 1 is 123550 cents: 123550 / 100000 = 1, 1235 % 1000 = 235 and 123550 % 100 = 50, giving
    // "1 235.50". Both later parts are zero-padded. The thousands part is written even when it is
    // 0, so this matches the report's form from 1 000.00 to 999 999.99.
    return u"%1 %2.%3"_s.arg(cents / 100000).arg((cents / 100) % 1000, 3, 10, QChar(u'0')).arg(cents % 100, 2, 10, QChar(u'0'));
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A program that does not start, runs over 30 seconds or exits with an error gives a warning,
    // not a test failure. What it printed so far is still returned, and it is the caller's
    // comparison that then fails.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs pdfinfo anew on each call and returns the text after "key:", or an empty string when no
// line has that key. Matching the colon too keeps a key from matching a longer one that begins
// with it.
QString pdfInfo(const QString& path, const QString& key)
{
    const QStringList lines = run(u"pdfinfo"_s, {path}).split(u'\n');
    for (const QString& line : lines)
        if (line.startsWith(key + u':'))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

// pdfinfo's "595 x 842 pts (A4)" is the size in millimetres, to a point.
bool isPageSize(const QString& info, QSizeF mm)
{
    // Splitting at blanks puts the width in part 0, the "x" in part 1 and the height in part 2. A4
    // is 210 * 72 / 25.4 = 595.28 points wide, so a printed 595 is within the tolerance of 1.
    // Empty output has too few parts and gives false.
    const QStringList parts = info.split(u' ');
    return parts.size() >= 3 && qAbs(parts[0].toDouble() - mm.width() * 72 / 25.4) < 1
        && qAbs(parts[2].toDouble() - mm.height() * 72 / 25.4) < 1;
}

// The final "-" sends the text to standard output, where run() collects it, and -layout keeps
// texts of one printed line on one line.
QString pdfText(const QString& path) { return run(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s}); }

// Every non-empty cell of the active sheet: [row, column, type, value].
QJsonArray xlsxCells(const QString& path)
{
    // With -c, the first argument after the script is sys.argv[1], the workbook's path. Cells come
    // out row by row and left to right, an order the label test compares directly. If python
    // fails, the output is not valid JSON and the array is empty.
    const QString script = u"import json, sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                           "print(json.dumps([[c.row, c.column, type(c.value).__name__, c.value]\n"
                           "    for r in ws.iter_rows() for c in r if c.value is not None]))\n"_s;
    return QJsonDocument::fromJson(run(u"/usr/bin/python3"_s, {u"-c"_s, script, path}).toUtf8()).array();
}

// Looks through the whole widget tree under parent, by type and object name. A missing child
// aborts the run, so callers use the result without a null check; the pointer still belongs to its
// parent.
template<class T>
T* child(QWidget& parent, const QString& name)
{
    T* w = parent.findChild<T*>(name);
    if (!w)
        qFatal("no child %s", qPrintable(name));
    return w;
}

} // namespace

// Qt Test runs a slot ending in _data before the slot of the same name, then runs that slot once
// per row. The column names have to equal the names given to QFETCH.
class TestReportExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Runs before the other slots. If the page count is wrong Qt Test skips the remaining
        // tests, so they can count on two pages being there.
        m_pages = statement();
        QCOMPARE(m_pages.size(), std::size_t(2));
    }

    void pdfPagesSizesAndText_data()
    {
        QTest::addColumn<Orientation>("orientation");
        QTest::addColumn<QSizeF>("pageSizeMm");
        QTest::newRow("portrait") << Orientation::Portrait << QSizeF(210, 297);
        QTest::newRow("landscape") << Orientation::Landscape << QSizeF(297, 210);
    }
    void pdfPagesSizesAndText()
    {
        QFETCH(Orientation, orientation);
        QFETCH(QSizeF, pageSizeMm);
        // Laid out again for the orientation under test, since the shared pages are portrait.
        // Landscape sheets are shorter and may need more of them, so the checks use pages.size()
        // and not 2.
        const auto pages = statement(orientation);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"releve.pdf"_s);
        exportPdf(pages, path, u"Relevé des paiements"_s);

        QCOMPARE(pdfInfo(path, u"Pages"_s), QString::number(pages.size()));
        QVERIFY2(isPageSize(pdfInfo(path, u"Page size"_s), pageSizeMm), qPrintable(pdfInfo(path, u"Page size"_s)));
        QCOMPARE(pdfInfo(path, u"Title"_s), u"Relevé des paiements"_s);
        QVERIFY(!pdfInfo(path, u"Creator"_s).isEmpty());
        const QString text = pdfText(path);
        // The blank after "Débiteur 1 " keeps "Débiteur 10" from satisfying the check. In "Page %1
        // / %1" one arg() fills both places, giving "Page 2 / 2" for two pages.
        for (const QString& expected : {u"Page 1 / %1"_s.arg(pages.size()), u"Page %1 / %1"_s.arg(pages.size()),
                                        u"Débiteur 1 "_s, u"Débiteur %1 "_s.arg(RowCount), u"00007"_s,
                                        expectedAmount(1), expectedAmount(RowCount)})
            QVERIFY2(text.contains(expected), qPrintable(expected));
    }

    void jpegOnePerPage_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("dpi");
        QTest::newRow("72 dpi") << u"releve"_s << 72;
        // A base name that already ends in .jpg must give releve-1.jpg and not releve.jpg-1.jpg,
        // so both rows expect the same files.
        QTest::newRow("150 dpi, suffix given") << u"releve.jpg"_s << 150;
    }
    void jpegOnePerPage()
    {
        QFETCH(QString, base);
        QFETCH(int, dpi);
        QTemporaryDir dir;
        const QStringList files = exportJpeg(m_pages, dir.filePath(base), dpi);
        QCOMPARE(files, (QStringList{dir.filePath(u"releve-1.jpg"_s), dir.filePath(u"releve-2.jpg"_s)}));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        for (const QString& file : files) {
            QImageReader reader(file);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            // The pixel size follows from the paper and the resolution: at 72 dpi, 210 * 72 / 25.4
            // = 595.28 gives 595 and 297 mm gives 842; at 150 dpi the page is 1240 x 1754.
            QCOMPARE(image.size(), QSize(qRound(210 * dpi / 25.4), qRound(297 * dpi / 25.4)));
            // Something is drawn: the page is not a blank sheet.
            int dark = 0;
            // Looks at one pixel in four, every second one in both directions, which is enough to
            // find printed text and keeps the slow pixel() calls down.
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2)
                    dark += qGray(image.pixel(x, y)) < 128;
            QVERIFY(dark > 100);
        }
    }

    void xlsxCellsFromPositions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"releve.xlsx"_s);
        exportXlsx(m_pages, path);
        const QJsonArray cells = xlsxCells(path);
        QVERIFY(!cells.isEmpty());

        QMap<QString, QJsonArray> byText; // the cells of texts, by their text
        QMap<int, QMap<int, QJsonArray>> byRow;
        for (const QJsonValue& v : cells) {
            const QJsonArray c = v.toArray();
            byRow[c[0].toInt()][c[1].toInt()] = c;
            // A text found twice keeps the cell met last. The debtor names are unique, so looking
            // a row up by its name is unambiguous.
            if (c[2].toString() == u"str"_s)
                byText.insert(c[3].toString(), c);
        }
        QVERIFY(byText.contains(u"Relevé des paiements"_s));
        QVERIFY(byText.contains(u"Page 2 / 2"_s));
        const int nameColumn = byText.value(u"Nom"_s)[1].toInt();
        const int codeColumn = byText.value(u"Code"_s)[1].toInt();
        const int amountColumn = byText.value(u"Montant"_s)[1].toInt(); // its box starts 0.5 mm left of the figures
        QVERIFY(nameColumn != codeColumn && codeColumn != amountColumn);

        // Every row's name, code (text: leading zeros kept) and amount (a
        // number, in one column) are on one spreadsheet row.
        for (int i = 1; i <= RowCount; ++i) {
            const QJsonArray name = byText.value(u"Débiteur %1"_s.arg(i));
            QVERIFY2(!name.isEmpty(), qPrintable(u"row %1"_s.arg(i)));
            QCOMPARE(name[1].toInt(), nameColumn);
            // The name's cell gives the spreadsheet row, and the code and amount are then looked
            // up in that row under the columns of their captions. A value exported one row off or
            // in a neighbouring column is caught here.
            const auto& row = byRow[name[0].toInt()];
            QCOMPARE(row.value(codeColumn)[2].toString(), u"str"_s);
            QCOMPARE(row.value(codeColumn)[3].toString(), u"%1"_s.arg(i, 5, 10, QChar(u'0')));
            // The amounts end in .50, so Python reads them as float; a str here would mean the
            // amount was exported as text.
            QCOMPARE(row.value(amountColumn)[2].toString(), u"float"_s);
            QCOMPARE(row.value(amountColumn)[3].toDouble(), (123450 + i * 100) / 100.0);
        }
        const QJsonArray total = byText.value(u"Total"_s);
        QCOMPARE(total[1].toInt(), nameColumn);
        qint64 sum = 0;
        for (int i = 1; i <= RowCount; ++i)
            sum += 123450 + i * 100;
        // The 60 rows add up to 60 * 123450 + 100 * 1830 = 7590000 cents, so the total cell holds
        // 75900.
        QCOMPARE(byRow[total[0].toInt()].value(amountColumn)[3].toDouble(), sum / 100.0);
    }

    void reportNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits"); // empty: stays text
        QTest::newRow("grouped") << u"1 234 567.50"_s << u"1234567.50"_s;
        // A no-break blank separates groups just like a plain one, and neither appears in the
        // resulting digits.
        QTest::newRow("no-break blank") << u"-1\u00A0234.5"_s << u"-1234.5"_s;
        QTest::newRow("integer") << u"42"_s << u"42"_s;
        // A zero before the decimal point is accepted, while the code 00123 below has to remain
        // text or it would lose its zeros in a spreadsheet.
        QTest::newRow("zero units") << u"0.75"_s << u"0.75"_s;
        QTest::newRow("leading zero code") << u"00123"_s << QString();
        QTest::newRow("phone") << u"0555 123 456"_s << QString();
        // Once there is a blank, the first group may have at most three digits and the later ones
        // exactly three: 1234 567 and 1 23 both stay text.
        QTest::newRow("bad grouping") << u"1234 567"_s << QString();
        QTest::newRow("short group") << u"1 23"_s << QString();
        QTest::newRow("comma mark") << u"12,50"_s << QString();
        QTest::newRow("date") << u"12/03/2024"_s << QString();
        QTest::newRow("percent") << u"19.00%"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void reportNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, digits);
        const auto number = parseReportNumber(text);
        QCOMPARE(number ? number->digits : QString(), digits);
    }

    void failuresWriteNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pdf") << u"pdf"_s;
        QTest::newRow("xlsx") << u"xlsx"_s;
        QTest::newRow("jpeg") << u"jpeg"_s;
    }
    void failuresWriteNothing()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // The folder "absent" is not created, so opening the file for writing has to fail.
        const QString path = dir.filePath(u"absent/releve."_s + kind);
        const auto exportTo = [&](const std::vector<LaidOutPage>& pages) {
            if (kind == u"pdf"_s)
                exportPdf(pages, path);
            else if (kind == u"xlsx"_s)
                exportXlsx(pages, path);
            else
                exportJpeg(pages, path);
        };
        // The same path is tried with real pages and with no pages; both have to throw.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, exportTo(m_pages));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, exportTo({}));
        // Lists folders as well as files, so an export that created the missing folder would fail
        // here too.
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        // The exception class was checked above; this second call is there to read the message,
        // which has to say in French that the file could not be written.
        try {
            exportTo(m_pages);
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"Impossible d'écrire"_s), e.what());
        }
    }

    void printHonoursPageRange()
    {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(u"imprime.pdf"_s));
        printer.setPrintRange(QPrinter::PageRange);
        // Printer pages count from 1, so this asks for the second page alone.
        printer.setFromTo(2, 2);
        print(m_pages, printer);
        QCOMPARE(pdfInfo(printer.outputFileName(), u"Pages"_s), u"1"_s);
        QVERIFY(isPageSize(pdfInfo(printer.outputFileName(), u"Page size"_s), QSizeF(210, 297)));
        const QString text = pdfText(printer.outputFileName());
        // The printed sheet keeps the numbering of the layout: it is the single page of the file
        // and still reads "Page 2 / 2".
        QVERIFY(text.contains(u"Page 2 / 2"_s));
        QVERIFY(!text.contains(u"Page 1 / 2"_s));

        // The report has two pages, so the range 3 to 4 selects nothing and has to throw.
        printer.setFromTo(3, 4);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, print(m_pages, printer));
    }

    void previewNavigatesAndZooms()
    {
        ReportPreview preview(m_pages, u"Relevé des paiements"_s);
        preview.resize(900, 700);
        preview.show();
        // The fit checks below measure the viewport, which has its real size once the window is
        // shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.objectName(), u"ReportPreview"_s);
        auto* pageLabel = child<QLabel>(preview, u"NumeroPage"_s);
        auto* image = child<QLabel>(preview, u"PageImage"_s);
        auto* scroll = child<QScrollArea>(preview, u"Pages"_s);
        QCOMPARE(pageLabel->text(), u"Page 1 / 2"_s);
        QVERIFY(!child<QToolButton>(preview, u"Precedente"_s)->isEnabled());

        QTest::mouseClick(child<QToolButton>(preview, u"Suivante"_s), Qt::LeftButton);
        QCOMPARE(preview.currentPage(), 2);
        QCOMPARE(pageLabel->text(), u"Page 2 / 2"_s);
        QVERIFY(!child<QToolButton>(preview, u"Suivante"_s)->isEnabled());
        QVERIFY(!child<QToolButton>(preview, u"Derniere"_s)->isEnabled());
        QTest::mouseClick(child<QToolButton>(preview, u"Premiere"_s), Qt::LeftButton);
        QCOMPARE(pageLabel->text(), u"Page 1 / 2"_s);
        QTest::mouseClick(child<QToolButton>(preview, u"Derniere"_s), Qt::LeftButton);
        QCOMPARE(preview.currentPage(), 2);
        QTest::mouseClick(child<QToolButton>(preview, u"Precedente"_s), Qt::LeftButton);
        QCOMPARE(preview.currentPage(), 1);

        // Fitted to the width at first: the page fills the viewport's width.
        const int viewportWidth = scroll->viewport()->width();
        // Sizes are compared in device-independent pixels so that the checks also hold on screens
        // with a scale factor.
        const QSize fitted = image->pixmap().deviceIndependentSize().toSize();
        QVERIFY2(fitted.width() <= viewportWidth && fitted.width() > viewportWidth * 3 / 4,
                 qPrintable(u"%1 in %2"_s.arg(fitted.width()).arg(viewportWidth)));

        QTest::mouseClick(child<QToolButton>(preview, u"PageEntiere"_s), Qt::LeftButton);
        const QSize whole = image->pixmap().deviceIndependentSize().toSize();
        QVERIFY(whole.height() <= scroll->viewport()->height());
        // The window is 700 px high, so a whole A4 page can be at most 700 * 210 / 297, about 495
        // px wide. That is well below the width-fitted page.
        QVERIFY(whole.width() < fitted.width());

        const double before = preview.zoom();
        QTest::mouseClick(child<QToolButton>(preview, u"ZoomPlus"_s), Qt::LeftButton);
        // Using a zoom button leaves the fit mode, so the zoom no longer follows the window.
        QCOMPARE(preview.zoomMode(), ReportPreview::ZoomMode::Fixed);
        QVERIFY(qFuzzyCompare(preview.zoom(), before * ReportPreview::ZoomStep));
        QCOMPARE(child<QLabel>(preview, u"Zoom"_s)->text(), u"%1 %"_s.arg(qRound(preview.zoom() * 100)));
        const QSize larger = image->pixmap().deviceIndependentSize().toSize();
        // The width of the whole page was already rounded to a pixel before being multiplied by
        // the step, hence the tolerance of 2 px here and 1 px on the way back.
        QVERIFY(qAbs(larger.width() - whole.width() * ReportPreview::ZoomStep) <= 2);
        QTest::mouseClick(child<QToolButton>(preview, u"ZoomMoins"_s), Qt::LeftButton);
        QVERIFY(qAbs(image->pixmap().deviceIndependentSize().toSize().width() - whole.width()) <= 1);

        // The page shown is the layout's page: 100 % is the paper's real size.
        preview.setZoom(1.0);
        // On a screen of 96 dpi this is 210 * 96 / 25.4 = 793.7, so 794 px.
        QCOMPARE(image->pixmap().deviceIndependentSize().toSize().width(), qRound(210 * preview.logicalDpiX() / 25.4));
        // Zoom is a factor, so 100 means 10000 % and has to be cut down to the maximum.
        preview.setZoom(100);
        QCOMPARE(preview.zoom(), ReportPreview::MaxZoom);

        // Goes back from the maximum zoom so that the saved screenshot shows the page at its full
        // width.
        preview.fitWidth();
        QVERIFY(preview.grab().save(test::screenshotFolder() + u"/report-ReportPreview.png"_s));
        QTest::mouseClick(child<QToolButton>(preview, u"Fermer"_s), Qt::LeftButton);
        QVERIFY(!preview.isVisible());
    }

    void previewExports_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("written");
        // The answer has no suffix and the written file does, so the preview has to add it. The
        // xlsx row gives the suffix itself and must not get a second one.
        QTest::newRow("pdf") << u"ExportPdf"_s << u"sortie"_s << u"Exporter en PDF"_s << QStringList{u"sortie.pdf"_s};
        QTest::newRow("xlsx") << u"ExportXlsx"_s << u"sortie.xlsx"_s << u"Exporter en XLSX"_s
                              << QStringList{u"sortie.xlsx"_s};
        QTest::newRow("jpeg") << u"ExportJpeg"_s << u"sortie"_s << u"Exporter en JPEG"_s
                              << QStringList{u"sortie-1.jpg"_s, u"sortie-2.jpg"_s};
        // An empty answer plays the user closing the file dialog: the question is still asked, and
        // nothing may be written.
        QTest::newRow("cancelled") << u"ExportPdf"_s << QString() << u"Exporter en PDF"_s << QStringList{};
    }
    void previewExports()
    {
        QFETCH(QString, action);
        QFETCH(QString, answer);
        QFETCH(QString, caption);
        QFETCH(QStringList, written);
        QTemporaryDir dir;
        widgets::ScriptedMessages messages;
        widgets::ScopedMessages scope(messages);
        // The answer has to be in place before the action is triggered, because the export asks
        // for the file during trigger().
        messages.answerFile(answer.isEmpty() ? QString() : dir.filePath(answer));
        ReportPreview preview(m_pages, u"Relevé"_s);
        child<QAction>(preview, action)->trigger();

        // The whole list is compared, so a successful or cancelled export may show no message
        // beyond the file question.
        QCOMPARE(messages.said(), (QList<widgets::ScriptedMessages::Said>{{widgets::ScriptedMessages::SaveFile, caption}}));
        // Sorted by name so that the two JPEG files come in page order.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), written);
        if (action == u"ExportPdf"_s && !written.isEmpty())
            QCOMPARE(pdfInfo(dir.filePath(written.first()), u"Pages"_s), u"2"_s);
    }

    void previewTellsExportFailure()
    {
        QTemporaryDir dir;
        widgets::ScriptedMessages messages;
        widgets::ScopedMessages scope(messages);
        messages.answerFile(dir.filePath(u"absent/sortie.pdf"_s));
        ReportPreview preview(m_pages, u"Relevé"_s);
        child<QAction>(preview, u"ExportPdf"_s)->trigger();
        // The first entry is the file question and the second the error box.
        QCOMPARE(messages.said().size(), 2);
        QCOMPARE(messages.said().last().kind, widgets::ScriptedMessages::Error);
        QVERIFY(messages.said().last().text.startsWith(u"Impossible d'écrire le fichier"_s));
    }

    void previewPrintsThroughTheDialog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"imprime.pdf"_s);
        widgets::ScriptedModalRunner runner;
        widgets::ScopedModalRunner scope(runner);
        // Runs in place of the dialog with that name and returns what the user's choice would have
        // returned. The cast needs the dialog to be a QPrintDialog.
        runner.on(u"Impression"_s, [&](QDialog& dialog) {
            QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
            // Sends the job to a PDF file. The preview has to print to this same printer object,
            // otherwise no file appears at path.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(path);
            return int(QDialog::Accepted);
        });
        ReportPreview preview(m_pages, u"Relevé"_s);
        QTest::mouseClick(child<QToolButton>(preview, u"Imprimer"_s), Qt::LeftButton);
        QCOMPARE(runner.ran(), QStringList{u"Impression"_s});
        QCOMPARE(pdfInfo(path, u"Pages"_s), u"2"_s);
    }

    void richTextAndBarcodesInEveryOutput()
    {
        // A label per debtor: a letter in rich text, an EAN-13 and a QR code of its file number.
        ReportDataRegistry data;
        // The codes have twelve digits; the thirteenth digit of an EAN-13 is a check digit
        // computed from the others.
        data.add(ReportDataset::fromRows(u"B_Debiteur"_s, {{u"Nom"_s, db::Type::Text}, {u"Code"_s, db::Type::Text}},
                                         {{u"Benali"_s, u"400638133393"_s}, {u"Haddad"_s, u"590123412345"_s}}));
        ReportItem letter;
        letter.kind = ItemKind::RichText;
        letter.text = u"Madame, Monsieur <b>[B_Debiteur.\"Nom\"]</b>"_s;
        letter.geometryMm = QRectF(0, 0, 90, 8);
        ReportItem ean;
        ean.kind = ItemKind::Barcode;
        ean.barcodeType = BarcodeType::Ean13;
        ean.text = u"[B_Debiteur.\"Code\"]"_s;
        ean.geometryMm = QRectF(100, 0, 40, 20);
        // Copied from the EAN item, so both codes carry the same field; the type and the place are
        // changed.
        ReportItem qr = ean;
        qr.barcodeType = BarcodeType::QrCode;
        qr.geometryMm = QRectF(150, 0, 20, 20);
        ReportBand labels = band(BandKind::MasterData, u"Etiquettes"_s, 25, {letter, ean, qr});
        labels.dataset = u"B_Debiteur"_s;
        ReportTemplate tpl;
        tpl.bands.push_back(labels);
        const auto pages = ReportLayout::layout(tpl, data);
        QTemporaryDir dir;

        const QString pdf = dir.filePath(u"etiquettes.pdf"_s);
        exportPdf(pages, pdf);
        const QString text = pdfText(pdf);
        // An EAN-13 prints its first digit apart and then six digits: 400638133393 shows 4 and
        // 006381, 590123412345 shows 5 and 901234. Those groups are what the PDF text has to
        // contain.
        for (const QString& expected : {u"Madame, Monsieur Benali"_s, u"Madame, Monsieur Haddad"_s, u"006381"_s, u"901234"_s})
            QVERIFY2(text.contains(expected), qPrintable(expected + u" not in "_s + text));

        // JPEG: the bars are there, at their place (10 px per mm).
        const QImage page(exportJpeg(pages, dir.filePath(u"etiquettes"_s), 254).value(0));
        QVERIFY(!page.isNull());
        // Counts dark pixels in a rectangle given in millimetres of the page, with 254 / 25.4 = 10
        // pixels to the millimetre.
        const auto dark = [&](const QRectF& mm) {
            int n = 0;
            for (int y = int(mm.top() * 10); y < int(mm.bottom() * 10); ++y)
                for (int x = int(mm.left() * 10); x < int(mm.right() * 10); ++x)
                    n += qGray(page.pixel(x, y)) < 100;
            return n;
        };
        // The item sits at 100, 0 in its band and is looked for at 110, 10 on the page, 10 mm
        // further in both directions. Its 40 x 20 mm hold 80000 pixels, of which more than an
        // eighth have to be dark.
        QVERIFY(dark(QRectF(110, 10, 40, 20)) > 10000);
        QVERIFY(dark(QRectF(160, 10, 20, 20)) > 10000);
        // The EAN ends at 150 mm and the QR code begins at 160 mm, so the strip between them has
        // to be blank.
        QCOMPARE(dark(QRectF(150, 10, 9, 20)), 0);

        // XLSX: the rich text's words in a cell, each code a picture of its size over its cell.
        const QString xlsx = dir.filePath(u"etiquettes.xlsx"_s);
        exportXlsx(pages, xlsx);
        QStringList cells;
        for (const QJsonValue& c : xlsxCells(xlsx))
            cells << u"%1,%2:%3"_s.arg(c[0].toInt()).arg(c[1].toInt()).arg(c[3].toString());
        QCOMPARE(cells, (QStringList{u"1,1:Madame, Monsieur Benali"_s, u"2,1:Madame, Monsieur Haddad"_s}));
        // The drawing's anchors: the cell of each picture's corner and its size in millimetres.
        const QString script = u"import json, sys, zipfile, re\n"
                               "x = zipfile.ZipFile(sys.argv[1]).read('xl/drawings/drawing1.xml').decode()\n"
                               "out = []\n"
                               "for a in re.findall(r'<xdr:twoCellAnchor.*?</xdr:twoCellAnchor>', x, re.S):\n"
                               "    col = int(re.search(r'<xdr:col>(\\d+)', a).group(1))\n"
                               "    row = int(re.search(r'<xdr:row>(\\d+)', a).group(1))\n"
                               "    cx, cy = map(int, re.search(r'<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\"', a).groups())\n"
                               "    out.append([row + 1, col + 1, round(cx / 36000), round(cy / 36000)])\n"
                               "print(json.dumps(sorted(out)))\n"_s;
        // The drawing counts rows and columns from 0, so the script adds 1 to match the cells
        // above. Sizes are in units of 36000 to the millimetre: 1440000 is 40 mm. Sorting makes
        // the result independent of the order of the anchors.
        const QJsonArray pictures =
            QJsonDocument::fromJson(run(u"/usr/bin/python3"_s, {u"-c"_s, script, xlsx}).toUtf8()).array();
        QCOMPARE(QJsonDocument(pictures).toJson(QJsonDocument::Compact),
                 QByteArray("[[1,2,40,20],[1,3,20,20],[2,2,40,20],[2,3,20,20]]"));
    }

private:
    // The portrait statement, filled by initTestCase and then just read by the tests.
    std::vector<LaidOutPage> m_pages;
};

// Creates a QApplication, which the preview's widgets need. The moc file is included below because
// the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestReportExport)
#include "tst_reportexport.moc"
