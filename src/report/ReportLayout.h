#pragma once

#include "report/ReportData.h"
#include "report/ReportTemplate.h"

#include <QDate>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTextDocument;

namespace tulm::report {

// One positioned primitive of a laid-out page. All coordinates are
// millimetres from the top-left corner of the paper (margins included).
struct Primitive {
    enum class Kind { Text, Line, Rect, Image, RichText, Barcode };
    Kind kind = Kind::Text;
    QRectF rectMm;        // Text, RichText, Barcode: the box (also the clip rect); Rect/Image: the box; Line: bounding box
    QLineF lineMm;        // Line only: from p1 to p2
    QString itemName;     // the template item it comes from (may be empty)

    // Text: the evaluated text, already broken into the lines it is painted
    // with (the painter never re-wraps, so what was measured is what prints).
    QString text;
    QStringList lines;
    double lineHeightMm = 0;
    FontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool rightToLeft = false;
    int frameSides = NoFrame;
    double lineWidthMm = 0.2; // frame, line or border width

    // RichText: text holds the evaluated rich text (the expressions' values
    // escaped), lines its plain text as laid out; font is the default font.

    // Barcode: text holds the data; the bars and labels are in millimetres
    // from the box's top-left corner. Data the code cannot hold leaves no
    // bars and the French reason in error: the box is painted as refused.
    BarcodeType barcodeType = BarcodeType::Code128;
    std::vector<QRectF> bars;
    std::vector<BarcodeShape::Label> labels; // pos and size in millimetres
    QString error;

    // Image: the picture scaled by the painter into imageRectMm.
    QImage image;
    QRectF imageRectMm;   // inside rectMm (keeps the aspect when asked)
    QString source;       // where it came from, for the dump: "field B_X.Photo", "file a.png", "value Logo"
};

struct LaidOutPage {
    int number = 1;       // 1-based
    QSizeF sizeMm;        // the page (paper after orientation)
    std::vector<Primitive> items; // in painting order
};

struct LayoutOptions {
    QDate today;                      // [Date]; the current date when invalid
    QMap<QString, QImage> pictures;   // pictures of source Value, by name
    QString pictureFolder;            // file pictures; empty: none may be read
    int maxPages = 10000;             // more throws ReportError (a runaway template)
    // Primitives over all pages; more throws ReportError. A laid-out primitive
    // costs a few hundred bytes, so this bounds the layout's memory (about
    // half a gigabyte at most) whatever the template and the rows.
    int maxItems = 1'000'000;
};

// The renderer's layout stage: template + datasets -> pages of positioned
// primitives. Two passes: the first counts the pages and records every data
// row printed, the second lays out again knowing [TotalPages] and the
// aggregates of bands printed before their rows (group headers, masters).
//
// Page flow: report title (first page), page header, column header, then the
// data; before a band that does not fit above the column footer and page
// footer, the column footer is printed, the page footer is put at the bottom
// of the page and a new page starts with page header and column header again.
// Aggregates count the rows of the named data band printed within the band
// holding them: a group's rows for a group header/footer, the details of the
// current row for a data band, the page's rows for page and column
// headers/footers, every row elsewhere.
//
// A stretching band grows to hold its word-wrapped texts (measured with
// QTextLayout on the font as the painter draws it). A band taller than a
// whole page is cut at the page's bottom margin.
class ReportLayout {
public:
    // Throws ReportError for a dataset, field or band the template names and
    // the registry lacks, or past maxPages or maxItems: no pages are returned
    // then, never the part laid out before the limit.
    static std::vector<LaidOutPage> layout(const ReportTemplate& tpl, const ReportDataRegistry& data,
                                           const LayoutOptions& options = {});

    // The stable text dump used by the tests: one line per primitive,
    //   "page N | kind | x,y,w,h | text"
    // kind is text, line, rect or image (text items of a right-to-left
    // paragraph: "text rtl"); numbers in millimetres with one decimal; text
    // lines joined with "\n" (backslash, n); images show their source.
    static QString dumpText(const std::vector<LaidOutPage>& pages);

    // The font a FontSpec is measured and painted with: its pixel size is in
    // units of 1/720 inch (ReferenceDpi), the painter's logical unit.
    static constexpr double ReferenceDpi = 720;
    static QFont referenceFont(const FontSpec& spec);

    // A rich text laid out in those units, widthMm wide, with spec as its
    // default font. It never loads anything: images and style sheets that
    // name a file or an address stay empty.
    static std::unique_ptr<QTextDocument> richText(const QString& html, const FontSpec& spec, double widthMm);

    // Fills the bars and labels of a bar-code primitive (its type, data in
    // text and box set) or, when the data cannot be coded, its error.
    static void placeBarcode(Primitive& p, bool showText);
};

} // namespace tulm::report
