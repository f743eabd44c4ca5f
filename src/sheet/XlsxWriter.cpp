/*
 * Builds a workbook with libxlsxwriter in a temporary file beside the target, then renames it over
 * the target. The constructor reserves that file and creates the formats that cells share. The
 * write methods fetch the current sheet from sheet(), test the position with checkCell() and turn
 * library error codes into exceptions with check(). Values that a spreadsheet number or date
 * cannot represent go through writeText() instead. close() ends the library's work, reads the zip
 * back and only then replaces the target, while discard() drops whatever is still held after a
 * failure or on destruction.
 */
#include "sheet/XlsxWriter.h"

#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unzip.h>
#include <xlsxwriter.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tulm::sheet {

namespace {

// Excel's own sheet limits. Indexes count from 0, so the last valid row is 1048575 and the last
// valid column 16383.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
// Integers up to 2^53 are exact in a spreadsheet number (an IEEE double).
constexpr std::int64_t ExactIntegerLimit = std::int64_t(1) << 53;

// toStdString() gives UTF-8, so the accents of the French texts reach what() as UTF-8 bytes.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Significant digits of an amount's decimal writing ("1234567.89": 9).
int significantDigits(db::Money amount)
{
    // Negating in unsigned arithmetic also works for the lowest signed value, whose signed
    // negation would overflow.
    std::uint64_t raw = amount.isNegative() ? 0ULL - std::uint64_t(amount.raw()) : std::uint64_t(amount.raw());
    // Zero has to leave here: 0 % 10 is 0 for ever, so the loop below would not end.
    if (raw == 0)
        return 0;
    // Trailing zeros need no precision. With a scale of 10000, 1234567.89 is raw 12345678900; two
    // zeros are dropped and 9 digits remain to be counted.
    while (raw % 10 == 0)
        raw /= 10;
    int digits = 0;
    for (; raw != 0; raw /= 10)
        ++digits;
    return digits;
}

// An invalid date or time leaves its fields at zero, and the callers count on it: writeDate()
// passes no time and gets midnight, writeTime() passes no date.
lxw_datetime toLxw(const QDate& date, const QTime& time)
{
    lxw_datetime out{};
    if (date.isValid()) {
        out.year = date.year();
        out.month = date.month();
        out.day = date.day();
    }
    if (time.isValid()) {
        out.hour = time.hour();
        out.min = time.minute();
        // Milliseconds travel as a fraction of the second: 12 s and 345 ms give 12.345.
        out.sec = time.second() + time.msec() / 1000.0;
    }
    return out;
}

// The range is tested by year alone. Callers drop invalid dates beforehand, since their year() is
// 0 and would count as outside.
bool outsideSpreadsheetDates(const QDate& date)
{
    return date.year() < 1900 || date.year() > 9999;
}

// The name of the root element of an XML text ("worksheet").
QByteArray rootName(const QByteArray& head)
{
    // Skips the XML declaration, comments and a doctype, whose second character is ? or !, and
    // stops at the first other tag. A head without such a tag gives an empty name, which
    // partsComplete() takes as damage.
    for (qsizetype at = head.indexOf('<'); at >= 0; at = head.indexOf('<', at + 1)) {
        if (at + 1 < head.size() && head[at + 1] != '?' && head[at + 1] != '!') {
            qsizetype end = at + 1;
            while (end < head.size() && !QByteArrayView(" \t\r\n/>").contains(head[end]))
                ++end;
            return head.mid(at + 1, end - at - 1);
        }
    }
    return {};
}

// libxlsxwriter does not check the writes to its own temporary files: on a
// full disk it reports success for a workbook whose parts are cut short. So
// every part is read back: the zip must be sound and every XML part must end
// with the closing tag of its root element.
bool partsComplete(const QString& path)
{
    // A null handle means that the file cannot be opened or has no readable zip directory.
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return false;
    bool ok = true;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (int r = unzGoToFirstFile(zip); ok && r == UNZ_OK; r = unzGoToNextFile(zip)) {
        // The buffer is zeroed and offered one byte short, so the name stays terminated even when
        // it fills the space.
        char name[512] = {};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(zip) != UNZ_OK) {
            ok = false;
            break;
        }
        QByteArray head, tail;
        int got = 0;
        // The part is read to its end although only its two extremities are kept, because minizip
        // can compare the CRC only once all the data has passed through.
        while ((got = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) {
            if (head.size() < 512)
                head += QByteArrayView(buffer.constData(), std::min(got, 512));
            tail = QByteArray(tail + QByteArrayView(buffer.constData(), got)).right(512);
        }
        // A negative count is a read or decompression error, zero the end of the part. Closing
        // then reports a CRC mismatch.
        ok = got == 0 && unzCloseCurrentFile(zip) == UNZ_OK;
        const QByteArray part(name);
        if (ok && (part.endsWith(".xml") || part.endsWith(".rels"))) {
            // If the head opens with a worksheet element, the trimmed tail must close that same
            // element. The CRC alone would not show a cut part: it was computed over the data as
            // zipped, already short.
            const QByteArray root = rootName(head);
            const QByteArray end = tail.trimmed();
            ok = !root.isEmpty() && end.endsWith(QByteArray("</" + root + ">"));
        }
    }
    // This also closes a part left open by a failed read, for which the test above never reached
    // unzCloseCurrentFile.
    unzClose(zip);
    return ok;
}

} // namespace

// The path is made absolute at once, so a later change of working directory does not move the
// target.
XlsxWriter::XlsxWriter(const QString& path) : m_path(QFileInfo(path).absoluteFilePath())
{
    // The hidden file beside the target reserves a unique name in the same
    // folder, so that the final move is a rename on one file system.
    const QFileInfo target(m_path);
    QTemporaryFile reserve(target.absolutePath() + u"/.~"_s + target.fileName() + u".XXXXXX"_s);
    // The file must outlive this object: the library writes to it by name, and from then on
    // discard() or the final rename disposes of it.
    reserve.setAutoRemove(false);
    if (!reserve.open())
        fail(u"Impossible d'écrire le fichier « %1 ». Vérifiez que le dossier existe et que vous avez le droit d'y écrire."_s
                 .arg(m_path));
    m_tempPath = reserve.fileName();
    reserve.close();

    m_book = workbook_new(QFile::encodeName(m_tempPath).constData());
    if (!m_book) {
        // A constructor that throws gets no destructor call, so the reserved file has to be
        // removed here.
        QFile::remove(m_tempPath);
        fail(u"Mémoire insuffisante pour créer le classeur « %1 »."_s.arg(m_path));
    }
    // Formats belong to the workbook and are freed with it. The pointers must not be used once
    // close() or discard() has run.
    m_bold = workbook_add_format(m_book);
    format_set_bold(m_bold);
    // The built-in grouped-thousands format: each spreadsheet shows it with the
    // separators of its own language ("1 234 567,89" in French).
    m_money = workbook_add_format(m_book);
    format_set_num_format(m_money, "#,##0.00");
    m_date = workbook_add_format(m_book);
    format_set_num_format(m_date, "dd/mm/yyyy");
    m_dateTime = workbook_add_format(m_book);
    format_set_num_format(m_dateTime, "dd/mm/yyyy hh:mm:ss");
    m_time = workbook_add_format(m_book);
    format_set_num_format(m_time, "hh:mm:ss");
}

XlsxWriter::~XlsxWriter()
{
    // Without a close() the workbook is dropped unwritten and the target stays as it was. After a
    // successful close() nothing is left to drop.
    discard();
}

// Can be called in any state and more than once, because each resource is forgotten as soon as it
// is released.
void XlsxWriter::discard()
{
    if (m_book) {
        lxw_workbook_free(m_book);
        m_book = nullptr;
    }
    if (!m_tempPath.isEmpty()) {
        QFile::remove(m_tempPath);
        m_tempPath.clear();
    }
    m_sheet = nullptr;
}

// The code is an lxw_error passed as int. LXW_NO_ERROR is the one value that returns; the other
// cases need no break because fail() does not come back.
void XlsxWriter::check(int error) const
{
    switch (error) {
    case LXW_NO_ERROR:
        return;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        fail(u"Un texte dépasse 32 767 caractères, la limite d'une cellule Excel."_s);
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        fail(u"Trop de lignes ou de colonnes pour une feuille Excel (au plus 1 048 576 lignes et 16 384 colonnes)."_s);
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        fail(u"Mémoire insuffisante pour créer le classeur « %1 »."_s.arg(m_path));
    default:
        fail(u"Erreur lors de l'écriture du classeur « %1 » (code %2)."_s.arg(m_path).arg(error));
    }
}

// Must run on the plain ints before they are cast. lxw_col_t has 16 bits, so column 65536 would
// wrap to 0 and land in the wrong cell without an error.
void XlsxWriter::checkCell(int row, int column) const
{
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns)
        check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
}

void XlsxWriter::addSheet(const QString& name)
{
    if (!m_book)
        throw std::logic_error("XlsxWriter used after close()");
    const QByteArray utf8 = name.toUtf8();
    // The library also compares the name with those already in the book, so adding "Feuil1" after
    // sheet() has created it fails. A name refused here leaves the previous sheet current.
    if (name.isEmpty() || workbook_validate_sheet_name(m_book, utf8.constData()) != LXW_NO_ERROR)
        fail(u"Nom de feuille invalide : « %1 »."_s.arg(name));
    m_sheet = workbook_add_worksheet(m_book, utf8.constData());
    if (!m_sheet)
        fail(u"Nom de feuille invalide : « %1 »."_s.arg(name));
}

// Creates "Feuil1" on first use, so a caller with a single sheet need not call addSheet(). The
// book is tested first because m_sheet is null after close() too.
lxw_worksheet* XlsxWriter::sheet()
{
    if (!m_book)
        throw std::logic_error("XlsxWriter used after close()");
    if (!m_sheet)
        addSheet(u"Feuil1"_s);
    return m_sheet;
}

void XlsxWriter::writeText(int row, int column, const QString& text)
{
    lxw_worksheet* ws = sheet();
    checkCell(row, column);
    check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), nullptr));
}

void XlsxWriter::writeNumber(int row, int column, double value)
{
    // A numeric cell cannot hold NaN or infinity, so the cell gets their text form, such as "nan"
    // or "inf".
    if (!std::isfinite(value)) {
        writeText(row, column, QString::number(value));
        return;
    }
    lxw_worksheet* ws = sheet();
    checkCell(row, column);
    check(worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(column), value, nullptr));
}

void XlsxWriter::writeInteger(int row, int column, qint64 value)
{
    // The limit itself, 9007199254740992, still goes as a number. The next integer,
    // 9007199254740993, has no double of its own and goes as text.
    if (value > ExactIntegerLimit || value < -ExactIntegerLimit)
        writeText(row, column, QString::number(value));
    else
        writeNumber(row, column, double(value));
}

void XlsxWriter::writeMoney(int row, int column, db::Money amount)
{
    // A double holds any decimal of up to 15 significant digits closely enough
    // to give it back exactly; raw / 10000.0 is the double nearest to it.
    if (significantDigits(amount) > 15) {
        // An amount of 123456789012.3456 (raw 1234567890123456) has 16 digits and ends up here.
        // Four decimals are the full precision of the scale.
        writeText(row, column, amount.toString(4));
        return;
    }
    lxw_worksheet* ws = sheet();
    checkCell(row, column);
    const double value = double(amount.raw()) / double(db::Money::Scale);
    // The format rounds only the display: raw 12345 is stored as 1.2345 and shown with two
    // decimals.
    check(worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(column), value, m_money));
}

void XlsxWriter::writeDate(int row, int column, const QDate& date)
{
    // An invalid date is an empty cell and not an error; the position is not even checked then.
    if (!date.isValid())
        return;
    if (outsideSpreadsheetDates(date)) {
        writeText(row, column, date.toString(u"dd/MM/yyyy"_s));
        return;
    }
    lxw_worksheet* ws = sheet();
    checkCell(row, column);
    lxw_datetime dt = toLxw(date, QTime());
    check(worksheet_write_datetime(ws, lxw_row_t(row), lxw_col_t(column), &dt, m_date));
}

void XlsxWriter::writeDateTime(int row, int column, const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return;
    if (outsideSpreadsheetDates(dateTime.date())) {
        writeText(row, column, dateTime.toString(u"dd/MM/yyyy HH:mm:ss"_s));
        return;
    }
    lxw_worksheet* ws = sheet();
    checkCell(row, column);
    // The date and time are taken as the QDateTime itself reads, with no zone conversion, so a UTC
    // value appears in UTC.
    lxw_datetime dt = toLxw(dateTime.date(), dateTime.time());
    check(worksheet_write_datetime(ws, lxw_row_t(row), lxw_col_t(column), &dt, m_dateTime));
}

void XlsxWriter::writeTime(int row, int column, const QTime& time)
{
    if (!time.isValid())
        return;
    lxw_worksheet* ws = sheet();
    checkCell(row, column);
    lxw_datetime dt = toLxw(QDate(), time); // no date: a fraction of a day
    // 06:00:00 is stored as 0.25, a quarter of a day, and the format turns it back into a time.
    check(worksheet_write_datetime(ws, lxw_row_t(row), lxw_col_t(column), &dt, m_time));
}

void XlsxWriter::writeBanner(int row, int column, const QString& text, std::uint32_t fontRgb, std::uint32_t fillRgb)
{
    lxw_worksheet* ws = sheet();
    checkCell(row, column);
    lxw_format* format = nullptr;
    // Looks for the format made earlier for this colour pair. Making a new one on each call would
    // add a format to the workbook for every banner cell.
    for (const Banner& b : m_banners)
        if (b.font == fontRgb && b.fill == fillRgb)
            format = b.format;
    if (!format) {
        format = workbook_add_format(m_book);
        format_set_bold(format);
        format_set_font_color(format, lxw_color_t(fontRgb));
        format_set_bg_color(format, lxw_color_t(fillRgb));
        format_set_pattern(format, LXW_PATTERN_SOLID);
        m_banners.push_back({fontRgb, fillRgb, format});
    }
    check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), format));
}

void XlsxWriter::writeBool(int row, int column, bool value)
{
    lxw_worksheet* ws = sheet();
    checkCell(row, column);
    check(worksheet_write_boolean(ws, lxw_row_t(row), lxw_col_t(column), value ? 1 : 0, nullptr));
}

void XlsxWriter::write(int row, int column, const QVariant& value)
{
    // A typed null, such as an empty integer column of a query, is valid but null. Without this
    // test it would be converted to 0 or an empty text.
    if (!value.isValid() || value.isNull())
        return;
    const int type = value.metaType().id();
    // The type id of Money is known only at run time and cannot be a case label, so it is compared
    // before the switch.
    if (type == qMetaTypeId<db::Money>()) {
        writeMoney(row, column, value.value<db::Money>());
        return;
    }
    switch (type) {
    case QMetaType::Bool:
        writeBool(row, column, value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        writeInteger(row, column, value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Compared as unsigned before any conversion: a value above 2^63 - 1 would turn negative
        // in toLongLong() and could slip under the limit.
        if (value.toULongLong() > quint64(ExactIntegerLimit))
            writeText(row, column, value.toString());
        else
            writeInteger(row, column, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        writeNumber(row, column, value.toDouble());
        return;
    case QMetaType::QDate:
        writeDate(row, column, value.toDate());
        return;
    case QMetaType::QDateTime:
        writeDateTime(row, column, value.toDateTime());
        return;
    case QMetaType::QTime:
        writeTime(row, column, value.toTime());
        return;
    case QMetaType::QByteArray:
        return; // pictures and other binary data have no cell form
    // Strings come here as well. A type that QVariant cannot convert gives an empty text.
    default:
        writeText(row, column, value.toString());
    }
}

void XlsxWriter::writeHeader(int row, const QStringList& captions)
{
    lxw_worksheet* ws = sheet();
    // Captions start at column 0. Each column is checked on its own, so a list that is too long
    // throws after its first 16384 captions have been written.
    for (int c = 0; c < captions.size(); ++c) {
        checkCell(row, c);
        check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(c), captions[c].toUtf8().constData(), m_bold));
    }
}

void XlsxWriter::insertPicture(int row, int column, const QByteArray& png, double widthPx, double heightPx)
{
    lxw_worksheet* ws = sheet();
    checkCell(row, column);
    // Decoded only for its size and resolution; the workbook receives the original PNG bytes.
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull() || widthPx <= 0 || heightPx <= 0)
        fail(u"Image invalide pour le classeur « %1 »."_s.arg(m_path));
    // The sheet sizes a picture by its pixels and its own resolution.
    const double dpiX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 96;
    const double dpiY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 96;
    lxw_image_options options{};
    // A picture 600 pixels wide at 300 dpi would naturally show 600 * 96 / 300 = 192 screen pixels
    // wide, so a widthPx of 96 gives a scale of 0.5.
    options.x_scale = widthPx / (image.width() * 96 / dpiX);
    options.y_scale = heightPx / (image.height() * 96 / dpiY);
    m_pictures.push_back(png);
    // The pointer is taken from the stored copy, not from the argument. When the vector grows, the
    // QByteArray handles move but their heap data stays put, so pointers given out earlier still
    // hold.
    const QByteArray& kept = m_pictures.back();
    check(worksheet_insert_image_buffer_opt(ws, lxw_row_t(row), lxw_col_t(column),
                                            reinterpret_cast<const unsigned char*>(kept.constData()),
                                            size_t(kept.size()), &options));
}

void XlsxWriter::setColumnWidth(int column, double width)
{
    lxw_worksheet* ws = sheet();
    // Row 0 is always in range, so only the column is really tested.
    checkCell(0, column);
    check(worksheet_set_column(ws, lxw_col_t(column), lxw_col_t(column), width, nullptr));
}

void XlsxWriter::freezePanes(int rows, int columns)
{
    lxw_worksheet* ws = sheet();
    // The counts double as the first scrolling cell: rows = 1 and columns = 0 keep row 0 in view,
    // with the split above cell (1, 0).
    checkCell(rows, columns);
    worksheet_freeze_panes(ws, lxw_row_t(rows), lxw_col_t(columns));
}

void XlsxWriter::close()
{
    if (!m_book)
        throw std::logic_error("XlsxWriter closed twice");
    sheet(); // a workbook needs at least one sheet
    lxw_workbook* book = m_book;
    m_book = nullptr; // workbook_close frees it, whatever the outcome
    m_sheet = nullptr;
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) {
        // m_book is already null, so this removes the temporary file without freeing the book a
        // second time.
        discard();
        fail(u"Impossible d'écrire le fichier « %1 » (code %2)."_s.arg(m_path).arg(int(error)));
    }
    if (!partsComplete(m_tempPath)) {
        discard();
        fail(u"Impossible d'écrire le fichier « %1 » : le disque est peut-être plein."_s.arg(m_path));
    }

    // A replaced file keeps its permissions; a new one gets the usual ones
    // rather than the private mode of the hidden file.
    const bool replacing = QFileInfo::exists(m_path);
    // Has to be read before the rename, which puts the temporary file's own mode in place of the
    // old one.
    const QFile::Permissions permissions = replacing
        ? QFile::permissions(m_path)
        : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
            | QFile::ReadOther;
    std::error_code ec;
    // Unlike QFile::rename, this replaces an existing target. The error_code overload reports
    // failure without throwing, which leaves room for the cleanup and the French text.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(m_tempPath).toStdString()),
                            std::filesystem::path(QFile::encodeName(m_path).toStdString()), ec);
    if (ec) {
        discard();
        fail(u"Impossible de remplacer le fichier « %1 ». Il est peut-être ouvert dans un autre programme."_s.arg(m_path));
    }
    // The temporary name no longer exists. Forgetting it keeps the destructor from trying to
    // remove it.
    m_tempPath.clear();
    QFile::setPermissions(m_path, permissions);
}

} // namespace tulm::sheet
