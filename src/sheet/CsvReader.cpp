/*
 * Turns the bytes of a CSV file into records of strings, or throws std::runtime_error with a
 * French message. readCsv loads a file and parseCsv takes bytes already in memory; both end in the
 * same parse step, which decodes the text, guesses the separator and splits the whole text with
 * it. The guess runs the splitter on a sample, so quotes and line breaks are understood alike in
 * both passes. The splitter returns the reason it stopped instead of throwing: the guess ignores
 * it, and the parse step turns it into a message.
 */
#include "sheet/CsvReader.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace tulm::sheet {

namespace {

// How many records the separator guess looks at.
constexpr int SampleRecords = 50;

// toStdString encodes as UTF-8, so a handler has to read what() as UTF-8 to keep the French
// accents.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; its five unassigned
// bytes map to the same code points, as Windows itself does.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (const char c : bytes) {
        // char may be signed; without the cast, byte 0x80 could come out negative and miss the
        // range test. With it, 0x80 reads entry 0, U+20AC, and 0xE9 stays U+00E9.
        const auto b = static_cast<unsigned char>(c);
        *p++ = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

// Why splitting stopped before the end of the text.
enum class Stop { None, UnterminatedQuote, TooManyCells, FieldTooLong, TooManyRecords, TooManyFields };

struct Split {
    Stop stop = Stop::None;
    qsizetype line = 0; // where it stopped (the opening quote's line for an unterminated quote)
};

// Splits text into records; `sampleRecords` > 0 stops after that many
// non-blank records. Stops at the first limit reached.
Split split(QStringView text, QChar separator, QList<QStringList>& rows, const CsvLimits& limits,
            int sampleRecords = 0, bool keepBlankLines = false)
{
    QStringList record;
    QString field;
    bool quoted = false;     // inside a quoted part of the field
    // Set by an opening quote or a first character. A quote met later is then plain data, so ab"c
    // keeps its quote.
    bool fieldStarted = false;
    qsizetype line = 1;
    qsizetype quoteLine = 0;
    qint64 cells = 0;
    Stop stop = Stop::None;
    const auto endField = [&] {
        if (++cells > limits.maxCells)
            stop = Stop::TooManyCells;
        else if (record.size() >= limits.maxFieldsPerRecord)
            stop = Stop::TooManyFields;
        else
            record << QStringView(field).toString(); // exactly its size; the buffer serves again
        field.resize(0);
        fieldStarted = false;
    };
    const auto endRecord = [&] {
        endField();
        if (stop != Stop::None)
            return;
        // A line holding only "" also counts as blank, since the quotes leave one empty field.
        const bool blank = record.size() == 1 && record.front().isEmpty();
        if (blank)
            --cells; // a blank line holds nothing
        if (!blank || keepBlankLines) {
            if (rows.size() >= limits.maxRecords) {
                stop = Stop::TooManyRecords;
                return;
            }
            rows << (blank ? QStringList() : record);
        }
        record.clear();
    };
    const auto add = [&](QChar c) {
        if (field.size() >= limits.maxFieldChars)
            stop = Stop::FieldTooLong;
        else
            field += c;
    };
    for (qsizetype i = 0; i < text.size() && stop == Stop::None; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    add(u'"');
                    ++i;
                } else {
                    // Only the quoted part ends here: "ab"cd goes on to give abcd.
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                add(c);
            }
            continue;
        }
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else if (c == separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // Takes CRLF as one break; the \n would otherwise end a second, blank record.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endRecord();
            if (stop == Stop::None)
                ++line;
            if (sampleRecords > 0 && rows.size() >= sampleRecords)
                return {};
        } else {
            add(c);
            fieldStarted = true;
        }
    }
    if (stop != Stop::None)
        return {stop, line};
    if (quoted)
        return {Stop::UnterminatedQuote, quoteLine};
    // Text without a final line break still has a record to store. For "a;" the record already
    // holds a, so the empty last field is added; after a final line break both tests fail and no
    // extra record appears.
    if (fieldStarted || !record.isEmpty())
        endRecord();
    return {stop, line};
}

} // namespace

QString decodeCsvText(const QByteArray& bytes, CsvEncoding* found)
{
    const auto set = [&](CsvEncoding e) {
        if (found)
            *found = e;
    };
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        set(CsvEncoding::Utf8);
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    // Stateless makes a sequence cut off at the end an error. "caf" followed by a last byte 0xE9
    // is thus refused as UTF-8 and read as Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to a QString; with auto, hasError() would be asked
    // before any decoding.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        set(CsvEncoding::Utf8);
        return text;
    }
    set(CsvEncoding::Windows1252);
    return fromWindows1252(bytes);
}

QChar detectCsvSeparator(QStringView text)
{
    // The sample is small: whatever a candidate splits beyond these bounds
    // is not looked at.
    CsvLimits sampleLimits;
    sampleLimits.maxCells = SampleRecords * 256;
    sampleLimits.maxFieldChars = 4096;
    // For each candidate: the field count most records of the sample have,
    // and how many have it. Most records agreeing wins, then more fields, then
    // the order of the candidates (";" is the French spreadsheets' own).
    const QChar candidates[] = {u';', u',', u'\t'};
    QChar best = u';';
    qsizetype bestAgreeing = 0;
    qsizetype bestFields = 1;
    for (const QChar separator : candidates) {
        QList<QStringList> sample;
        // The returned stop is ignored: records completed before a limit still count.
        split(text, separator, sample, sampleLimits, SampleRecords);
        QHash<qsizetype, qsizetype> counts;
        for (const QStringList& r : sample)
            ++counts[r.size()];
        qsizetype fields = 1, agreeing = 0;
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            // A count of 1 means the candidate split nothing. Ties go to the larger count, so the
            // result does not hang on the order of the hash.
            if (it.key() > 1 && (it.value() > agreeing || (it.value() == agreeing && it.key() > fields))) {
                fields = it.key();
                agreeing = it.value();
            }
        }
        // If ";" gives 4 fields in 48 records and "," gives 6 in 30, ";" wins on agreement. Strict
        // comparisons leave a full tie with the earlier candidate.
        if (agreeing > bestAgreeing || (agreeing == bestAgreeing && agreeing > 0 && fields > bestFields)) {
            best = separator;
            bestAgreeing = agreeing;
            bestFields = fields;
        }
    }
    return best;
}

namespace {

CsvTable parse(QByteArray bytes, const QString& path, const CsvLimits& limits, const CsvOptions& options)
{
    CsvTable table;
    const QString text = decodeCsvText(bytes, &table.encoding);
    // Frees the buffer when readCsv moved it in; after parseCsv the caller's array still shares
    // the data.
    bytes = QByteArray(); // the text is all that is needed now
    table.separator = detectCsvSeparator(text);
    const Split result = split(text, table.separator, table.rows, limits, 0, options.keepBlankLines);
    const QString file = path.isEmpty() ? QString() : u" « "_s + path + u" »"_s;
    switch (result.stop) {
    case Stop::None:
        return table;
    case Stop::UnterminatedQuote:
        fail(u"Fichier CSV invalide%1 : le guillemet ouvert à la ligne %2 n'est jamais fermé."_s.arg(file)
                 .arg(result.line));
    case Stop::FieldTooLong:
        fail(u"Fichier CSV invalide%1 : un champ de la ligne %2 dépasse %3 caractères."_s.arg(file)
                 .arg(result.line)
                 .arg(limits.maxFieldChars));
    case Stop::TooManyFields:
        fail(u"Fichier CSV invalide%1 : la ligne %2 compte plus de %3 champs."_s.arg(file)
                 .arg(result.line)
                 .arg(limits.maxFieldsPerRecord));
    case Stop::TooManyRecords:
        fail(u"Le fichier CSV%1 compte plus de %2 lignes : il est trop grand pour être lu."_s.arg(file)
                 .arg(limits.maxRecords));
    case Stop::TooManyCells:
        fail(u"Le fichier CSV%1 compte plus de %2 champs : il est trop grand pour être lu."_s.arg(file)
                 .arg(limits.maxCells));
    }
    return table;
}

} // namespace

// maxBytes is not applied here, since the bytes are already loaded; the other limits hold.
CsvTable parseCsv(const QByteArray& bytes, const CsvLimits& limits, const CsvOptions& options)
{
    return parse(bytes, QString(), limits, options);
}

CsvTable readCsv(const QString& path, const CsvLimits& limits, const CsvOptions& options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"Impossible de lire le fichier « %1 »."_s.arg(path));
    // Asking for one byte beyond the limit shows that the file is too large without loading it
    // whole; a file of exactly maxBytes passes.
    QByteArray bytes = file.read(limits.maxBytes + 1);
    if (bytes.size() > limits.maxBytes)
        fail(u"Le fichier « %1 » est trop volumineux pour être lu."_s.arg(path));
    return parse(std::move(bytes), path, limits, options);
}

} // namespace tulm::sheet
