#pragma once

#include "sheet/XlsxReader.h"

#include <QString>

namespace tulm::sheet {

enum class SheetFormat { Xlsx, Xls, Csv };

// What a file holds, told by its first bytes and not by its name: a zip
// container is an .xlsx workbook, the OLE compound signature an .xls one,
// anything else is taken for CSV text. Throws std::runtime_error with a
// French text when the file cannot be read.
SheetFormat sheetFormatOf(const QString& path);

// The rows of the first sheet of an .xls workbook (FreeXL), each as its
// cells that hold a value; `progress` hears the rows read of the sheet's
// rows. Dates come as FreeXL gives them, by the cell's style: QDate,
// QDateTime or QTime; other numbers as double, text as QString. A workbook
// protected by a password is refused. Throws std::runtime_error with a French
// text (ReadCancelled when stopped).
void forEachXlsRow(const QString& path, const CellRowVisitor& visit, const ReadProgress& progress = {});

// The rows of the sheet a spreadsheet file opens on, whatever its format:
// the active sheet of an .xlsx workbook (streamed), the first sheet of an
// .xls one, the records of a CSV file (values as text, row i being the
// file's record i + 1, blank lines counted). Each row that holds a value is
// handed over as its cells: a read costs what the file holds, not the extent
// it declares. `progress`, when given, hears how far the read has got and
// may stop it (ReadCancelled).
void forEachSheetRow(const QString& path, const CellRowVisitor& visit, const ReadProgress& progress = {});

// What a reader keeps of one sheet, counted in cells against one bound that
// every import shares (the values kept, or the places a reader reserves for
// each row it keeps): a file that would need more is refused with a French
// message instead of exhausting the workstation. The bound holds the largest
// import the program is made for, 100 000 debtors of 41 columns.
class CellBudget {
public:
    static constexpr qint64 DefaultLimit = 5'000'000;

    explicit CellBudget(const QString& path, qint64 limit = DefaultLimit) : m_path(path), m_limit(limit) {}
    // Counts `cells` more; throws std::runtime_error past the bound.
    void take(qint64 cells);
    qint64 taken() const { return m_taken; }

private:
    QString m_path;
    qint64 m_limit;
    qint64 m_taken = 0;
};

} // namespace tulm::sheet
