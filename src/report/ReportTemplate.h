#pragma once

#include "report/ReportBarcode.h"
#include "report/ReportData.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace tulm::report {

// A failure of the report engine (bad template file, missing dataset or
// field, too many pages...). The message is French and meant for the user;
// uncaught it reaches the application's default error box.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// All lengths of a template are millimetres, as doubles; font sizes are points.

enum class Orientation { Portrait, Landscape };

struct PageSetup {
    double paperWidthMm = 210;  // the paper as it comes (portrait)
    double paperHeightMm = 297;
    Orientation orientation = Orientation::Portrait;
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;

    QSizeF pageSizeMm() const;   // paper size after orientation
    QRectF bodyRectMm() const;   // the page less its margins, in page coordinates
    bool operator==(const PageSetup&) const = default;
};

// Kinds of band, in the order a page shows them:
//   ReportTitle   once, at the top of the first page (above the page header)
//   PageHeader    top of every page
//   ColumnHeader  under the page header of every page started before the data ended
//   GroupHeader   when a group's condition changes (before its first row)
//   MasterData    once per row of its dataset
//   DetailData    once per row of its dataset linked to the current row of its master band
//   GroupFooter   after the last row of a group
//   ColumnFooter  after the data of every page that holds data rows
//   PageFooter    at the bottom of every page
//   ReportSummary once, after all data
enum class BandKind {
    ReportTitle, PageHeader, ColumnHeader, MasterData, DetailData,
    GroupHeader, GroupFooter, ColumnFooter, PageFooter, ReportSummary,
};

// Text: plain text with [expressions]. RichText: Qt's rich-text subset (HTML
// tags such as <b>, <i>, <u>, <font>, <br>, <p align>, <table>) with
// [expressions], whose values are inserted as plain text; no image or other
// resource is ever loaded from it. Barcode: its text is the data (literal
// and [expressions]) encoded as barcodeType.
enum class ItemKind { Text, Line, Rect, Picture, RichText, Barcode };

// Where a picture item takes its image from.
enum class PictureSource {
    Field, // a blob field: ref is Dataset."Field"
    File,  // ref is a path relative to the picture folder the caller allows
    Value, // ref names an image the caller passes to the layout
};

enum FrameSide { NoFrame = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double sizePt = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
    bool operator==(const FontSpec&) const = default;
};

struct ReportItem {
    ItemKind kind = ItemKind::Text;
    QString name;              // optional, unique in the template when given (for the designer)
    QRectF geometryMm;         // relative to the band's top-left; a line goes from
                               // the top-left to top-left + (width, height)
    // Text, RichText, Barcode
    QString text;              // literal text and [expressions] (ReportExpression.h); the data of a bar code
    QString format;            // applied to every expression of the text
    FontSpec font;             // rich text: the font of text without its own
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop; // left, hcenter or right | top, vcenter or bottom
    bool wordWrap = false;
    bool rightToLeft = false;  // Arabic text: right-to-left paragraph
    int frameSides = NoFrame;  // FrameSide flags; text and rich-text items only
    double lineWidthMm = 0.2;  // frame of a text, a line, a rectangle's border
    // Picture
    PictureSource pictureSource = PictureSource::Value;
    QString pictureRef;
    bool keepAspect = true;    // scale to fit, centred, keeping the image's proportions
    // Barcode. A linear code fills its box; a matrix code is the largest
    // square that fits, centred.
    BarcodeType barcodeType = BarcodeType::Code128;
    bool barcodeText = true;   // linear codes: the data written under the bars

    bool operator==(const ReportItem&) const = default;
};

struct ReportBand {
    BandKind kind = BandKind::MasterData;
    QString name;              // unique in the template (SUM/COUNT and links name bands)
    double heightMm = 10;
    bool stretch = false;      // grows to hold its word-wrapped texts
    bool keepTogether = false; // data bands: a row starts a new page rather than split from its details
    // MasterData, DetailData
    QString dataset;           // a registered report dataset
    RowRange range = RowRange::AllRows;
    // DetailData
    QString master;            // name of the data band it belongs to
    QStringList linkFields;    // key fields equal in both datasets; empty: the registry's link
    // GroupHeader
    QString dataBand;          // the data band it groups; several headers nest in template order
    QString condition;         // text with [expressions]; a new group starts when its value changes
    // GroupFooter
    QString group;             // name of its GroupHeader

    std::vector<ReportItem> items;
    bool operator==(const ReportBand&) const = default;
};

// The template: page setup and bands. Files use our own XML (extension
// ".trep", root <report version="1">). A file is outside input: reading it
// checks every element, attribute, size and expression and refuses the whole
// file with a French message on the first fault, so a template can never run
// code nor reach a file outside the picture folder the caller allows.
class ReportTemplate {
public:
    static constexpr int FormatVersion = 1;
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
    static constexpr int MaxBands = 200;
    static constexpr int MaxItems = 5000;       // over all bands
    static constexpr int MaxTextLength = 20000; // per text, condition or reference
    static constexpr double MaxPageMm = 2000;
    static constexpr double MinPageMm = 20;
    static constexpr double MaxFontPt = 200;
    // A data band prints once per row: a flat one would stack any number of
    // rows on one page.
    static constexpr double MinDataBandMm = 1;

    struct Options {
        // The folder file pictures are taken from; empty: file pictures are refused.
        QString pictureFolder;
    };

    PageSetup page;
    std::vector<ReportBand> bands; // in template order

    const ReportBand* band(QStringView name) const; // case-insensitive
    bool operator==(const ReportTemplate&) const = default;

    // Checks the structure (unique names, links between bands, at most one
    // band of each page-level kind, sizes, expressions, formats, picture
    // references); empty when valid, else the first fault as a French message.
    QString validate(const Options& options = {}) const;

    // Throw ReportError (French message) on any fault; nothing is half-read.
    static ReportTemplate fromXml(const QByteArray& xml, const Options& options = {});
    static ReportTemplate load(const QString& path, const Options& options = {});
    QByteArray toXml() const;
    // Validates first (file pictures against options.pictureFolder); throws ReportError.
    void save(const QString& path, const Options& options = {}) const;

    // The absolute file of a picture reference when it lies inside folder
    // (also after resolving links); empty otherwise.
    static QString resolvePicturePath(const QString& folder, const QString& ref);
};

QString bandKindName(BandKind kind); // the XML name: "reportTitle", "masterData", ...
// The refusal of bar-code data (French), empty when fine: an expression that
// does not parse, or fixed data the code cannot hold.
QString checkBarcodeData(BarcodeType type, const QString& data);
// The refusal of a data band lower than ReportTemplate::MinDataBandMm.
QString dataBandTooLow(const QString& band);

} // namespace tulm::report
