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

// The rows of the first sheet of an .xls workbook (FreeXL). Dates come as
// FreeXL gives them, by the cell's style: QDate, QDateTime or QTime; other
// numbers as double, text as QString. A workbook protected by a password is
// refused. Throws std::runtime_error with a French text.
void forEachXlsRow(const QString& path, const RowVisitor& visit);

// The rows of the sheet a spreadsheet file opens on, whatever its format:
// the active sheet of an .xlsx workbook (streamed), the first sheet of an
// .xls one, the records of a CSV file (values as text, row i being the
// file's record i + 1, blank lines counted). Rows without a value are not
// handed over.
void forEachSheetRow(const QString& path, const RowVisitor& visit);

} // namespace tulm::sheet
