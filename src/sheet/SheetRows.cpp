/*
 * Hands the rows of a spreadsheet file to a visitor. The first bytes of the file choose the
 * reader: XlsxReader, FreeXL for .xls, or the CSV reader for anything else. The .xls and CSV loops
 * give each cell its zero-based column, leave out empty cells and skip empty rows without
 * renumbering the later ones. They report progress after each row, and an answer of false ends the
 * reading with ReadCancelled. CellBudget is a separate running count that these two loops do not
 * charge.
 */
#include "sheet/SheetRows.h"

#include "sheet/CsvReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <freexl.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tulm::sheet {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Closes a FreeXL handle however the reading ends.
struct XlsHandle {
    // Null means nothing to close. The struct must not be copied, as each copy would close the
    // same handle.
    const void* handle = nullptr;
    ~XlsHandle()
    {
        if (handle)
            freexl_close(handle);
    }
};

QVariant xlsValue(const FreeXL_CellValue& cell)
{
    const auto text = [&] { return QString::fromUtf8(cell.value.text_value); };
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return double(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return text();
    // FreeXL delivers dates as text; one that does not parse, such as 2024-02-30, stays text
    // rather than being lost.
    case FREEXL_CELL_DATE: {
        const QDate d = QDate::fromString(text(), u"yyyy-MM-dd"_s);
        return d.isValid() ? QVariant(d) : QVariant(text());
    }
    case FREEXL_CELL_DATETIME: {
        const QDateTime dt = QDateTime::fromString(text(), u"yyyy-MM-dd HH:mm:ss"_s);
        return dt.isValid() ? QVariant(dt) : QVariant(text());
    }
    case FREEXL_CELL_TIME: {
        const QTime t = QTime::fromString(text(), u"HH:mm:ss"_s);
        return t.isValid() ? QVariant(t) : QVariant(text());
    }
    default:
        return {};
    }
}

} // namespace

SheetFormat sheetFormatOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"Impossible de lire le fichier « %1 »."_s.arg(path));
    // A file shorter than eight bytes cannot match the .xls signature and, unless it starts with
    // PK, is taken as CSV, even when empty.
    const QByteArray head = file.read(8);
    if (head.startsWith("PK"))
        return SheetFormat::Xlsx;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return SheetFormat::Xls;
    return SheetFormat::Csv;
}

void forEachXlsRow(const QString& path, const CellRowVisitor& visit, const ReadProgress& progress)
{
    const auto unreadable = [&] {
        fail(u"Le fichier « %1 » n'est pas un classeur Excel (.xls) lisible ou il est endommagé."_s.arg(path));
    };
    XlsHandle xls;
    // The result is not judged yet: a protected workbook must get the password message before the
    // general one.
    const int opened = freexl_open(QFile::encodeName(path).constData(), &xls.handle);
    // FreeXL gives up on an encrypted workbook as soon as it meets the
    // password record: it answers "done" and hands back no workbook.
    unsigned int password = FREEXL_BIFF_PLAIN;
    if (xls.handle)
        freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &password);
    if (password == FREEXL_BIFF_OBFUSCATED || (opened == FREEXL_OK && !xls.handle))
        fail(u"Le classeur « %1 » est protégé par un mot de passe : enregistrez-le sans mot de passe puis recommencez."_s
                 .arg(path));
    if (opened == FREEXL_FILE_NOT_FOUND)
        fail(u"Impossible de lire le fichier « %1 »."_s.arg(path));
    if (opened != FREEXL_OK)
        unreadable();
    unsigned int sheets = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        fail(u"Le classeur « %1 » ne contient aucune feuille."_s.arg(path));
    // Index 0 is the first sheet; active here means the one later FreeXL calls read, not the one
    // Excel last showed.
    if (freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK)
        unreadable();
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
        unreadable();
    QList<SheetCell> cells;
    for (unsigned int r = 0; r < rows; ++r) {
        cells.resize(0);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(xls.handle, r, c, &cell) != FREEXL_OK)
                unreadable();
            // Cells in the first and third columns give entries 0 and 2, so the column comes from
            // the entry, not from its position in the list.
            QVariant v = xlsValue(cell);
            if (v.isValid())
                cells.append({int(c), std::move(v)});
        }
        if (!cells.isEmpty())
            visit(int(r), cells);
        if (progress && !progress(qint64(r) + 1, qint64(rows)))
            throw ReadCancelled();
    }
}

void forEachSheetRow(const QString& path, const CellRowVisitor& visit, const ReadProgress& progress)
{
    switch (sheetFormatOf(path)) {
    case SheetFormat::Xlsx:
        XlsxReader(path).forEachRowCellsOfActiveSheet(visit, progress);
        return;
    case SheetFormat::Xls:
        forEachXlsRow(path, visit, progress);
        return;
    case SheetFormat::Csv: {
        CsvOptions options;
        options.keepBlankLines = true;
        // The whole file is split before the first visit, so an invalid CSV throws before the
        // visitor sees a row.
        const CsvTable table = readCsv(path, {}, options);
        QList<SheetCell> cells;
        for (qsizetype r = 0; r < table.rows.size(); ++r) {
            cells.resize(0);
            const QStringList& fields = table.rows[r];
            for (qsizetype c = 0; c < fields.size(); ++c)
                if (!fields[c].isEmpty())
                    cells.append({int(c), fields[c]});
            if (!cells.isEmpty())
                visit(int(r), cells);
            if (progress && !progress(r + 1, table.rows.size()))
                throw ReadCancelled();
        }
        return;
    }
    }
}

void CellBudget::take(qint64 cells)
{
    // Added before the test: with a limit of 100, 60 and then 40 pass, and one more cell throws.
    m_taken += cells;
    if (m_taken > m_limit)
        fail(u"Le fichier « %1 » contient trop de données pour être lu en une fois (plus de %2 cellules) : "
             "partagez-le en plusieurs fichiers."_s
                 .arg(m_path)
                 .arg(m_limit));
}

} // namespace tulm::sheet
