/*
 * Opens the zip container once, in the constructor, and loads what reading a sheet needs: the
 * sheet list, the date system, the shared strings and how each cell style has numbers read. The
 * sheets stay in the zip until a read asks for one; streamSheet then parses it row by row, turning
 * cells into values with those tables. The streaming methods pass rows straight to the caller's
 * visitor, while readSheet gathers them under the cell and span limits. Parts go through
 * parsePart, which bounds their size, verifies their checksum and uses the zip handle's single
 * current entry, so two reads cannot be nested.
 */
#include "sheet/XlsxReader.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QTime>
#include <QXmlStreamReader>

#include <unzip.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tulm::sheet {

namespace {

// The grid of an .xlsx sheet, rows and columns counted from 1: its last cell is XFD1048576.
// References past it are refused.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
constexpr qint64 MsPerDay = 86400000;
// 31/12/9999, the last day a spreadsheet date can hold.
constexpr double LastSerial = 2958465.0;

// Being [[noreturn]], it lets functions that return a value end on a call to it without a return
// of their own.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// How a cell's number is to be read, from its style's number format.
enum class Kind { Plain, Date, DateTime, Time };

// Looks at the first section of a format code, outside quoted text, escaped
// characters and [..] tags: d or y make a date, h or s a time, m alone a date
// ("mmm-yy"). [h], [mm], [ss] are elapsed durations, which stay numbers.
Kind classifyFormat(const QString& code)
{
    // Only the bare letters of the code end up here, in lower case: dd" de "mmmm leaves "dd mmmm",
    // so the d of the quoted text counts for nothing.
    QString letters;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is a literal, a padding or a fill
        } else if (c == u';') {
            // The sections after the first serve other values, such as negative numbers, and have
            // no say in the kind.
            break;
        } else if (c == u'[') {
            // A tag that is never closed runs to the end of the code, which also ends the loop.
            qsizetype close = code.indexOf(u']', i);
            if (close < 0)
                close = code.size();
            const QString tag = code.mid(i + 1, close - i - 1).toLower();
            // A tag made of one repeated letter h, m or s settles the answer at once, whatever
            // else the code holds. Other tags are skipped whole: the d of [Red] would otherwise
            // make a date.
            if (!tag.isEmpty()
                && (tag.count(u'h') == tag.size() || tag.count(u'm') == tag.size() || tag.count(u's') == tag.size()))
                return Kind::Plain;
            i = close;
        } else {
            letters += c.toLower();
        }
    }
    // The m of am/pm is no month: left in, a code with no other letter would be taken for a date.
    letters.remove(u"am/pm"_s);
    letters.remove(u"a/p"_s);
    const bool date = letters.contains(u'd') || letters.contains(u'y');
    const bool time = letters.contains(u'h') || letters.contains(u's');
    if (date && time)
        return Kind::DateTime;
    if (date)
        return Kind::Date;
    if (time)
        return Kind::Time;
    // By now h, s, d and y are ruled out, so an m can only be a month: "mm:ss" has already left as
    // a time, "mmmm" arrives here and is a date.
    return letters.contains(u'm') ? Kind::Date : Kind::Plain;
}

// Serves the format ids that the workbook does not define itself. 46 stays plain because it is the
// elapsed format [h]:mm:ss, a duration.
Kind builtinKind(int id)
{
    if (id >= 14 && id <= 17)
        return Kind::Date;
    if ((id >= 18 && id <= 21) || id == 45 || id == 47)
        return Kind::Time;
    if (id == 22)
        return Kind::DateTime;
    return Kind::Plain;
}

// A date-styled number as a date, a date and time or a time of day. Excel's
// 1900 system counts a 29/02/1900 that never was: serials below 60 are one
// day earlier than the count from 30/12/1899 says.
QVariant serialToDate(double serial, Kind kind, bool date1904)
{
    // Written as a negation so that NaN fails it too. A number outside the calendar is handed back
    // as the double it is, not refused.
    if (!(serial >= 0 && serial <= LastSerial))
        return serial;
    // Rounding to whole milliseconds comes before the split, so that a fraction just short of
    // midnight carries into the next day. 45000.5 gives 3 888 043 200 000 ms: day 45000 and 43 200
    // 000 ms, that is 15/03/2023 at 12:00.
    const qint64 ms = std::llround(serial * double(MsPerDay));
    const qint64 days = ms / MsPerDay;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms % MsPerDay));
    // A time style on a number of one day or more falls through to a date and time: 1.5 in the
    // 1900 system gives 01/01/1900 12:00.
    if (kind == Kind::Time && days == 0)
        return time;
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // With the base moved to 31/12/1899, serial 1 is 01/01/1900 and 59 is 28/02/1900. From 61 on,
    // 01/03/1900, the plain base is right.
    if (!date1904 && days < 60)
        base = base.addDays(1);
    const QDate date = base.addDays(days);
    // The date alone is returned only for a date style on a whole day. A date-and-time style gives
    // a QDateTime even at midnight, and a date style with a fraction keeps its time.
    if (kind == Kind::Date && time == QTime(0, 0))
        return date;
    return QDateTime(date, time);
}

// Control characters are stored as _xHHHH_ in spreadsheet text.
QString unescape(QString text)
{
    if (!text.contains(u"_x"_s))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape takes seven characters, the last at i + 6. The loop resumes after its closing
        // underscore, so an escaped underscore is not read again as the start of another:
        // "_x005F_x000D_" gives the plain text "_x000D_".
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            // Four characters that are not a hexadecimal number leave the text as it stands,
            // copied one character at a time.
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "AB12" -> column 27, row 11 (both from 0).
bool parseCellRef(QStringView ref, int& row, int& column)
{
    // Columns are numbers in base 26 with digits from 1 to 26: in "AB12", A gives 1, B gives 1 *
    // 26 + 2 = 28, and one less is column 27. The outputs are written only on success.
    qsizetype i = 0;
    qint64 col = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        const char16_t c = ref[i].toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return false;
        col = col * 26 + (c - u'A' + 1);
        // Checked at each letter, so a long run of letters is refused before the number can
        // overflow.
        if (col > MaxColumns)
            return false;
    }
    // Letters alone or digits alone are no reference.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    if (!ok || r < 1 || r > MaxRows)
        return false;
    row = int(r - 1);
    column = int(col - 1);
    return true;
}

// The text of a shared or inline string: plain <t>, or the runs of rich
// text; phonetic guides (<rPh>) are not part of the text.
QString readRichText(QXmlStreamReader& xml)
{
    // Expects the reader on the start tag of the string and leaves it on the matching end tag,
    // which the callers' loops rely on. Each child must therefore be read or skipped whole.
    QString out;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"t") {
            out += xml.readElementText();
        } else if (xml.name() == u"r") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"t")
                    out += xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // Escapes are decoded once the runs are joined, on the whole text.
    return unescape(out);
}

// One part of the zip container, inflated as the XML reader asks for it and
// stopped once it passes the size limit, whatever its header claims.
class PartDevice final : public QIODevice {
public:
    // Opens the entry the zip handle currently stands on, so the caller must have located it
    // first. A failed opening shows as `broken`, not as an exception.
    PartDevice(unzFile zip, qint64 limit, qint64 announced) : m_zip(zip), m_limit(limit), m_announced(announced)
    {
        m_opened = unzOpenCurrentFile(zip) == UNZ_OK;
        if (m_opened)
            open(QIODevice::ReadOnly);
        else
            broken = true;
    }
    // Closes the entry when finish() was not reached, as when a visitor throws in the middle of a
    // sheet.
    ~PartDevice() override
    {
        if (m_opened)
            unzCloseCurrentFile(m_zip);
    }
    // Inflating only goes forward: the device cannot seek, and QIODevice must not count on a size
    // or a position.
    bool isSequential() const override { return true; }
    // Bytes inflated so far, and the size the entry's header announces.
    qint64 inflated() const { return m_read; }
    qint64 announced() const { return m_announced; }
    // Closes the entry; false when it read to its end and the checksum is wrong.
    bool finish()
    {
        if (!m_opened)
            return false;
        m_opened = false;
        // The checksum can only be judged once the entry is read to its end, which is why
        // parsePart drains the XML before calling this.
        return unzCloseCurrentFile(m_zip) != UNZ_CRCERROR;
    }

    // Both flags reach the XML reader as the same failed read; parsePart looks at them afterwards
    // to choose the message.
    bool tooBig = false;
    bool broken = false;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!m_opened || tooBig || broken)
            return -1;
        // Asks for at most 1 MiB at a time, which keeps the 64-bit size within the unsigned and
        // int that minizip works with.
        const int n = unzReadCurrentFile(m_zip, data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
        if (n < 0) {
            broken = true;
            return -1;
        }
        // For a sequential device 0 would mean that nothing is available yet; -1 says that there
        // is no more to come.
        if (n == 0)
            return -1;
        m_read += n;
        // The block that crosses the limit is not handed on, so the parser sees no more than the
        // limit.
        if (m_read > m_limit) {
            tooBig = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    unzFile m_zip;
    qint64 m_limit;
    qint64 m_announced;
    qint64 m_read = 0;
    bool m_opened = false;
};

// One link from a part to another; the target is already resolved to a name inside the zip.
struct Relationship {
    QString type;
    QString target;
};

QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// Names in the zip carry no leading slash and no "..": from folder "xl", "worksheets/sheet1.xml"
// gives "xl/worksheets/sheet1.xml", "../a.xml" gives "a.xml" and "/xl/b.xml" gives "xl/b.xml".
QString resolvePart(const QString& folder, const QString& target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder.isEmpty() ? target : folder + u'/' + target);
}

// Cells come left to right; a file that names one twice or goes back
// keeps the order, the last value of a cell winning.
void place(QList<SheetCell>& cells, SheetCell cell)
{
    if (cells.isEmpty() || cells.back().column < cell.column) {
        cells.append(std::move(cell));
        return;
    }
    // The search cannot end past the list: the last cell's column is at least the one looked for,
    // so `at` can be dereferenced.
    const auto at = std::lower_bound(cells.begin(), cells.end(), cell.column,
                                      [](const SheetCell& c, int column) { return c.column < column; });
    if (at->column == cell.column)
        at->value = std::move(cell.value);
    else
        cells.insert(at, std::move(cell));
}

// A row as values by position, up to its last cell.
void spread(const QList<SheetCell>& cells, QVariantList& values)
{
    // Emptying the list first makes every place invalid again; a single resize would leave values
    // of the row before in the gaps. `cells` must not be empty.
    values.resize(0);
    values.resize(cells.back().column + 1);
    for (const SheetCell& c : cells)
        values[c.column] = c.value;
}

} // namespace

// The open workbook. open() fills the tables once and the reads only consult them, but each read
// moves the current entry of `zip`, even from a const method, so one reader cannot serve two reads
// at a time.
struct XlsxReader::Impl {
    QString path;
    XlsxLimits limits;
    unzFile zip = nullptr;
    struct Sheet {
        QString name;
        QString part;
    };
    QList<Sheet> sheets;
    int active = 0;
    bool date1904 = false;
    QStringList sharedStrings;
    QList<Kind> styleKinds; // by cell style index (cellXfs)

    // Runs also when open() throws from the constructor of XlsxReader, since the member holding
    // this object is complete by then.
    ~Impl()
    {
        if (zip)
            unzClose(zip);
    }

    [[noreturn]] void failUnreadable() const
    {
        fail(u"Le fichier « %1 » n'est pas un classeur Excel (.xlsx) lisible ou il est endommagé."_s.arg(path));
    }
    [[noreturn]] void failTooBig() const
    {
        fail(u"Le classeur « %1 » est trop volumineux pour être lu."_s.arg(path));
    }

    // Parses one part with `body`, which reads from its root element on.
    // Returns false when the part does not exist and is not required.
    template <typename Body>
    bool parsePart(const QString& name, bool required, Body&& body)
    {
        // An empty name counts as a missing part, which is how an optional part that no
        // relationship points to is passed over.
        if (name.isEmpty() || unzLocateFile(zip, name.toUtf8().constData(), 2 /* any case */) != UNZ_OK) {
            if (required)
                failUnreadable();
            return false;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            failUnreadable();
        // Refuses on the announced size before anything is inflated. The size is unsigned in the
        // header, so a huge one turns negative once converted. PartDevice then counts the real
        // bytes against the same limit.
        if (qint64(info.uncompressed_size) > limits.maxPartBytes || qint64(info.uncompressed_size) < 0)
            failTooBig();
        PartDevice device(zip, limits.maxPartBytes, qint64(info.uncompressed_size));
        QXmlStreamReader xml(&device);
        if (!device.broken && xml.readNextStartElement()) {
            // `body` must not parse another part: the zip handle has one current entry, and this
            // one is still being read.
            body(xml);
            while (!xml.atEnd() && !xml.hasError()) // to the end, so the checksum gets verified
                xml.readNext();
        }
        // Size comes first, because a read cut off at the limit also leaves an XML error, which
        // would give the wrong message. An optional part that exists but is damaged fails like a
        // required one.
        if (device.tooBig)
            failTooBig();
        if (device.broken || xml.hasError() || !device.finish())
            failUnreadable();
        return true;
    }

    QHash<QString, Relationship> relationships(const QString& part)
    {
        // The links of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels"; an empty part name
        // gives "_rels/.rels", those of the package itself. Without such a part the result is
        // empty.
        QHash<QString, Relationship> out;
        const QString rels = (folderOf(part).isEmpty() ? QString() : folderOf(part) + u'/') + u"_rels/"_s
            + part.mid(part.lastIndexOf(u'/') + 1) + u".rels"_s;
        parsePart(rels, false, [&](QXmlStreamReader& xml) {
            while (xml.readNextStartElement()) {
                // An external target is an address outside the zip, not a part to open.
                if (xml.name() == u"Relationship" && xml.attributes().value("TargetMode"_L1) != u"External") {
                    const auto a = xml.attributes();
                    out.insert(a.value("Id"_L1).toString(),
                               {a.value("Type"_L1).toString(), resolvePart(folderOf(part), a.value("Target"_L1).toString())});
                }
                xml.skipCurrentElement();
            }
        });
        return out;
    }

    static QString partOfType(const QHash<QString, Relationship>& rels, QStringView typeSuffix)
    {
        // Compares only the end of the type, as the namespace before it differs between the
        // transitional and strict forms of the format. Returns an empty name when nothing matches.
        for (const Relationship& r : rels)
            if (r.type.endsWith(typeSuffix))
                return r.target;
        return {};
    }

    void open()
    {
        zip = unzOpen64(QFile::encodeName(path).constData());
        if (!zip)
            failUnreadable();
        // The package's links lead to the workbook part, whose own links lead to the sheets,
        // strings and styles; hence the order of the steps below. The usual name serves when the
        // first link is missing.
        QString workbook = partOfType(relationships(QString()), u"/officeDocument");
        if (workbook.isEmpty())
            workbook = u"xl/workbook.xml"_s;
        const QHash<QString, Relationship> rels = relationships(workbook);

        QStringList sheetIds;
        parsePart(workbook, true, [&](QXmlStreamReader& xml) { readWorkbook(xml, sheetIds); });
        // The two lists run in parallel, one id for each sheet. An id without a relationship
        // leaves the part name empty, and the failure comes only when that sheet is read.
        for (qsizetype i = 0; i < sheets.size(); ++i)
            sheets[i].part = rels.value(sheetIds[i]).target;
        if (sheets.isEmpty())
            fail(u"Le classeur « %1 » ne contient aucune feuille."_s.arg(path));
        // An index that points at no sheet falls back to the first. With the check for an empty
        // list above, `active` can be used without a test from here on.
        if (active < 0 || active >= sheets.size())
            active = 0;

        // Optional: a workbook may hold only numbers or inline strings. The position in the list
        // is the index cells refer to, so each <si> must add one entry, even an empty one.
        parsePart(partOfType(rels, u"/sharedStrings"), false, [&](QXmlStreamReader& xml) {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"si") {
                    // A streamed sheet may use millions of them: the bound is
                    // the one on positions, not on the cells held at once.
                    if (sharedStrings.size() >= limits.maxSpan)
                        failTooBig();
                    sharedStrings << readRichText(xml);
                } else {
                    xml.skipCurrentElement();
                }
            }
        });
        parsePart(partOfType(rels, u"/styles"), false, [&](QXmlStreamReader& xml) { readStyles(xml); });
    }

    void readWorkbook(QXmlStreamReader& xml, QStringList& sheetIds)
    {
        while (xml.readNextStartElement()) {
            if (xml.name() == u"workbookPr") {
                const QString v = xml.attributes().value("date1904"_L1).toString();
                date1904 = v == u"1" || v == u"true";
                xml.skipCurrentElement();
            } else if (xml.name() == u"bookViews") {
                bool first = true;
                while (xml.readNextStartElement()) {
                    // A workbook may have several windows; the first one decides. An index that is
                    // no number reads as 0.
                    if (first && xml.name() == u"workbookView") {
                        const QString tab = xml.attributes().value("activeTab"_L1).toString();
                        active = tab.isEmpty() ? 0 : tab.toInt();
                        first = false;
                    }
                    xml.skipCurrentElement();
                }
            } else if (xml.name() == u"sheets") {
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"sheet") {
                        QString id;
                        // The relationship id is the attribute "id" that belongs to a namespace;
                        // looking at the namespace and not at the prefix accepts a file that does
                        // not write it "r:id".
                        for (const QXmlStreamAttribute& a : xml.attributes())
                            if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                                id = a.value().toString();
                        sheets.append({xml.attributes().value("name"_L1).toString(), {}});
                        sheetIds << id;
                    }
                    xml.skipCurrentElement();
                }
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    void readStyles(QXmlStreamReader& xml)
    {
        // Both lists are gathered first and matched at the end, so their order in the part does
        // not matter.
        QHash<int, QString> customFormats;
        QList<int> xfFormats;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"numFmts") {
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"numFmt")
                        customFormats.insert(xml.attributes().value("numFmtId"_L1).toInt(),
                                             xml.attributes().value("formatCode"_L1).toString());
                    xml.skipCurrentElement();
                }
            } else if (xml.name() == u"cellXfs") {
                // A cell's style number is a position in this list alone, so the <xf> entries of
                // other lists must not be added: they would shift every index.
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"xf")
                        xfFormats << xml.attributes().value("numFmtId"_L1).toInt();
                    xml.skipCurrentElement();
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        // A format the file defines goes before the built-in one of the same id.
        for (int id : xfFormats)
            styleKinds << (customFormats.contains(id) ? classifyFormat(customFormats.value(id)) : builtinKind(id));
    }

    QVariant cellValue(QStringView type, const QString& v, bool hasInline, const QString& inlineText,
                       int style) const
    {
        // Inline text wins over the declared type and over any <v>.
        if (type == u"inlineStr" || hasInline)
            return inlineText;
        // The cell holds an index into the shared strings, not the text. One that points nowhere
        // means a damaged workbook and is not read as empty.
        if (type == u"s") {
            bool ok = false;
            const qint64 index = v.toLongLong(&ok);
            if (!ok || index < 0 || index >= sharedStrings.size())
                failUnreadable();
            return sharedStrings[index];
        }
        if (type == u"str" || type == u"e")
            return unescape(v);
        if (type == u"b")
            return v.trimmed() == u"1" || v.trimmed() == u"true";
        if (type == u"d") { // ISO 8601 text, rare
            const QDateTime dt = QDateTime::fromString(v, Qt::ISODateWithMs);
            if (!dt.isValid())
                failUnreadable();
            return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
        }
        // Cells without a type, of type "n" or of a type not handled above come here and must hold
        // a number.
        bool ok = false;
        const double number = v.trimmed().toDouble(&ok);
        if (!ok)
            failUnreadable();
        // No style, or one the style table does not have, leaves the number plain.
        const Kind kind = style >= 0 && style < styleKinds.size() ? styleKinds[style] : Kind::Plain;
        return kind == Kind::Plain ? QVariant(number) : serialToDate(number, kind, date1904);
    }

    // Hands each <row> of the sheet to `visit` as it is parsed: its index
    // from 0 and the cells that hold a value, in column order. Rows without
    // a value are not handed over. Only one row is held at a time; after each
    // one `progress` hears how much of the sheet is read.
    void streamSheet(const Sheet& sheet, const CellRowVisitor& visit, const ReadProgress& progress)
    {
        const auto badReference = [&](QStringView ref) {
            fail(u"Le classeur « %1 » est endommagé : référence de cellule invalide « %2 »."_s.arg(path, ref.toString()));
        };
        QList<SheetCell> current;
        // Rows reach `visit` before the end of the part and its checksum are checked: a caller may
        // have received many rows when a failure is thrown, and must then drop them itself.
        parsePart(sheet.part, true, [&](QXmlStreamReader& xml) {
            // The cast holds because parsePart always builds its reader on a PartDevice.
            const auto* device = static_cast<const PartDevice*>(xml.device());
            while (xml.readNextStartElement()) {
                if (xml.name() != u"sheetData") {
                    xml.skipCurrentElement();
                    continue;
                }
                int nextRow = 0;
                while (xml.readNextStartElement()) {
                    if (xml.name() != u"row") {
                        xml.skipCurrentElement();
                        continue;
                    }
                    // A row without a number follows the one before: after r="5", index 4, the
                    // next one is index 5. Cells without a reference count on in the same way from
                    // `nextColumn`.
                    int row = nextRow;
                    const QString r = xml.attributes().value("r"_L1).toString();
                    if (!r.isEmpty()) {
                        bool ok = false;
                        const qint64 n = r.toLongLong(&ok);
                        if (!ok || n < 1 || n > MaxRows)
                            badReference(r);
                        row = int(n - 1);
                    }
                    nextRow = row + 1;
                    int nextColumn = 0;
                    // The list is reused from row to row, so a visitor that keeps cells must copy
                    // them.
                    current.resize(0);
                    while (xml.readNextStartElement()) {
                        if (xml.name() != u"c") {
                            xml.skipCurrentElement();
                            continue;
                        }
                        const QXmlStreamAttributes a = xml.attributes();
                        // Starts as the current row, so that a cell without a reference passes the
                        // test below, while one that names another row is refused.
                        int cellRow = row;
                        int column = nextColumn;
                        if (a.hasAttribute("r"_L1) && !parseCellRef(a.value("r"_L1), cellRow, column))
                            badReference(a.value("r"_L1));
                        // The column test is for cells placed by counting; parseCellRef has
                        // already bounded the others.
                        if (column >= MaxColumns || cellRow != row)
                            badReference(a.value("r"_L1));
                        nextColumn = column + 1;
                        const QString type = a.value("t"_L1).toString();
                        const int style = a.hasAttribute("s"_L1) ? a.value("s"_L1).toInt() : -1;
                        QString v, inlineText;
                        bool hasValue = false, hasInline = false;
                        while (xml.readNextStartElement()) {
                            if (xml.name() == u"v") {
                                v = xml.readElementText();
                                hasValue = true;
                            } else if (xml.name() == u"is") {
                                inlineText = readRichText(xml);
                                hasInline = true;
                            } else {
                                xml.skipCurrentElement(); // formula text, extensions
                            }
                        }
                        // An empty <v> is no value, except for type "str", where a formula gave an
                        // empty text. An inline string counts even when empty.
                        if (hasInline || (hasValue && !(v.isEmpty() && type != u"str")))
                            place(current, {column, cellValue(type, v, hasInline, inlineText, style)});
                    }
                    if (!current.isEmpty())
                        visit(row, current);
                    // Called for rows without a value too, so a long stretch of them can still be
                    // stopped. The bytes counted are those inflated, a little ahead of those
                    // parsed because of buffering.
                    if (progress && !progress(device->inflated(), device->announced()))
                        throw ReadCancelled();
                }
                // Read to its last row: the whole sheet, whatever is left of
                // its text after the rows.
                if (progress)
                    progress(device->announced(), device->announced());
            }
        });
    }

    QList<QVariantList> readSheet(const Sheet& sheet)
    {
        QList<QVariantList> rows;
        // The cells that hold a value are what a sheet is made of; the empty
        // positions before them cost memory too, and are bounded apart.
        qint64 cells = 0;
        qint64 span = 0;
        // Called before each resize, so a sheet that spreads too far is refused before the memory
        // is taken. A first row at index 4 with its last value in column 2 counts 5 rows, then 3
        // places: 8.
        const auto widen = [&](qint64 n) {
            span += n;
            if (span > limits.maxSpan)
                fail(u"La feuille « %1 » du classeur « %2 » s'étend sur trop de cellules pour être lue (plus de %3)."_s
                         .arg(sheet.name, path)
                         .arg(limits.maxSpan));
        };
        streamSheet(sheet, [&](int row, const QList<SheetCell>& values) {
            if (rows.size() <= row) {
                widen(row + 1 - rows.size());
                rows.resize(row + 1);
            }
            // Taken after `rows` has grown, since the resize may move the lists.
            QVariantList& cellsOfRow = rows[row];
            const qsizetype width = values.back().column + 1;
            if (cellsOfRow.size() < width) {
                widen(width - cellsOfRow.size());
                cellsOfRow.resize(width);
            }
            for (const SheetCell& c : values) {
                // A place is counted the first time it is filled. A row the file names twice is
                // merged into the one already there, the later values winning, without counting
                // those cells again.
                if (!cellsOfRow[c.column].isValid() && ++cells > limits.maxCells)
                    fail(u"La feuille « %1 » du classeur « %2 » contient trop de cellules pour être lue (plus de %3)."_s
                             .arg(sheet.name, path)
                             .arg(limits.maxCells));
                cellsOfRow[c.column] = c.value;
            }
        }, {});
        return rows;
    }

    // Returns the first match. The reference stays good because `sheets` no longer changes once
    // open() is done.
    const Sheet& sheetNamed(const QString& name) const
    {
        for (const Sheet& s : sheets)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return s;
        fail(u"La feuille « %1 » n'existe pas dans le classeur « %2 »."_s.arg(name, path));
    }
};

XlsxReader::XlsxReader(const QString& path, const XlsxLimits& limits) : d(std::make_unique<Impl>())
{
    // Path and limits must be set before open(), which uses both for its reads and messages.
    d->path = path;
    d->limits = limits;
    d->open();
}

// Defined here, where Impl is complete: the unique_ptr needs that to delete it.
XlsxReader::~XlsxReader() = default;

QStringList XlsxReader::sheetNames() const
{
    QStringList out;
    for (const auto& s : d->sheets)
        out << s.name;
    return out;
}

QString XlsxReader::activeSheet() const
{
    return d->sheets[d->active].name;
}

QList<QVariantList> XlsxReader::readSheet(const QString& name) const
{
    return d->readSheet(d->sheetNamed(name));
}

QList<QVariantList> XlsxReader::readActiveSheet() const
{
    return d->readSheet(d->sheets[d->active]);
}

namespace {

// Turns a visitor of whole rows into one of cells. It holds `visit` by reference, so it must not
// outlive the call it is made for, and it refills one list for every row: whoever keeps the values
// must copy them.
CellRowVisitor spreadOut(const RowVisitor& visit)
{
    return [&visit, values = QVariantList()](int row, const QList<SheetCell>& cells) mutable {
        spread(cells, values);
        visit(row, values);
    };
}

} // namespace

void XlsxReader::forEachRow(const QString& name, const RowVisitor& visit) const
{
    d->streamSheet(d->sheetNamed(name), spreadOut(visit), {});
}

void XlsxReader::forEachRowOfActiveSheet(const RowVisitor& visit) const
{
    d->streamSheet(d->sheets[d->active], spreadOut(visit), {});
}

void XlsxReader::forEachRowCells(const QString& name, const CellRowVisitor& visit, const ReadProgress& progress) const
{
    d->streamSheet(d->sheetNamed(name), visit, progress);
}

void XlsxReader::forEachRowCellsOfActiveSheet(const CellRowVisitor& visit, const ReadProgress& progress) const
{
    d->streamSheet(d->sheets[d->active], visit, progress);
}

// As a std::runtime_error it is also caught by handlers of read failures; a caller that treats a
// stop apart must catch this type first.
ReadCancelled::ReadCancelled() : std::runtime_error("Lecture annulée.") {}

} // namespace tulm::sheet
