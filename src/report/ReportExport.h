#pragma once

#include "report/ReportLayout.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <vector>

class QPrinter;

namespace tulm::report {

// The outputs of a laid-out report besides the screen. Every one paints or
// reads the same pages, so what the preview shows is what is written.
// Failures throw std::runtime_error with a French text for the user; a failed
// export never leaves a half-written file under the name asked for (files are
// written beside it and moved over the name once complete).

// Resolution the PDF is drawn at; its pages keep each laid-out page's size.
inline constexpr int PdfResolution = 1200;

// One PDF page per laid-out page, each with that page's own size and
// orientation. title becomes the document title (the creator is the program).
void exportPdf(const std::vector<LaidOutPage>& pages, const QString& path, const QString& title = {});

// One JPEG (quality 95) per page at dpi: basePath "x/Releve" or "x/Releve.jpg"
// gives "x/Releve-1.jpg", "x/Releve-2.jpg", ... Returns the paths written, in
// page order. On a failure the images this call already wrote are removed.
inline constexpr int JpegQuality = 95;
QStringList exportJpeg(const std::vector<LaidOutPage>& pages, const QString& basePath, int dpi = 150);

// One worksheet holding the text of every page, page after page. The text
// boxes are put into cells by their position: their tops are grouped into
// rows, page by page, and their left edges into columns over the whole
// report, so a column of figures stays one spreadsheet column. A text written
// the way the report writes numbers ("1 234.50", "-12", "0.5") becomes a
// number; anything else (codes with leading zeros, dates, "19.00%") stays text.
// Rich text is written as its plain text; a bar code, which no cell can hold,
// as a picture of its real size over the cell of its top-left corner.
void exportXlsx(const std::vector<LaidOutPage>& pages, const QString& path);

// Prints on printer, each page with its own size, with the paper corner as
// origin. When the printer holds a page range (a print dialog's choice) only
// those pages are printed.
void print(const std::vector<LaidOutPage>& pages, QPrinter& printer);

// --- parts shared with the preview and the tests --------------------------

// The text as a number when it is written in the report's number form:
// optional minus, digits (grouped by three with blanks, or not grouped) and
// optional "." decimals; no leading zero before other digits. Empty otherwise.
struct ReportNumber {
    QString digits;   // the plain decimal text, e.g. "-1234.50"
    int decimals = 0; // digits after the mark
};
std::optional<ReportNumber> parseReportNumber(const QString& text);

// The path with suffix (".pdf") appended unless it already ends with it
// (case-insensitive).
QString withSuffix(const QString& path, const QString& suffix);

} // namespace tulm::report
