#include "sheet/CsvReader.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tulm::sheet {

namespace {

// How many records the separator guess looks at.
constexpr int SampleRecords = 50;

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
        const auto b = static_cast<unsigned char>(c);
        *p++ = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

// Splits text into records; `limit` stops after that many non-blank records.
// Returns false on an unterminated quote.
bool split(QStringView text, QChar separator, QList<QStringList>& rows, int limit, qsizetype* badLine)
{
    QStringList record;
    QString field;
    bool quoted = false;     // inside a quoted part of the field
    bool fieldStarted = false;
    qsizetype line = 1;
    qsizetype quoteLine = 0;
    const auto endField = [&] {
        record << field;
        field.clear();
        fieldStarted = false;
    };
    const auto endRecord = [&] {
        endField();
        if (!(record.size() == 1 && record.front().isEmpty()))
            rows << record;
        record.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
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
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            ++line;
            endRecord();
            if (limit > 0 && rows.size() >= limit)
                return true;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) {
        if (badLine)
            *badLine = quoteLine;
        return false;
    }
    if (fieldStarted || !record.isEmpty())
        endRecord();
    return true;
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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    // For each candidate: the field count most records of the sample have,
    // and how many have it. Most records agreeing wins, then more fields, then
    // the order of the candidates (";" is the French spreadsheets' own).
    const QChar candidates[] = {u';', u',', u'\t'};
    QChar best = u';';
    qsizetype bestAgreeing = 0;
    qsizetype bestFields = 1;
    for (const QChar separator : candidates) {
        QList<QStringList> sample;
        split(text, separator, sample, SampleRecords, nullptr);
        QHash<qsizetype, qsizetype> counts;
        for (const QStringList& r : sample)
            ++counts[r.size()];
        qsizetype fields = 1, agreeing = 0;
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            if (it.key() > 1 && (it.value() > agreeing || (it.value() == agreeing && it.key() > fields))) {
                fields = it.key();
                agreeing = it.value();
            }
        }
        if (agreeing > bestAgreeing || (agreeing == bestAgreeing && agreeing > 0 && fields > bestFields)) {
            best = separator;
            bestAgreeing = agreeing;
            bestFields = fields;
        }
    }
    return best;
}

namespace {

CsvTable parse(const QByteArray& bytes, const QString& path)
{
    CsvTable table;
    const QString text = decodeCsvText(bytes, &table.encoding);
    table.separator = detectCsvSeparator(text);
    qsizetype badLine = 0;
    if (!split(text, table.separator, table.rows, 0, &badLine))
        fail(u"Fichier CSV invalide%1 : le guillemet ouvert à la ligne %2 n'est jamais fermé."_s
                 .arg(path.isEmpty() ? QString() : u" « "_s + path + u" »"_s)
                 .arg(badLine));
    return table;
}

} // namespace

CsvTable parseCsv(const QByteArray& bytes)
{
    return parse(bytes, QString());
}

CsvTable readCsv(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"Impossible de lire le fichier « %1 »."_s.arg(path));
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        fail(u"Le fichier « %1 » est trop volumineux pour être lu."_s.arg(path));
    return parse(bytes, path);
}

} // namespace tulm::sheet
