#pragma once

#include "db/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tulm::sheet {

// Writes one .xlsx workbook (libxlsxwriter underneath). Cells are typed:
// numbers stay numbers, amounts are numbers shown with two decimals and
// grouped thousands, dates and times are spreadsheet dates with a
// "dd/mm/yyyy" style display, booleans are booleans.
//
// Nothing appears under the file name before close() succeeds: the workbook
// is written to a hidden file in the same folder and then moved over the
// name, so a failed write never leaves half a file nor destroys the file it
// was to replace. Every failure throws std::runtime_error with a French text.
// Rows and columns count from 0.
class XlsxWriter {
public:
    explicit XlsxWriter(const QString& path);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    QString path() const { return m_path; }

    // Adds a sheet and makes it the one written to. Excel's rules apply to
    // the name: at most 31 characters, none of []:*?/\ and no two alike.
    void addSheet(const QString& name);

    void writeText(int row, int column, const QString& text);
    void writeNumber(int row, int column, double value);
    // Integers beyond 2^53 cannot be exact numbers in a spreadsheet: they are
    // written as text, digit for digit.
    void writeInteger(int row, int column, qint64 value);
    // The amount as an exact decimal number; one that a spreadsheet number
    // cannot hold exactly (more than 15 significant digits) is written as text.
    void writeMoney(int row, int column, db::Money amount);
    // Dates before 1900 do not exist in a spreadsheet: written as text.
    void writeDate(int row, int column, const QDate& date);
    void writeDateTime(int row, int column, const QDateTime& dateTime);
    void writeTime(int row, int column, const QTime& time);
    void writeBool(int row, int column, bool value);
    // By the value's type (Money, bool, integers, floating point, QDate,
    // QDateTime, QTime, text). A null value and binary data leave the cell
    // empty; any other type is written as its text.
    void write(int row, int column, const QVariant& value);

    // Text in a banner style: bold, in the colour `fontRgb` on a solid
    // `fillRgb` background (0xRRGGBB).
    void writeBanner(int row, int column, const QString& text, std::uint32_t fontRgb, std::uint32_t fillRgb);

    // The captions in bold on one row.
    void writeHeader(int row, const QStringList& captions);
    // A PNG picture floating over the sheet, its top-left corner in cell
    // (row, column), shown widthPx x heightPx screen pixels (96 per inch).
    void insertPicture(int row, int column, const QByteArray& png, double widthPx, double heightPx);

    // Width in characters of the default font.
    void setColumnWidth(int column, double width);
    // Keeps the first `rows` rows and `columns` columns in view when scrolling.
    void freezePanes(int rows, int columns);

    // Writes the file. The writer cannot be used afterwards.
    void close();

private:
    lxw_worksheet* sheet();
    void check(int error) const;
    void checkCell(int row, int column) const;
    void discard();

    QString m_path;
    QString m_tempPath;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_money = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
    lxw_format* m_time = nullptr;
    std::vector<QByteArray> m_pictures; // kept until the workbook is written
    struct Banner {
        std::uint32_t font, fill;
        lxw_format* format;
    };
    std::vector<Banner> m_banners; // one format per colour pair
};

} // namespace tulm::sheet
