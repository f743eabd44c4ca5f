// The grid export to .xlsx: what is written, under which name, and the
// question that follows.
#include "core/U_T_EXEL.h"
#include "db/Dataset.h"
#include "db/Money.h"
#include "sheet/XlsxReader.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ServiceSlot.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Money;

namespace {

// Records what the export says and asks, and answers from a script.
class RecordingMessages final : public widgets::Messages {
public:
    // Keeps the order of the calls, so a test can compare the whole conversation and notice a
    // question too many.
    QStringList said;            // "kind: text"
    QString suggestedPath;       // what the save dialog proposed
    QString fileAnswer;          // "" cancels the save dialog
    // Answers both kinds of confirmation; the prefix put in said tells which one was used.
    bool confirmAnswer = false;

    void inform(const QString& text) override { said << u"inform: "_s + text; }
    void warn(const QString& text) override { said << u"warn: "_s + text; }
    void error(const QString& text) override { said << u"error: "_s + text; }
    bool confirm(const QString& text) override
    {
        said << u"confirm: "_s + text;
        return confirmAnswer;
    }
    bool confirmInformation(const QString& title, const QString& text) override
    {
        said << u"information question "_s + title + u": "_s + text;
        return confirmAnswer;
    }
    QString chooseOpenFile(const QString& caption, const QString&, const QString&) override
    {
        said << u"open: "_s + caption;
        // An empty path stands for a cancelled choice, here and in chooseFolder.
        return {};
    }
    QString chooseSaveFile(const QString& caption, const QString& suggested, const QString&) override
    {
        said << u"save: "_s + caption;
        // Recorded apart from said, so the proposed path can be checked whatever answer the script
        // gives.
        suggestedPath = suggested;
        return fileAnswer;
    }
    QString chooseFolder(const QString& caption, const QString&) override
    {
        said << u"folder: "_s + caption;
        return {};
    }
};

// The test clients in a grid of six columns, with a fourth client whose
// name is in Arabic.
struct Fixture {
    // The order of the members matters: clients uses the connection of db, scoped refers to
    // messages, and grid points to clients. Destruction runs the other way, so each user goes
    // before what it uses.
    test::TestDatabase db;
    db::Dataset clients{db.connection(), u"Client"_s};
    RecordingMessages messages;
    widgets::ScopedInstall<widgets::Messages> scoped{messages};
    std::unique_ptr<widgets::DataGrid> grid;
    QTemporaryDir dir;
    TF_T_EXEL exel;
    QList<QUrl> opened;

    Fixture()
    {
        test::createTestData(db.connection());
        test::insertRow(db.connection(), "Client",
                        {{u"Num_Client"_s, 4},
                         {u"Nom"_s, u"شركة الجزائر"_s},
                         {u"Ville"_s, u"Béjaïa"_s},
                         {u"Solde"_s, QVariant::fromValue(*Money::parse(u"1234567.89"))},
                         {u"Actif"_s, true}});
        clients.setTable(&test::testTable("Client"));
        clients.setSql(u"select * from Client order by Num_Client"_s);
        clients.open();
        grid = std::make_unique<widgets::DataGrid>(&clients);
        grid->setColumns({{u"Num_Client"_s, u"N° Client"_s},
                          {u"Nom"_s, u"Nom"_s},
                          {u"Ville"_s, u"Ville"_s},
                          {u"Solde"_s, u"Solde"_s},
                          {u"Actif"_s, u"Actif"_s},
                          {u"Date_Contrat"_s, u"Date de Contrat"_s}});
        // Replaces the launch of a desktop program: the address is recorded and true reports
        // success. The function captures this, so the fixture must stay where it was built.
        exel.setOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }

    // Hidden files are listed too, so a temporary file left by an export would show. An empty
    // folder gives an empty string, a single file just its name.
    QString files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u','); }
};

// The header row expected in the workbook, in the same order as the columns set on the grid.
const QVariantList Captions{u"N° Client"_s, u"Nom"_s, u"Ville"_s, u"Solde"_s, u"Actif"_s, u"Date de Contrat"_s};

} // namespace

// Each test builds a new Fixture, sets the answer of the save dialog, exports, then reads the
// workbook back with XlsxReader. The checks cover three traces of an export: the messages in
// order, the files in the folder and the addresses passed to the opener.
class TestTExel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void writesTheFilteredRows();
    void extensionIsForced_data();
    void extensionIsForced();
    void replacesAnExistingFile();
    void cancelWritesNothing();
    void openQuestion_data();
    void openQuestion();
    void unwritableFolder();
};

void TestTExel::initTestCase()
{
    // Makes QStandardPaths answer with test locations for settings, data and cache instead of the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestTExel::writesTheFilteredRows()
{
    Fixture f;
    // The filter ignores case: ALGER keeps the two clients of Alger, numbers 1 and 3.
    f.grid->setFindText(u"ALGER"_s);
    f.clients.first();
    const QString path = f.dir.filePath(u"clients.xlsx"_s);
    f.messages.fileAnswer = path;

    f.exel.ExportGridToXLSX(u"CLIENTS"_s, f.grid.get());

    QCOMPARE(f.messages.suggestedPath,
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/CLIENTS.xlsx"_s);
    sheet::XlsxReader reader(path);
    // The sheet takes its name from the chosen file, clients.xlsx, and not from the title CLIENTS,
    // which only served for the proposed name.
    QCOMPARE(reader.sheetNames(), QStringList{u"clients"_s});
    const QList<QVariantList> rows = reader.readActiveSheet();
    const QList<QVariantList> expected{
        Captions,
        {1.0, u"Alpha"_s, u"Alger"_s, 100.5, true, QDate(2024, 1, 1)},
        {3.0, u"Gamma"_s, u"Alger"_s, 301.5, true, QDate(2024, 1, 3)},
    };
    QCOMPARE(rows, expected);
    QCOMPARE(f.messages.said, (QStringList{u"save: Enregistrer sous"_s, u"information question Confirm: Open file "_s + path + u"?"_s}));
    // confirmAnswer is false by default, so the question was asked and answered no.
    QVERIFY(f.opened.isEmpty());

    // Every row that passes the filter, not only the current one: the
    // Arabic name and the exact amount included.
    f.grid->setFindText(u"Béjaïa"_s);
    f.exel.ExportGridToXLSX(u"CLIENTS"_s, f.grid.get());
    QCOMPARE(sheet::XlsxReader(path).readActiveSheet(),
             (QList<QVariantList>{Captions, {4.0, u"شركة الجزائر"_s, u"Béjaïa"_s, 1234567.89, true}}));
    f.grid->setFindText(QString());
    f.exel.ExportGridToXLSX(u"CLIENTS"_s, f.grid.get());
    // With the filter removed, the header and the four clients make 5 rows. The same path is
    // written a third time, so earlier content must not remain.
    QCOMPARE(sheet::XlsxReader(path).readActiveSheet().size(), 5);
}

void TestTExel::extensionIsForced_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("texte") << u"liste.txt"_s << u"liste.xlsx"_s;
    // Only the part after the last dot is replaced: x.y.csv keeps x.y.
    QTest::newRow("deux points") << u"x.y.csv"_s << u"x.y.xlsx"_s;
    QTest::newRow("sans extension") << u"liste"_s << u"liste.xlsx"_s;
    QTest::newRow("déjà .xlsx") << u"Caisse juin.xlsx"_s << u"Caisse juin.xlsx"_s;
    QTest::newRow("ancien format") << u"CAISSE.xls"_s << u"CAISSE.xlsx"_s;
}

void TestTExel::extensionIsForced()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    Fixture f;
    f.messages.fileAnswer = f.dir.filePath(typed);
    f.exel.ExportGridToXLSX(u"CAISSE"_s, f.grid.get());
    // One file only: nothing was created under the typed name when it differs from the written
    // one.
    QCOMPARE(f.files(), written);
    QCOMPARE(sheet::XlsxReader(f.dir.filePath(written)).readActiveSheet().size(), 5);
    // The question names the file really written, so liste.txt is announced as liste.xlsx.
    QCOMPARE(f.messages.said.last(), u"information question Confirm: Open file "_s + f.dir.filePath(written) + u"?"_s);
}

void TestTExel::replacesAnExistingFile()
{
    Fixture f;
    const QString path = f.dir.filePath(u"CAISSE.xlsx"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older export");
    // Closed before the export, so the old content is on disk and no handle is left on the file to
    // be replaced.
    old.close();
    f.messages.fileAnswer = path;
    f.exel.ExportGridToXLSX(u"CAISSE"_s, f.grid.get());
    // value(0) gives an empty row if nothing could be read, so the comparison fails instead of
    // reading out of range.
    QCOMPARE(sheet::XlsxReader(path).readActiveSheet().value(0), Captions);
    // The export asks nothing of its own about overwriting: only the save dialog and the question
    // about opening appear.
    QCOMPARE(f.messages.said, (QStringList{u"save: Enregistrer sous"_s, u"information question Confirm: Open file "_s + path + u"?"_s}));
    QCOMPARE(f.files(), u"CAISSE.xlsx"_s);
}

void TestTExel::cancelWritesNothing()
{
    Fixture f;
    f.messages.fileAnswer.clear();
    f.exel.ExportGridToXLSX(u"CAISSE"_s, f.grid.get());
    // The export stops at the empty path, before writing and before the question about opening.
    QCOMPARE(f.messages.said, QStringList{u"save: Enregistrer sous"_s});
    QCOMPARE(f.files(), QString());
    QVERIFY(f.opened.isEmpty());
}

void TestTExel::openQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Oui") << true;
    QTest::newRow("Non") << false;
}

void TestTExel::openQuestion()
{
    QFETCH(bool, yes);
    Fixture f;
    const QString path = f.dir.filePath(u"REMISE_DE_CHEQUE.xlsx"_s);
    f.messages.fileAnswer = path;
    f.messages.confirmAnswer = yes;
    f.exel.ExportGridToXLSX(u"REMISE_DE_CHEQUE"_s, f.grid.get());
    QCOMPARE(f.opened, yes ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{});
    // The save dialog and the question, whatever the answer: a successful opening adds no message.
    QCOMPARE(f.messages.said.size(), 2);

    // A desktop without a program for workbooks: the user is told.
    if (yes) {
        // Returning false plays the desktop that cannot open the file. confirmAnswer is still yes,
        // so the second export reaches the opener again.
        f.exel.setOpener([](const QUrl&) { return false; });
        f.exel.ExportGridToXLSX(u"REMISE_DE_CHEQUE"_s, f.grid.get());
        QCOMPARE(f.messages.said.last(),
                 u"warn: Impossible d'ouvrir le fichier « %1 » : aucun programme n'est associé aux classeurs Excel."_s
                     .arg(path));
    }
}

void TestTExel::unwritableFolder()
{
    Fixture f;
    // The folder absent is never created, so the file cannot be written there.
    const QString path = f.dir.filePath(u"absent/CAISSE.xlsx"_s);
    f.messages.fileAnswer = path;
    // As a button's handler runs: the error reaches the default error box.
    QVERIFY(!widgets::runGuarded([&] { f.exel.ExportGridToXLSX(u"CAISSE"_s, f.grid.get()); }));
    // The error takes the place of the question: after a failed write, opening is not offered.
    QCOMPARE(f.messages.said,
             (QStringList{u"save: Enregistrer sous"_s,
                          u"error: Impossible d'écrire le fichier « %1 ». Vérifiez que le dossier existe et que vous avez le droit d'y écrire."_s
                              .arg(path)}));
    QVERIFY(f.opened.isEmpty());
    // Nothing was left in the parent folder either, not even a hidden temporary file.
    QCOMPARE(f.files(), QString());
}

QTEST_MAIN(TestTExel)
#include "tst_t_exel.moc"
