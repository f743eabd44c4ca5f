#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tulm::sheet {

enum class CsvEncoding { Utf8, Windows1252 };

// The records of a CSV file and what was found out about the file.
struct CsvTable {
    QList<QStringList> rows;
    QChar separator;
    CsvEncoding encoding = CsvEncoding::Utf8;
};

// Bounds on what a CSV file may cost to read, so that a hostile or broken
// file (megabytes of separators, one endless field) is refused with a message
// instead of exhausting the workstation. The defaults are a spreadsheet's own
// limits; tests inject small ones.
struct CsvLimits {
    qint64 maxBytes = qint64(64) << 20;    // the file
    qint64 maxCells = 4'000'000;           // fields of every record together
    qsizetype maxFieldChars = 32767;       // one field
    qsizetype maxRecords = 1'048'576;      // records
    qsizetype maxFieldsPerRecord = 16384;  // fields of one record
};

struct CsvOptions {
    // A blank line becomes an empty record, so that record i is the file's
    // line i + 1 (quoted line breaks aside) as a spreadsheet program numbers it.
    bool keepBlankLines = false;
};

// Reads CSV as spreadsheets save it:
//  - encoding: UTF-8 when the file starts with its byte-order mark or is valid
//    UTF-8 throughout, otherwise Windows-1252 (what Excel writes in French);
//  - separator: ";", "," or tab, the one that splits the first lines into the
//    same number of fields most consistently (";" when none splits anything);
//  - fields may be quoted, with "" for a quote and line breaks inside quotes;
//  - blank lines are skipped unless the options keep them; CRLF, LF and CR
//    all end a record.
// An unterminated quote or a file beyond one of its limits throws
// std::runtime_error with a French text.
CsvTable readCsv(const QString& path, const CsvLimits& limits = {}, const CsvOptions& options = {});
CsvTable parseCsv(const QByteArray& bytes, const CsvLimits& limits = {}, const CsvOptions& options = {});

QString decodeCsvText(const QByteArray& bytes, CsvEncoding* found = nullptr);
QChar detectCsvSeparator(QStringView text);

} // namespace tulm::sheet
