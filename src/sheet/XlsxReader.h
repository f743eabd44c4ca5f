#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tulm::sheet {

// Receives one row of a sheet: its index from 0 and its values (value j is
// column j + 1, invalid for an empty cell; the list stops at the last cell).
using RowVisitor = std::function<void(int row, const QVariantList& values)>;

// A cell that holds a value: its column from 0 and its value.
struct SheetCell {
    int column;
    QVariant value;
    bool operator==(const SheetCell&) const = default;
};

// Receives one row of a sheet as the cells that hold a value, left to right
// (never empty): what it costs follows the cells the file holds, not the
// places between them.
using CellRowVisitor = std::function<void(int row, const QList<SheetCell>& cells)>;

// Hears how far a read has got, `done` of `total` (bytes of the sheet's
// text for an .xlsx, rows for .xls and CSV); returning false stops the read,
// which then throws ReadCancelled.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

// A read stopped by its progress handler.
class ReadCancelled : public std::runtime_error {
public:
    ReadCancelled();
};

// Bounds on what a workbook may cost to read, so that a hostile or broken
// file (a "zip bomb", a value far away in column XFD on every row) is refused
// with a message instead of exhausting the workstation.
struct XlsxLimits {
    qint64 maxPartBytes = qint64(512) << 20; // uncompressed size of one part (sheet, strings, ...)
    qint64 maxCells = 4'000'000;             // cells of a sheet that hold a value
    // Positions the rows a sheet hands back span, the empty ones before each
    // row's last value included (16 million: 512 MB of empty values).
    qint64 maxSpan = qint64(16) << 20;
};

// Reads the cells of .xlsx workbooks (libminizip for the zip container,
// QXmlStreamReader for the XML parts).
//
// A sheet comes back as rows of values, row i being the sheet's row i + 1
// and value j its column j + 1; a row stops at its last cell and empty rows
// inside the range are empty lists. Values:
//  - text (shared or inline strings, formula text results, error codes such
//    as "#N/A") as QString;
//  - numbers as double, booleans as bool;
//  - numbers styled as dates (built-in formats 14 to 22 and 45 to 47, custom
//    formats made of d, m, y, h, s): QDate for a whole day, QDateTime for a
//    date with a time, QTime for a time of day; durations ([h]:mm) stay numbers;
//  - formulas give their cached result; an empty cell is an invalid QVariant.
// Both date systems (1900 and 1904) are honoured.
//
// Every failure throws std::runtime_error with a French text.
class XlsxReader {
public:
    explicit XlsxReader(const QString& path, const XlsxLimits& limits = {});
    ~XlsxReader();
    XlsxReader(const XlsxReader&) = delete;
    XlsxReader& operator=(const XlsxReader&) = delete;

    // Sheet names in workbook order, and the one the workbook opens on.
    QStringList sheetNames() const;
    QString activeSheet() const;

    // A sheet by name (case-insensitive, as in Excel).
    QList<QVariantList> readSheet(const QString& name) const;
    QList<QVariantList> readActiveSheet() const;

    // The rows of a sheet one by one, in the order the file holds them (top
    // to bottom for every spreadsheet program), rows without a value left
    // out. Only the row being handed over is held, so a sheet of any size can
    // be read this way: the cell and span limits do not apply, the part size
    // limit does.
    void forEachRow(const QString& name, const RowVisitor& visit) const;
    void forEachRowOfActiveSheet(const RowVisitor& visit) const;

    // The same, each row handed over as its cells that hold a value (a value
    // far away in column XFD is one cell, not 16 384 places), and `progress`
    // told after each row how many bytes of the sheet are read of how many it
    // holds.
    void forEachRowCells(const QString& name, const CellRowVisitor& visit, const ReadProgress& progress = {}) const;
    void forEachRowCellsOfActiveSheet(const CellRowVisitor& visit, const ReadProgress& progress = {}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tulm::sheet
