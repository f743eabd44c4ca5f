// Reading the rows of any spreadsheet file the way the imports do: the format
// told by content, .xlsx streamed from its active sheet, .xls through FreeXL,
// CSV as French spreadsheet programs save it; real files made by openpyxl and
// xlwt, and the refusals.
#include "sheet/CsvReader.h"
#include "sheet/SheetRows.h"
#include "sheet/XlsxReader.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace tulm::sheet;

namespace {

using Rows = QList<QPair<int, QVariantList>>;

// The rows handed over, each spread out by position for comparison.
Rows rowsOf(const QString& path)
{
    Rows out;
    forEachSheetRow(path, [&](int row, const QList<SheetCell>& cells) {
        QVariantList values(cells.back().column + 1);
        for (const SheetCell& c : cells)
            values[c.column] = c.value;
        out.append({row, values});
    });
    return out;
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestSheetRows : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QProcess p;
        p.start(u"/usr/bin/python3"_s, {QFINDTESTDATA("import_samples.py"), m_dir.path()});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }

    void formatByContent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes"); // empty: the sample as written
        QTest::addColumn<int>("format");
        QTest::newRow("xlsx") << u"classeur.xlsx"_s << QByteArray() << int(SheetFormat::Xlsx);
        QTest::newRow("xls") << u"classeur.xls"_s << QByteArray() << int(SheetFormat::Xls);
        QTest::newRow("texte nommé .xlsx") << u"faux.xlsx"_s << QByteArray("Nom;Montant\r\n") << int(SheetFormat::Csv);
        QTest::newRow("fichier vide") << u"vide.xls"_s << QByteArray("") << int(SheetFormat::Csv);
    }
    void formatByContent()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(int, format);
        if (!QFile::exists(path(file)))
            writeFile(path(file), bytes);
        QCOMPARE(int(sheetFormatOf(path(file))), format);
    }

    void xlsxStreamsTheActiveSheet()
    {
        const Rows rows = rowsOf(path(u"classeur.xlsx"_s));
        const Rows expected{
            {0, {u"Nom "_s, u"Téléphone"_s, u"Montant"_s, u"Date"_s, u"Calcul"_s}},
            {1, {u"  Béjaïa\u00a0"_s, u"0551234567"_s, 1234.5, QDate(2024, 2, 29), 6.0}},
            {3, {u"Oran"_s, QVariant(), 7.0}},
        };
        QCOMPARE(rows, expected);
    }

    // The cell limit bounds what a whole sheet holds at once; streamed rows
    // are handed over one by one and are not refused by it.
    void streamingIsNotBoundByTheCellLimit()
    {
        XlsxLimits limits;
        limits.maxCells = 2;
        const XlsxReader reader(path(u"classeur.xlsx"_s), limits);
        QVERIFY(!errorOf([&] { reader.readActiveSheet(); }).isEmpty());
        int cells = 0;
        reader.forEachRowOfActiveSheet([&](int, const QVariantList& values) {
            for (const QVariant& v : values)
                cells += v.isValid();
        });
        QCOMPARE(cells, 12);
    }

    // A value in the sheet's last cell is one cell: rows come as the cells
    // they hold, not as the places before them.
    void rowsAreTheirCells()
    {
        QList<QPair<int, QList<SheetCell>>> rows;
        forEachSheetRow(path(u"etendue.xlsx"_s),
                        [&](int row, const QList<SheetCell>& cells) { rows.append({row, cells}); });
        const QList<QPair<int, QList<SheetCell>>> expected{
            {0, {{0, u"HADDAD"_s}}},
            {1048575, {{16383, u"ALI"_s}}},
        };
        QCOMPARE(rows, expected);
    }

    // Every format tells how far its read has got, up to the whole; a
    // handler that answers no stops the read at once.
    void progressAndCancel_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rows");
        QTest::newRow("xlsx") << u"classeur.xlsx"_s << 3;
        QTest::newRow("xls") << u"classeur.xls"_s << 3;
        QTest::newRow("csv") << u"progression.csv"_s << 3;
    }
    void progressAndCancel()
    {
        QFETCH(QString, file);
        QFETCH(int, rows);
        if (!QFile::exists(path(file)))
            writeFile(path(file), "Nom;Montant\r\nA;1\r\n\r\nB;2\r\n");
        QList<QPair<qint64, qint64>> heard;
        int seen = 0;
        forEachSheetRow(
            path(file), [&](int, const QList<SheetCell>&) { ++seen; },
            [&](qint64 done, qint64 total) {
                heard.append({done, total});
                return true;
            });
        QCOMPARE(seen, rows);
        QVERIFY(!heard.isEmpty());
        for (qsizetype i = 0; i < heard.size(); ++i) {
            QVERIFY(heard[i].second > 0);
            QVERIFY(heard[i].first <= heard[i].second);
            QVERIFY(i == 0 || heard[i].first >= heard[i - 1].first);
        }
        QCOMPARE(heard.last().first, heard.last().second);

        seen = 0;
        int asked = 0;
        QVERIFY_THROWS_EXCEPTION(ReadCancelled, forEachSheetRow(
                                                    path(file), [&](int, const QList<SheetCell>&) { ++seen; },
                                                    [&](qint64, qint64) { return ++asked < 1; }));
        QCOMPARE(asked, 1);
        QVERIFY(seen <= 1);
    }

    // The bound an import keeps to: past it, a French refusal.
    void cellBudget()
    {
        CellBudget budget(u"gros.xlsx"_s, 10);
        budget.take(6);
        budget.take(4);
        QCOMPARE(budget.taken(), 10);
        QCOMPARE(errorOf([&] { budget.take(1); }),
                 u"Le fichier « gros.xlsx » contient trop de données pour être lu en une fois (plus de 10 cellules) : "
                 "partagez-le en plusieurs fichiers."_s);
    }

    void xlsReadsTheFirstSheet()
    {
        const Rows rows = rowsOf(path(u"classeur.xls"_s));
        const Rows expected{
            {0, {u"Nom"_s, u"Téléphone"_s, u"Montant"_s, u"Date"_s, u"Entier"_s}},
            {1, {u"Société Générale à Béjaïa"_s, u"0551234567"_s, 1234.5, QDate(2024, 2, 29), 42.0}},
            {3, {QVariant(), u"Oran"_s}},
        };
        QCOMPARE(rows, expected);
    }

    // Windows-1252 with CRLF, a blank line and a line of empty fields: the
    // row numbers stay the file's line numbers.
    void csvAsFrenchProgramsSaveIt()
    {
        const QString file = path(u"export.csv"_s);
        writeFile(file, "Nom;Montant\r\n\r\nB\xe9ja\xef" "a;\"12,5\"\r\n;\r\nOran;7\r\n");
        const Rows expected{
            {0, {u"Nom"_s, u"Montant"_s}},
            {2, {u"Béjaïa"_s, u"12,5"_s}},
            {4, {u"Oran"_s, u"7"_s}},
        };
        QCOMPARE(rowsOf(file), expected);
        // Without the option blank lines are dropped, as before.
        QCOMPARE(readCsv(file).rows.size(), 4);
        CsvOptions keep;
        keep.keepBlankLines = true;
        const CsvTable kept = readCsv(file, {}, keep);
        QCOMPARE(kept.rows.size(), 5);
        QVERIFY(kept.rows[1].isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes"); // empty: the sample as written
        QTest::addColumn<QString>("message");
        QTest::newRow("xls protégé") << u"protege.xls"_s << QByteArray()
                                     << u"Le classeur « %1 » est protégé par un mot de passe : enregistrez-le sans mot "
                                        "de passe puis recommencez."_s;
        QTest::newRow("xls tronqué") << u"tronque.xls"_s << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 et rien", 17)
                                     << u"Le fichier « %1 » n'est pas un classeur Excel (.xls) lisible ou il est "
                                        "endommagé."_s;
        QTest::newRow("zip qui n'est pas un classeur") << u"archive.xlsx"_s << QByteArray("PK\x03\x04 rien", 9)
                                                       << u"Le fichier « %1 » n'est pas un classeur Excel (.xlsx) "
                                                          "lisible ou il est endommagé."_s;
        QTest::newRow("fichier absent") << u"absent.xlsx"_s << QByteArray("-") << u"Impossible de lire le fichier « %1 »."_s;
    }
    void refusals()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        if (bytes != "-" && !QFile::exists(path(file)))
            writeFile(path(file), bytes);
        QCOMPARE(errorOf([&] { rowsOf(path(file)); }), message.arg(path(file)));
    }
};

QTEST_GUILESS_MAIN(TestSheetRows)
#include "tst_sheet_rows.moc"
