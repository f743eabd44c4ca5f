// The CSV reader: separator and encoding detection, quoted fields, refusals.
#include "sheet/CsvReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::sheet::CsvEncoding;
using tulm::sheet::CsvLimits;
using tulm::sheet::CsvTable;

using Rows = QList<QStringList>;
// Data columns hold their values through QMetaType, so the type is declared to it; the macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(CsvLimits)

namespace {

// The message of the error an action raises; empty when it raises none.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestCsv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void separators_data();
    void separators();
    void quotedFields_data();
    void quotedFields();
    void encodings_data();
    void encodings();
    void unterminatedQuote();
    void limits_data();
    void limits();
    void separatorsByTheMegabyte();
    void files();
};

void TestCsv::separators_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("point-virgule et virgules décimales")
        << QByteArray("Nom;Montant\nAli;1,5\nSara;2,5\n") << QChar(u';')
        << Rows{{u"Nom"_s, u"Montant"_s}, {u"Ali"_s, u"1,5"_s}, {u"Sara"_s, u"2,5"_s}};
    QTest::newRow("virgule") << QByteArray("Nom,Ville\r\nAli,Alger\r\n") << QChar(u',')
                             << Rows{{u"Nom"_s, u"Ville"_s}, {u"Ali"_s, u"Alger"_s}};
    QTest::newRow("tabulation") << QByteArray("a\tb\tc\n1\t2\t3\n") << QChar(u'\t')
                                << Rows{{u"a"_s, u"b"_s, u"c"_s}, {u"1"_s, u"2"_s, u"3"_s}};
    // Semicolons and commas occur three times each, so counting them over the whole text cannot
    // decide. The semicolon occurs once on each line; the commas number 0, 1 and 2.
    QTest::newRow("point-virgule, virgules dans les adresses")
        << QByteArray("Nom;Adresse\nAli;12, rue Didouche\nSara;3, bd Zighout, Alger\n") << QChar(u';')
        << Rows{{u"Nom"_s, u"Adresse"_s}, {u"Ali"_s, u"12, rue Didouche"_s}, {u"Sara"_s, u"3, bd Zighout, Alger"_s}};
    // Four semicolons against three commas, but the semicolons are all inside quotes and must not
    // count as candidates.
    QTest::newRow("virgule, points-virgules entre guillemets")
        << QByteArray("Nom,Note\n\"A;B;C\",x\n\"D;E;F\",y\n") << QChar(u',')
        << Rows{{u"Nom"_s, u"Note"_s}, {u"A;B;C"_s, u"x"_s}, {u"D;E;F"_s, u"y"_s}};
    // With no separator to find, the semicolon is reported and each line stays one field.
    QTest::newRow("une seule colonne") << QByteArray("Nom\nAli\n") << QChar(u';')
                                       << Rows{{u"Nom"_s}, {u"Ali"_s}};
}

void TestCsv::separators()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QChar, separator);
    QFETCH(Rows, rows);
    const CsvTable table = tulm::sheet::parseCsv(bytes);
    QCOMPARE(table.separator, separator);
    QCOMPARE(table.rows, rows);
}

void TestCsv::quotedFields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("rows");

    // Inside a quoted field two quotes stand for one. After oui three follow each other: the first
    // two give a quote, the third closes the field.
    QTest::newRow("guillemets doublés") << QByteArray("\"il a dit \"\"oui\"\"\";2\nx;y\n")
                                        << Rows{{u"il a dit \"oui\""_s, u"2"_s}, {u"x"_s, u"y"_s}};
    QTest::newRow("séparateur entre guillemets") << QByteArray("\"a;b\";c\nd;e\n")
                                                 << Rows{{u"a;b"_s, u"c"_s}, {u"d"_s, u"e"_s}};
    // A line break in quotes is data and is kept as it was, CRLF included; it does not start a new
    // row.
    QTest::newRow("retours à la ligne entre guillemets")
        << QByteArray("\"ligne 1\nligne 2\";x\n\"a\r\nb\";y\n")
        << Rows{{u"ligne 1\nligne 2"_s, u"x"_s}, {u"a\r\nb"_s, u"y"_s}};
    // A line of bare separators is a row of empty fields and is kept, unlike a line with nothing
    // on it. A trailing separator opens one more empty field.
    QTest::newRow("champs vides") << QByteArray("a;;c\n;;\n\"\";b;\n")
                                  << Rows{{u"a"_s, u""_s, u"c"_s}, {u""_s, u""_s, u""_s}, {u""_s, u"b"_s, u""_s}};
    QTest::newRow("lignes vides ignorées, pas de fin de ligne finale")
        << QByteArray("a;b\n\n\r\nc;d") << Rows{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}};
    QTest::newRow("fins de ligne CR") << QByteArray("a;b\rc;d\r") << Rows{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}};
    // A quote opens a quoted field only at its start. Here it comes after the 5 and is an ordinary
    // character; otherwise the separators and lines after it would be swallowed.
    QTest::newRow("guillemet au milieu d'un champ") << QByteArray("5\" pouces;x\ny;z\n")
                                                    << Rows{{u"5\" pouces"_s, u"x"_s}, {u"y"_s, u"z"_s}};
}

void TestCsv::quotedFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, rows);
    QCOMPARE(tulm::sheet::parseCsv(bytes).rows, rows);
}

void TestCsv::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<CsvEncoding>("encoding");
    QTest::addColumn<QStringList>("firstRow");

    // The three BOM bytes must not end up in the first field, where they would make a column name
    // differ invisibly from Nom.
    QTest::newRow("UTF-8 avec BOM") << QByteArray("\xEF\xBB\xBFNom;Soci\xC3\xA9t\xC3\xA9\n") << CsvEncoding::Utf8
                                    << QStringList{u"Nom"_s, u"Société"_s};
    QTest::newRow("UTF-8 sans BOM") << u"Béjaïa;شركة الجزائر\n"_s.toUtf8() << CsvEncoding::Utf8
                                    << QStringList{u"Béjaïa"_s, u"شركة الجزائر"_s};
    // E9 followed by a t is not valid UTF-8, which rules that encoding out. The bytes 80, 93, 94
    // and 9C tell Windows-1252 from ISO 8859-1, where they are control characters.
    QTest::newRow("Windows-1252") << QByteArray("Soci\xE9t\xE9;\x80 100;\x9C" "uvre;\x93ok\x94\n")
                                  << CsvEncoding::Windows1252
                                  << QStringList{u"Société"_s, u"€ 100"_s, u"œuvre"_s, u"“ok”"_s};
    QTest::newRow("ASCII") << QByteArray("Nom;Ville\n") << CsvEncoding::Utf8 << QStringList{u"Nom"_s, u"Ville"_s};
}

void TestCsv::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(CsvEncoding, encoding);
    QFETCH(QStringList, firstRow);
    const CsvTable table = tulm::sheet::parseCsv(bytes);
    QCOMPARE(table.encoding, encoding);
    QCOMPARE(table.rows.value(0), firstRow);
}

void TestCsv::unterminatedQuote()
{
    QCOMPARE(errorOf([] { tulm::sheet::parseCsv("a;b\nc;\"d\ne;f\n"); }),
             u"Fichier CSV invalide : le guillemet ouvert à la ligne 2 n'est jamais fermé."_s);
}

void TestCsv::limits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<CsvLimits>("limits");
    QTest::addColumn<QString>("error"); // empty: read whole

    // Changes one limit and leaves the others at their defaults, so a row tests that limit alone.
    // The pointer to member lets it serve fields of different integer types.
    const auto with = [](auto CsvLimits::*member, auto value) {
        CsvLimits l;
        l.*member = value;
        return l;
    };
    // Three records and six fields. The blank line counts as neither, or the rows that set a limit
    // to exactly 3 or 6 would be refused.
    const QByteArray sixCells("a;b\nc;d\n\ne;f\n");
    QTest::newRow("champ à la limite") << QByteArray("abcde;x\n") << with(&CsvLimits::maxFieldChars, 5) << QString();
    QTest::newRow("champ trop long") << QByteArray("a;b\nabcdef;x\n") << with(&CsvLimits::maxFieldChars, 5)
                                     << u"Fichier CSV invalide : un champ de la ligne 2 dépasse 5 caractères."_s;
    QTest::newRow("champ entre guillemets trop long")
        << QByteArray("a;\"b\n\"\"cdef\"\n") << with(&CsvLimits::maxFieldChars, 5)
        << u"Fichier CSV invalide : un champ de la ligne 2 dépasse 5 caractères."_s;
    QTest::newRow("lignes à la limite") << sixCells << with(&CsvLimits::maxRecords, 3) << QString();
    QTest::newRow("trop de lignes") << sixCells << with(&CsvLimits::maxRecords, 2)
                                    << u"Le fichier CSV compte plus de 2 lignes : il est trop grand pour être lu."_s;
    QTest::newRow("champs à la limite, ligne vide non comptée") << sixCells << with(&CsvLimits::maxCells, qint64(6))
                                                                << QString();
    QTest::newRow("trop de champs") << sixCells << with(&CsvLimits::maxCells, qint64(5))
                                    << u"Le fichier CSV compte plus de 5 champs : il est trop grand pour être lu."_s;
    QTest::newRow("trop de champs sur une ligne")
        << QByteArray("a;b;c\nd;e;f;g\n") << with(&CsvLimits::maxFieldsPerRecord, qsizetype(3))
        << u"Fichier CSV invalide : la ligne 2 compte plus de 3 champs."_s;
}

void TestCsv::limits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(CsvLimits, limits);
    QFETCH(QString, error);
    QCOMPARE(errorOf([&] { tulm::sheet::parseCsv(bytes, limits); }), error);
}

void TestCsv::separatorsByTheMegabyte()
{
    // Sixteen megabytes of separators, a thousand fields a line: sixteen
    // million empty fields, refused at the default limit before they fill
    // the memory.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"points-virgules.csv"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 999 semicolons make 1000 fields in 1000 bytes. 4000 such lines hold exactly the 4000000
    // fields allowed, so the limit is passed in the next one, well before the 16777 lines written
    // here are used up.
    const QByteArray line = QByteArray(999, ';') + '\n';
    for (int i = 0; i < (16 << 20) / line.size(); ++i)
        f.write(line);
    // Closing flushes the buffer; readCsv() opens the file on its own and could otherwise miss the
    // end.
    f.close();
    QCOMPARE(errorOf([&] { tulm::sheet::readCsv(path); }),
             u"Le fichier CSV « %1 » compte plus de 4000000 champs : il est trop grand pour être lu."_s.arg(path));
}

void TestCsv::files()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"debiteurs.csv"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Nom;Montant\nAli;1,5\n");
    f.close();
    QCOMPARE(tulm::sheet::readCsv(path).rows, (Rows{{u"Nom"_s, u"Montant"_s}, {u"Ali"_s, u"1,5"_s}}));
    // The file is 20 bytes long, twice the limit set here; the other limits keep their defaults.
    // readCsv() puts the path in its message, which parseCsv(), given bytes alone, cannot do.
    QCOMPARE(errorOf([&] { tulm::sheet::readCsv(path, CsvLimits{.maxBytes = 10}); }),
             u"Le fichier « %1 » est trop volumineux pour être lu."_s.arg(path));
    const QString absent = dir.filePath(u"absent.csv"_s);
    QCOMPARE(errorOf([&] { tulm::sheet::readCsv(absent); }), u"Impossible de lire le fichier « %1 »."_s.arg(absent));
}

QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
