// The .xlsx writer and reader: typed cells written by us read back by us and
// by openpyxl, workbooks made by openpyxl read by us, and the refusals.
#include "db/Money.h"
#include "sheet/XlsxReader.h"
#include "sheet/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

#include <csignal>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::db::Money;
using tulm::sheet::XlsxLimits;
using tulm::sheet::XlsxReader;
using tulm::sheet::XlsxWriter;
// QFETCH and addColumn carry values inside a QVariant, so XlsxLimits needs a metatype to serve as
// a test data column. The macro must stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(XlsxLimits)

namespace {

// Runs one of the scripts beside this test. Debian's python3-openpyxl
// belongs to the system interpreter, whatever python3 comes first on PATH.
QByteArray runPython(const QString& script, const QStringList& args)
{
    // QFINDTESTDATA gives an empty string when it finds no file. Stopping here names that cause
    // instead of leaving python to fail on an empty argument.
    if (script.isEmpty())
        throw std::runtime_error("python script not found beside the test");
    QProcess p;
    p.start(u"/usr/bin/python3"_s, QStringList{script} + args);
    // The wait is false after 60 seconds and also when the process could not start. An exit code
    // means something only after a normal exit, so the status is tested first. Stderr travels in
    // the exception, which the callers turn into QFAIL.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("python failed: " + p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
}

// The message of the error an action raises; empty when it raises none.
QString errorOf(const std::function<void()>& action)
{
    // Only runtime_error and its subclasses count as a refusal; another exception passes through
    // and fails the test. Because an empty result means "no error", a data row with an empty
    // message expects success.
    try {
        action();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QVariant cellAt(const QList<QVariantList>& rows, int row, int column)
{
    // Rows may have different lengths, so a position past the end of a row reads as an invalid
    // QVariant, just like an empty cell. The "vide" case therefore passes whether or not the
    // reader stores that last cell. Indexes must not be negative.
    return row < rows.size() && column < rows[row].size() ? rows[row][column] : QVariant();
}

// What the spreadsheet holds for one value, seen by us and by openpyxl.
struct TypedCase {
    // Names the test row and is also written in column A, where it becomes the key under which
    // openpyxl's findings are looked up. It must stay unique.
    const char* name;
    QVariant written;
    // The value and the exact type XlsxReader must give back. It can differ from what was written:
    // the int 42 returns as the double 42.0.
    QVariant read;
    const char* pythonType;
    QString pythonValue;
    // The number format openpyxl must report; it is not compared for a cell written from an
    // invalid QVariant.
    const char* format;
};

QList<TypedCase> typedCases()
{
    // The result of parse is dereferenced without a check, so the texts passed here must be valid
    // amounts.
    const auto money = [](const char* text) { return QVariant::fromValue(*Money::parse(QString::fromUtf8(text))); };
    const char* General = "General";
    // Position matters: case i is written on sheet row i + 1 and looked up there. Several cases
    // sit on a limit. Raw amount 1234567890123456 means 123456789012.3456, sixteen significant
    // digits where a double guarantees fifteen, so text is expected. 9007199254740993 is 2^53 + 1,
    // which no double holds. January 1900 precedes the 29 February 1900 that Excel wrongly counts,
    // which shifts serial numbers by one day. A date of 1850 has no serial number and becomes
    // text.
    return {
        {"texte accentué", u"Société Générale à Béjaïa — « été »"_s, u"Société Générale à Béjaïa — « été »"_s, "str",
         u"Société Générale à Béjaïa — « été »"_s, General},
        {"texte arabe", u"شركة الجزائر للتحصيل"_s, u"شركة الجزائر للتحصيل"_s, "str", u"شركة الجزائر للتحصيل"_s, General},
        {"montant", money("1234567.89"), 1234567.89, "float", u"1234567.89"_s, "#,##0.00"},
        {"montant négatif", money("-0.07"), -0.07, "float", u"-0.07"_s, "#,##0.00"},
        {"montant à quatre décimales", money("12.3456"), 12.3456, "float", u"12.3456"_s, "#,##0.00"},
        {"montant à seize chiffres", QVariant::fromValue(Money::fromRaw(1234567890123456)), u"123456789012.3456"_s,
         "str", u"123456789012.3456"_s, General},
        {"entier", 42, 42.0, "int", u"42"_s, General},
        {"entier au-delà de 2^53", qint64(9007199254740993), u"9007199254740993"_s, "str", u"9007199254740993"_s,
         General},
        {"nombre", 3.25, 3.25, "float", u"3.25"_s, General},
        {"date", QDate(2024, 2, 29), QDate(2024, 2, 29), "datetime", u"2024-02-29 00:00:00"_s, "dd/mm/yyyy"},
        {"date de janvier 1900", QDate(1900, 1, 15), QDate(1900, 1, 15), "datetime", u"1900-01-15 00:00:00"_s,
         "dd/mm/yyyy"},
        {"date avant 1900", QDate(1850, 6, 1), u"01/06/1850"_s, "str", u"01/06/1850"_s, General},
        {"date et heure", QDateTime(QDate(2024, 3, 9), QTime(14, 5, 30)), QDateTime(QDate(2024, 3, 9), QTime(14, 5, 30)),
         "datetime", u"2024-03-09 14:05:30"_s, "dd/mm/yyyy hh:mm:ss"},
        {"heure", QTime(8, 30, 15), QTime(8, 30, 15), "time", u"08:30:15"_s, "hh:mm:ss"},
        {"vrai", true, true, "bool", u"True"_s, General},
        {"faux", false, false, "bool", u"False"_s, General},
        {"vide", QVariant(), QVariant(), "NoneType", u"None"_s, General},
    };
}



// A zip written entry by entry, for workbooks no spreadsheet would make.
void writeZip(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    for (const auto& [name, data] : entries) {
        // The final 0 asks for no zip64 fields, so sizes stay in the ordinary 32-bit fields of the
        // headers. claimSize depends on that when it patches four bytes.
        QCOMPARE(zipOpenNewFileInZip64(zip, name.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0),
                 ZIP_OK);
        QCOMPARE(zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())), ZIP_OK);
        // Closing the entry completes its checksum and sizes; it has to happen before the next
        // entry is opened.
        QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    }
    // This writes the central directory, the index at the end of the archive through which readers
    // find entries and which claimSize edits.
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

// The least a workbook needs, around one sheet's <sheetData> content.
void writeMinimalWorkbook(const QString& path, const QByteArray& sheetData)
{
    // The parts form a chain: the package relationships lead to xl/workbook.xml, whose r:id "rId1"
    // is resolved by the workbook relationships to worksheets/sheet1.xml, relative to xl/. The
    // name Feuil1 appears in the expected messages and the sheet's path is passed to claimSize, so
    // both must change together with their users. There is no style or shared string part, hence
    // cells must hold plain numbers or inline strings. The sheet data is inserted as is and must
    // be well-formed XML.
    writeZip(path,
             {{"_rels/.rels",
               R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
               R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
               R"(</Relationships>)"},
              {"xl/workbook.xml",
               R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
               R"(<sheets><sheet name="Feuil1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
              {"xl/_rels/workbook.xml.rels",
               R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
               R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
               R"(</Relationships>)"},
              {"xl/worksheets/sheet1.xml",
               R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + sheetData
                   + "</sheetData></worksheet>"}});
}

// Makes the central directory claim another uncompressed size for an entry,
// as a crafted file would.
void claimSize(const QString& path, const QByteArray& entry, quint32 size)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bool found = false;
    // PK 01 02 opens a central directory record, while local headers begin with PK 03 04 and stay
    // as they are. In such a record the uncompressed size is at offset 24, the name length at 28
    // and the name at 46.
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        // Zip numbers are little-endian. The uchar casts keep a byte of 0x80 or more from being
        // sign-extended. For xl/worksheets/sheet1.xml the bytes 18 00 give a length of 24.
        const auto u16 = [&](qsizetype o) { return quint16(uchar(bytes[at + o]) | uchar(bytes[at + o + 1]) << 8); };
        if (bytes.mid(at + 46, u16(28)) == entry) {
            // The low byte goes first, so 0xF0000000 is stored as 00 00 00 F0. The file keeps its
            // length and the compressed data is untouched.
            for (int i = 0; i < 4; ++i)
                bytes[at + 24 + i] = char((size >> (8 * i)) & 0xFF);
            found = true;
        }
    }
    // Without a match the file would be unchanged and the calling test would examine an ordinary
    // workbook.
    QVERIFY(found);
    // readAll left the position at the end, where a write would append. The length is unchanged,
    // so writing from the start replaces everything without truncation.
    f.seek(0);
    f.write(bytes);
}

} // namespace

// initTestCase writes one workbook and reads it twice, through XlsxReader and through openpyxl.
// typedCells and headerAndLayout only compare those stored results, and
// refusesWhatIsNotAWorkbook_data cuts the same file in half. The remaining tests build their own
// files.
class TestXlsx : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void typedCells_data();
    void typedCells();
    void headerAndLayout();
    void failedWriteKeepsTheOldFile();
    void writerRefusals_data();
    void writerRefusals();
    void readsOpenpyxlWorkbook_data();
    void readsOpenpyxlWorkbook();
    void sheetsByName();
    void refusesAbsurdSizes_data();
    void refusesAbsurdSizes();
    void valueFarRightOnManyRowsIsRead();
    void refusesWhatIsNotAWorkbook_data();
    void refusesWhatIsNotAWorkbook();

private:
    QString makeSample(const QString& epoch);

    QTemporaryDir m_dir;
    QString m_typed;                 // the workbook of typedCases()
    QList<QVariantList> m_ours;      // its sheet read by XlsxReader
    QJsonObject m_openpyxl;          // and by openpyxl
};

void TestXlsx::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_typed = m_dir.filePath(u"types.xlsx"_s);
    XlsxWriter writer(m_typed);
    writer.addSheet(u"Données"_s);
    // The header takes row 0, so case i goes to row i + 1; typedCells applies the same offset.
    writer.writeHeader(0, {u"Cas"_s, u"Valeur"_s});
    const QList<TypedCase> cases = typedCases();
    for (int i = 0; i < cases.size(); ++i) {
        writer.writeText(i + 1, 0, QString::fromUtf8(cases[i].name));
        writer.write(i + 1, 1, cases[i].written);
    }
    // headerAndLayout checks these two settings. Freezing one row and no column makes A2 the first
    // cell that scrolls.
    writer.setColumnWidth(1, 30);
    writer.freezePanes(1, 0);
    // The target file is there to be read once close has succeeded; a writer dropped before that
    // leaves the folder unchanged, as failedWriteKeepsTheOldFile checks.
    writer.close();

    m_ours = XlsxReader(m_typed).readSheet(u"Données"_s);
    // An exception must not escape a test slot, so a python failure becomes an ordinary test
    // failure carrying python's own message.
    try {
        m_openpyxl = QJsonDocument::fromJson(runPython(QFINDTESTDATA("openpyxl_read.py"), {m_typed})).object();
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

void TestXlsx::typedCells_data()
{
    QTest::addColumn<int>("index");
    const QList<TypedCase> cases = typedCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void TestXlsx::typedCells()
{
    QFETCH(int, index);
    const TypedCase c = typedCases()[index];

    const QVariant ours = cellAt(m_ours, index + 1, 1);
    QCOMPARE(ours, c.read);
    // QVariant compares numbers by value across types, so int 42 equals double 42.0. Comparing the
    // metatypes catches a value that came back with the wrong type.
    QCOMPARE(ours.metaType(), c.read.metaType());
    // Amounts expected back as text are left out. For the others, 12.3456 is printed with four
    // decimals, parsed again and must give raw 123456 exactly, which hides no rounding from the
    // double.
    if (c.written.metaType().id() == qMetaTypeId<Money>() && ours.metaType().id() == QMetaType::Double) {
        // The amount comes back to the ten-thousandth.
        const auto back = Money::parse(QString::number(ours.toDouble(), 'f', 4));
        QVERIFY(back);
        QCOMPARE(back->raw(), c.written.value<Money>().raw());
    }

    // The entry for a case lists type name, value as text and number format. A missing name gives
    // an empty array, whose elements read as empty strings and fail the comparison.
    const QJsonArray theirs = m_openpyxl[u"cells"_s].toObject()[QString::fromUtf8(c.name)].toArray();
    QCOMPARE(theirs.at(0).toString(), QString::fromUtf8(c.pythonType));
    QCOMPARE(theirs.at(1).toString(), c.pythonValue);
    if (c.written.isValid())
        QCOMPARE(theirs.at(2).toString(), QString::fromUtf8(c.format));
}

void TestXlsx::headerAndLayout()
{
    QCOMPARE(m_openpyxl[u"sheet"_s].toString(), u"Données"_s);
    QCOMPARE(m_openpyxl[u"bold"_s].toArray(), (QJsonArray{true, true}));
    QCOMPARE(m_openpyxl[u"freeze"_s].toString(), u"A2"_s);
    // A lower bound, so that a stored width slightly above the requested 30 also passes.
    QVERIFY(m_openpyxl[u"width"_s].toDouble() >= 30);
    QCOMPARE(cellAt(m_ours, 0, 0), QVariant(u"Cas"_s));
    // The only sheet is the one the workbook opens on.
    QCOMPARE(XlsxReader(m_typed).readActiveSheet(), m_ours);
}

void TestXlsx::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"liste.xlsx"_s);
    const auto readBack = [&] { return XlsxReader(path).readActiveSheet(); };
    // Hidden files are listed too, so a temporary file whose name starts with a dot would be
    // noticed.
    const auto filesInFolder = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    {
        XlsxWriter w(path);
        w.writeText(0, 0, u"ancien"_s);
        w.close();
    }

    // Abandoned after an error: nothing changes, nothing is left behind.
    {
        XlsxWriter w(path);
        w.writeText(0, 0, u"nouveau"_s);
        // 40000 characters exceed the cell limit of 32 767. The writer then goes out of scope
        // without close, which is the abandonment being tested.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.writeText(1, 0, QString(40000, u'x')));
    }
    QCOMPARE(readBack(), (QList<QVariantList>{{u"ancien"_s}}));
    QCOMPARE(filesInFolder(), QStringList{u"liste.xlsx"_s});

    // The disk fills up while the file is written (a file size limit on this
    // process stands for it): the old file is still whole.
    {
        // The content must stay above the 16 KiB limit even when deflated. Each row holds 128
        // random bits, so 4000 rows carry about 64 000 bytes that cannot be squeezed out. The
        // fixed seed repeats the same data on each run.
        XlsxWriter w(path);
        QRandomGenerator random(7);
        for (int r = 0; r < 4000; ++r)
            w.writeText(r, 0, QString::number(random.generate64(), 36) + QString::number(random.generate64(), 36));
        rlimit previous{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        // By default SIGXFSZ ends the process when a file outgrows the limit. Ignored, it lets the
        // write fail with an error that the writer can report.
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft
        // one again afterwards.
        small.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The error is kept and checked later because a failing QVERIFY returns at once, which
        // would leave the limit and the signal handling changed for the following tests.
        const QString error = errorOf([&] { w.close(); });
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
        QVERIFY2(error.startsWith(u"Impossible d'écrire le fichier « %1 »"_s.arg(path)), qPrintable(error));
    }
    QCOMPARE(readBack(), (QList<QVariantList>{{u"ancien"_s}}));
    QCOMPARE(filesInFolder(), QStringList{u"liste.xlsx"_s});

    // After two failures the same path must still accept a complete write, which now replaces the
    // old content.
    XlsxWriter w(path);
    w.writeText(0, 0, u"nouveau"_s);
    w.close();
    QCOMPARE(readBack(), (QList<QVariantList>{{u"nouveau"_s}}));
    QCOMPARE(filesInFolder(), QStringList{u"liste.xlsx"_s});
}

void TestXlsx::writerRefusals_data()
{
    QTest::addColumn<std::function<void(XlsxWriter&)>>("action");
    QTest::addColumn<QString>("message");
    using W = XlsxWriter;
    QTest::newRow("feuille au nom interdit") << std::function<void(W&)>([](W& w) { w.addSheet(u"a/b"_s); })
                                             << u"Nom de feuille invalide : « a/b »."_s;
    // Excel allows 31 characters in a sheet name; 32 is the first length refused.
    QTest::newRow("feuille au nom trop long")
        << std::function<void(W&)>([](W& w) { w.addSheet(QString(32, u'x')); })
        << u"Nom de feuille invalide : « %1 »."_s.arg(QString(32, u'x'));
    // Sheet names are compared without regard to case, so the second call is the one that throws.
    QTest::newRow("deux feuilles du même nom") << std::function<void(W&)>([](W& w) {
        w.addSheet(u"Liste"_s);
        w.addSheet(u"LISTE"_s);
    }) << u"Nom de feuille invalide : « LISTE »."_s;
    QTest::newRow("texte trop long") << std::function<void(W&)>([](W& w) { w.writeText(0, 0, QString(32768, u'é')); })
                                     << u"Un texte dépasse 32 767 caractères, la limite d'une cellule Excel."_s;
    const QString tooMany = u"Trop de lignes ou de colonnes pour une feuille Excel (au plus 1 048 576 lignes et 16 384 colonnes)."_s;
    // Indexes start at 0: row 1048575 is the last one, and 1048576 the first outside. The column
    // case below does the same with 16384, one past XFD.
    QTest::newRow("ligne au-delà de la feuille")
        << std::function<void(W&)>([](W& w) { w.write(1048576, 0, 1); }) << tooMany;
    QTest::newRow("colonne au-delà de la feuille")
        << std::function<void(W&)>([](W& w) { w.writeMoney(0, 16384, Money::fromUnits(1)); }) << tooMany;
}

void TestXlsx::writerRefusals()
{
    QFETCH(std::function<void(XlsxWriter&)>, action);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // Declared after the folder, the writer is destroyed before the folder is removed.
    XlsxWriter w(dir.filePath(u"x.xlsx"_s));
    QCOMPARE(errorOf([&] { action(w); }), message);
}

void TestXlsx::readsOpenpyxlWorkbook_data()
{
    QTest::addColumn<QString>("epoch");
    // Excel workbooks count days from either 1900 or 1904. Both rows share one table of expected
    // dates, so a reader that ignored the workbook's setting would be 1462 days off in one of
    // them.
    QTest::newRow("dates depuis 1900") << u"1900"_s;
    QTest::newRow("dates depuis 1904") << u"1904"_s;
}

QString TestXlsx::makeSample(const QString& epoch)
{
    const QString path = m_dir.filePath(u"sample%1.xlsx"_s.arg(epoch));
    runPython(QFINDTESTDATA("openpyxl_sample.py"), {path, epoch});
    return path;
}

void TestXlsx::readsOpenpyxlWorkbook()
{
    QFETCH(QString, epoch);
    QString path;
    try {
        path = makeSample(epoch);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    XlsxReader reader(path);
    // The active sheet is second in the list, which tells a reader that follows the workbook's
    // setting from one that takes the first sheet.
    QCOMPARE(reader.sheetNames(), (QStringList{u"Notes"_s, u"Résumé"_s}));
    QCOMPARE(reader.activeSheet(), u"Résumé"_s);
    const QList<QVariantList> rows = reader.readActiveSheet();
    // Rows end at their last value, so their lengths differ. The empty fourth row keeps its place,
    // leaving "fin" at index 4. An error cell comes back as its text and numbers come back as
    // doubles.
    const QList<QVariantList> expected{
        {u"Nom"_s, u"Montant"_s, u"Formule"_s, u"Date"_s, u"Heure"_s, u"Actif"_s, u"Partagé"_s},
        {u"Société Générale"_s, 1234.5, 3.0, QDate(2024, 2, 29), QTime(8, 30), true, u"شركة الجزائر"_s},
        {u"ab"_s, u"#DIV/0!"_s, false, QDateTime(QDate(2024, 3, 9), QTime(14, 5, 30)), 0.5, 1.5},
        {},
        {u"fin"_s, 7.0},
    };
    QCOMPARE(rows.size(), expected.size());
    for (int r = 0; r < rows.size(); ++r) {
        // Equal lists have equal lengths, so the type loop below stays within expected[r]. That
        // loop is needed because a variant holding true can equal one holding 1.0.
        QCOMPARE(rows[r], expected[r]);
        for (int c = 0; c < rows[r].size(); ++c)
            QCOMPARE(rows[r][c].metaType(), expected[r][c].metaType());
    }
}

void TestXlsx::sheetsByName()
{
    QString path;
    try {
        path = makeSample(u"1900"_s);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    XlsxReader reader(path);
    // The sheet is called Notes; the lookup ignores case.
    QCOMPARE(reader.readSheet(u"notes"_s), (QList<QVariantList>{{u"x"_s}}));
    QCOMPARE(errorOf([&] { reader.readSheet(u"Absente"_s); }),
             u"La feuille « Absente » n'existe pas dans le classeur « %1 »."_s.arg(path));
}

void TestXlsx::refusesAbsurdSizes_data()
{
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<quint32>("claimedSize"); // 0: as written
    QTest::addColumn<XlsxLimits>("limits");
    QTest::addColumn<QString>("message");

    const XlsxLimits defaults;
    // The generic member pointer accepts fields of different integer types. Each call starts from
    // default limits and changes one, so a refusal can be traced to that limit.
    const auto with = [](auto XlsxLimits::*member, qint64 value) {
        XlsxLimits l;
        l.*member = value;
        return l;
    };
    // %1 stays open here because the file's path exists only once the test runs;
    // refusesAbsurdSizes fills it in.
    const QString tooBig = u"Le classeur « %1 » est trop volumineux pour être lu."_s;
    // 0xF0000000 is 4 026 531 840 bytes, or 3.75 GiB, claimed for a sheet of one cell. The refusal
    // has to come from the announced size.
    QTest::newRow("feuille annoncée de 3,75 Go") << QByteArray(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")
                                                 << quint32(0xF0000000) << defaults << tooBig;
    // Each row takes at least 66 bytes, so 2000 rows inflate to more than 132 000 bytes, twice the
    // 65 536 allowed, although the repeated text compresses to far less.
    QByteArray many;
    for (int r = 1; r <= 2000; ++r)
        many += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
            + "\" t=\"inlineStr\"><is><t>ligne</t></is></c></row>";
    QTest::newRow("feuille au-delà de la limite") << many << quint32(0) << with(&XlsxLimits::maxPartBytes, 64 * 1024)
                                                  << tooBig;
    // XFD is column 16384. Two such rows span 32 768 positions, above maxSpan at 20000, where one
    // row would still fit. With maxCells at 2 the same sheet is accepted, since empty positions
    // are not counted as cells.
    const QByteArray farRight(R"(<row r="1"><c r="XFD1"><v>1</v></c></row><row r="2"><c r="XFD2"><v>1</v></c></row>)");
    QTest::newRow("une cellule en XFD sur chaque ligne") << farRight << quint32(0) << with(&XlsxLimits::maxSpan, 20000)
        << u"La feuille « Feuil1 » du classeur « %1 » s'étend sur trop de cellules pour être lue (plus de 20000)."_s;
    QTest::newRow("deux valeurs en XFD, deux cellules permises") << farRight << quint32(0)
                                                                 << with(&XlsxLimits::maxCells, 2) << QString();
    QTest::newRow("trois valeurs, deux cellules permises")
        << QByteArray(R"(<row r="1"><c r="A1"><v>1</v></c><c r="C1"><v>2</v></c></row><row r="3"><c r="B3"><v>3</v></c></row>)")
        << quint32(0) << with(&XlsxLimits::maxCells, 2)
        << u"La feuille « Feuil1 » du classeur « %1 » contient trop de cellules pour être lue (plus de 2)."_s;
    QTest::newRow("cellule au-delà de la dernière ligne")
        << QByteArray(R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)") << quint32(0) << defaults
        << u"Le classeur « %1 » est endommagé : référence de cellule invalide « A1048577 »."_s;
}

void TestXlsx::refusesAbsurdSizes()
{
    QFETCH(QByteArray, sheetData);
    QFETCH(quint32, claimedSize);
    QFETCH(XlsxLimits, limits);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bombe.xlsx"_s);
    writeMinimalWorkbook(path, sheetData);
    if (claimedSize)
        claimSize(path, "xl/worksheets/sheet1.xml", claimedSize);
    QCOMPARE(errorOf([&] { XlsxReader(path, limits).readActiveSheet(); }), message.arg(path));
    // Within the limits the same sheet reads.
    if (!claimedSize && !message.contains(u"invalide"_s))
        QVERIFY(!XlsxReader(path).readActiveSheet().isEmpty());
}

void TestXlsx::valueFarRightOnManyRowsIsRead()
{
    // One value in the last column on 245 rows: 245 cells, though the rows
    // span four million positions.
    QByteArray sheetData;
    for (int r = 1; r <= 245; ++r)
        sheetData += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>"
            + QByteArray::number(r) + "</v></c></row>";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"loin.xlsx"_s);
    writeMinimalWorkbook(path, sheetData);
    const QList<QVariantList> rows = XlsxReader(path).readActiveSheet();
    QCOMPARE(rows.size(), 245);
    // A row is filled up to its last value, so the 16 383 empty positions before it are present as
    // invalid variants.
    QCOMPARE(rows[244].size(), 16384);
    QCOMPARE(rows[244][16383], QVariant(245.0));
    QVERIFY(!rows[244][0].isValid());
}

void TestXlsx::refusesWhatIsNotAWorkbook_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("fichier vide") << QByteArray();
    QTest::newRow("texte") << QByteArray("Nom;Montant\nAli;12\n");
    // This needs the workbook from initTestCase. The first half keeps valid local headers but
    // loses the central directory at the end, so the file starts like a zip and cannot be opened
    // as one.
    QFile real(m_typed);
    QVERIFY(real.open(QIODevice::ReadOnly));
    const QByteArray bytes = real.readAll();
    QTest::newRow("classeur tronqué") << bytes.left(bytes.size() / 2);
}

void TestXlsx::refusesWhatIsNotAWorkbook()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"faux.xlsx"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the content to disk before the reader opens the path.
    f.close();
    QCOMPARE(errorOf([&] { XlsxReader(path).readActiveSheet(); }),
             u"Le fichier « %1 » n'est pas un classeur Excel (.xlsx) lisible ou il est endommagé."_s.arg(path));
}

QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
