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

// Reads CSV as spreadsheets save it:
//  - encoding: UTF-8 when the file starts with its byte-order mark or is valid
//    UTF-8 throughout, otherwise Windows-1252 (what Excel writes in French);
//  - separator: ";", "," or tab, the one that splits the first lines into the
//    same number of fields most consistently (";" when none splits anything);
//  - fields may be quoted, with "" for a quote and line breaks inside quotes;
//  - blank lines are skipped; CRLF, LF and CR all end a record.
// An unterminated quote or a file over `maxBytes` throws std::runtime_error
// with a French text.
CsvTable readCsv(const QString& path, qint64 maxBytes = qint64(256) << 20);
CsvTable parseCsv(const QByteArray& bytes);

QString decodeCsvText(const QByteArray& bytes, CsvEncoding* found = nullptr);
QChar detectCsvSeparator(QStringView text);

} // namespace tulm::sheet
