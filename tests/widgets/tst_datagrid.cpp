// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The data grid: find panel, footer, editing in place, cursor, export.
#include "db/Dataset.h"
#include "db/Money.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/ScriptedMessages.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QSqlQuery>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <thread>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Dataset;
using db::Money;
using widgets::DataGrid;
using widgets::DateEdit;
using widgets::ScriptedMessages;
using widgets::Summary;

namespace {

// The test clients and a fourth with accents, in a grid of six columns.
struct Fixture {
    test::TestDatabase db;
    Dataset clients{db.connection(), u"Client"_s};
    ScriptedMessages messages;
    widgets::ScopedMessages scoped{messages};
    std::unique_ptr<DataGrid> grid;

    Fixture()
    {
        test::createTestData(db.connection());
        test::insertRow(db.connection(), "Client",
                        {{u"Num_Client"_s, 4},
                         {u"Nom"_s, u"Société Générale"_s},
                         {u"Ville"_s, u"Béjaïa"_s},
                         {u"Date_Contrat"_s, QDate(2024, 3, 9)},
                         {u"Solde"_s, QVariant::fromValue(Money::fromRaw(1))},
                         {u"Actif"_s, true}});
        clients.setTable(&test::testTable("Client"));
        clients.setSql(u"select * from Client order by Num_Client"_s);
        clients.open();
        grid = std::make_unique<DataGrid>(&clients);
        grid->setObjectName(u"G_Client"_s);
        grid->setColumns({{u"Num_Client"_s, u"N° Client"_s},
                          {u"Nom"_s, u"Nom"_s},
                          {u"Ville"_s, {}},
                          {u"Solde"_s, u"Solde"_s},
                          {u"Actif"_s, u"Actif"_s},
                          {u"Date_Contrat"_s, u"Date de Contrat"_s}});
        grid->resize(720, 260);
    }

    QTableView* view() const { return grid->view(); }
    QModelIndex cell(int row, const char* field) const
    {
        const auto* model = grid->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->fieldName(c) == QLatin1String(field))
                return model->index(row, c);
        return {};
    }
    QStringList shownNames() const
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << cell(r, "Nom").data().toString();
        return out;
    }
    void show()
    {
        grid->show();
        QVERIFY(QTest::qWaitForWindowActive(grid.get()));
    }
    void click(int row, const char* field)
    {
        const QRect r = view()->visualRect(cell(row, field));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Opens the cell's editor and returns it.
    template <typename Editor>
    Editor* openEditor(int row, const char* field)
    {
        view()->setCurrentIndex(cell(row, field));
        view()->edit(cell(row, field));
        return view()->viewport()->findChild<Editor*>();
    }
    // A click in the check box of a cell.
    void clickCheckBox(const QModelIndex& index)
    {
        QStyleOptionViewItem option;
        option.initFrom(view());
        option.rect = view()->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view());
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, box.center());
    }
    QVariant stored(const QString& sql) { return db.connection().scalar(sql); }
    // The cell editor open now (a closed one is hidden until it goes).
    template <typename Editor>
    Editor* openedEditor() const
    {
        for (Editor* e : view()->viewport()->findChildren<Editor*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    // Enter in an editor: the view commits and closes it once the key is handled.
    static void commit(QWidget* editor)
    {
        QPointer<QWidget> open(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!open);
    }
};

} // namespace

class TestDataGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findFoldsCaseAndAccents_data();
    void findFoldsCaseAndAccents();
    void typingInTheFindPanel();
    void findStaysFastOnLargeLists();
    void footerSummariesFollowFilterAndEdits();
    void checkBoxToggleEditsTheRow();
    void editorsSuitTheColumns_data();
    void editorsSuitTheColumns();
    void pickListSetsTheValue();
    void amountEditor_data();
    void amountEditor();
    void failedPostIsShownAndKeptInEdit();
    void cursorFollowsBothWays();
    void editability();
    void exportHonoursTheFind();
    void rowFilterWithAVisibleClear();
    void tickColumnKeptAcrossRereads();
    void enterMovesToTheNextCell();
    void enterStoresTheProposedDate();
    void totalsAreNeverCut();
    void columnsSizedToTheRowsOnScreen();
    void cellsDrawnAsTheStyleDrawsThem();
    void screenshot();
};

void TestDataGrid::findFoldsCaseAndAccents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    const QStringList all{u"Alpha"_s, u"beta"_s, u"Gamma"_s, u"Société Générale"_s};
    QTest::newRow("empty") << QString() << all;
    QTest::newRow("part of a city") << u"alg"_s << QStringList{u"Alpha"_s, u"Gamma"_s};
    QTest::newRow("upper case") << u"ALGER"_s << QStringList{u"Alpha"_s, u"Gamma"_s};
    QTest::newRow("no accent typed") << u"societe gen"_s << QStringList{u"Société Générale"_s};
    QTest::newRow("accents typed") << u"SOCIÉTÉ"_s << QStringList{u"Société Générale"_s};
    QTest::newRow("diaeresis") << u"bejaia"_s << QStringList{u"Société Générale"_s};
    QTest::newRow("amount as shown") << u"201.00"_s << QStringList{u"beta"_s};
    QTest::newRow("date as shown") << u"03/01/2024"_s << QStringList{u"Gamma"_s};
    QTest::newRow("across columns") << u"alpha alger"_s << QStringList{};
    QTest::newRow("nothing") << u"zzz"_s << QStringList{};
}

void TestDataGrid::findFoldsCaseAndAccents()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    Fixture f;
    f.grid->setFindText(text);
    QCOMPARE(f.shownNames(), names);
    QCOMPARE(f.clients.recordCount(), 4); // the dataset itself is not filtered
}

void TestDataGrid::typingInTheFindPanel()
{
    Fixture f;
    f.show();
    QHeaderView* header = f.view()->horizontalHeader();
    header->resizeSection(1, 173);
    QTest::keyClicks(f.grid->findPanel(), u"oran"_s);
    QTRY_COMPARE(f.shownNames(), QStringList{u"beta"_s});
    QCOMPARE(f.grid->findText(), u"oran"_s);
    QCOMPARE(header->sectionSize(1), 173); // the user's widths survive a search
    QCOMPARE(f.view()->objectName(), u"G_ClientView"_s);

    f.grid->findPanel()->clear();
    QTRY_COMPARE(f.grid->rowCount(), 4);
}

void TestDataGrid::findStaysFastOnLargeLists()
{
    // 100 000 clients in a SQLite file, filled in one transaction.
    QTemporaryDir dir;
    db::ConnectionParams params;
    params.engine = db::Engine::Sqlite;
    params.database = u"perf"_s;
    params.dataFolder = dir.path();
    db::Connection::createDatabase(params);
    db::Connection c(u"perf"_s);
    c.open(params);
    test::testSchema().create(c);
    const QStringList names{u"Hélène"_s, u"Zoé"_s, u"Rachid"_s, u"Amine"_s, u"Noël"_s, u"Chloé"_s, u"Yasmine"_s};
    const QStringList cities{u"Alger"_s, u"Oran"_s, u"Béjaïa"_s, u"Sétif"_s, u"Tlemcen"_s, u"Médéa"_s};
    constexpr int Rows = 100000;
    c.begin();
    {
        QSqlQuery q(c.database());
        QVERIFY(q.prepare(u"insert into Client (Num_Client, Nom, Ville, Solde, Date_Contrat, Actif) "
                          "values (?, ?, ?, ?, ?, ?)"_s));
        const db::Dialect& d = c.dialect();
        for (int i = 0; i < Rows; ++i) {
            q.addBindValue(i);
            q.addBindValue(QString(names[i % names.size()] + u' ' + QString::number(i)));
            q.addBindValue(cities[i % cities.size()]);
            q.addBindValue(d.toDb(QVariant::fromValue(Money::fromCents(i * 7)), db::Type::Money));
            q.addBindValue(d.toDb(QDate(2020, 1, 1).addDays(i % 1500), db::Type::Date));
            q.addBindValue(d.toDb(i % 2 == 0, db::Type::Bool));
            QVERIFY(q.exec());
        }
    }
    c.commit();
    Dataset clients(c, u"Client"_s);
    clients.setTable(&test::testTable("Client"));
    clients.setSql(u"select * from Client order by Num_Client"_s);
    clients.open();

    // Typing "helene 1" then taking back two characters, one keystroke at a
    // time, the grid redrawn after each. The first keystroke folds the texts
    // of every row, spread over the cores (up to eight); every later one only
    // searches those texts. Each keystroke is timed in processor time of the
    // whole process (every thread), which other work on a busy machine does
    // not inflate the way it does wall time: the first may take 50 ms per
    // core it uses (an idle machine's 50 ms), each later one 50 ms, and no
    // more than a third of the first, since a find that reads or folds every
    // row again costs as much as the first keystroke. Best of three fresh
    // grids.
    QStringList steps;
    const QString typed = u"helene 1"_s;
    for (int i = 1; i <= typed.size(); ++i)
        steps << typed.left(i);
    steps << u"helene "_s << u"helene"_s;
    const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const auto processorMs = [] { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; };
    QString slow;
    for (int attempt = 0; attempt < 3 && (attempt == 0 || !slow.isEmpty()); ++attempt) {
        DataGrid grid(&clients);
        grid.setFooter(u"Solde"_s, Summary::Sum);
        grid.resize(800, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QList<double> times;
        for (const QString& step : steps) {
            const double start = processorMs();
            grid.setFindText(step);
            QCoreApplication::processEvents();
            times << processorMs() - start;
        }
        const double first = times.takeFirst();
        const double later = *std::max_element(times.cbegin(), times.cend());
        qInfo("keystrokes over %d rows, processor time: first %.1f ms (%d cores), slowest later %.1f ms", Rows, first,
              cores, later);
        slow.clear();
        if (first / cores > 50)
            slow = u"the first keystroke took %1 ms of processor time on %2 cores"_s.arg(first).arg(cores);
        else if (later > 50 || later * 3 > first)
            slow = u"a keystroke after the first took %1 ms of processor time (the first %2 ms)"_s.arg(later).arg(first);
        int expected = 0;
        for (int i = 0; i < Rows; i += 7)
            ++expected;
        QCOMPARE(grid.rowCount(), expected);
        grid.setFindText(u"helene 1"_s);
        expected = 0;
        for (int i = 0; i < Rows; i += 7)
            expected += QString::number(i).startsWith(u'1');
        QCOMPARE(grid.rowCount(), expected);
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks multiply the time: the speed is the
    // optimised build's to keep; here only the rows found are checked.
    return;
#endif
    QVERIFY2(slow.isEmpty(), qPrintable(slow));
}

void TestDataGrid::footerSummariesFollowFilterAndEdits()
{
    Fixture f;
    f.grid->setFooter(u"Num_Client"_s, Summary::Count);
    f.grid->setFooter(u"Solde"_s, Summary::Sum);
    QCOMPARE(f.grid->footerText(u"Num_Client"_s), u"4"_s);
    // 100.50 + 201.00 + 301.50 + 0.0001, to the last decimal.
    QCOMPARE(f.grid->footerValue(u"Solde"_s).value<Money>(), Money::fromRaw(6030001));
    QCOMPARE(f.grid->footerText(u"Solde"_s), u"603.00"_s);
    QCOMPARE(f.grid->footerText(u"Ville"_s), QString());

    f.grid->setFindText(u"alger"_s);
    QCOMPARE(f.grid->footerText(u"Num_Client"_s), u"2"_s);
    QCOMPARE(f.grid->footerText(u"Solde"_s), u"402.00"_s);

    // An edit shows at once; three tenths make exactly 0.30 more.
    f.clients.locate(u"Num_Client"_s, 3);
    f.clients.edit();
    f.clients.setValue(u"Solde"_s, QVariant::fromValue(*Money::parse(u"301.8"_s)));
    QCOMPARE(f.grid->footerValue(u"Solde"_s).value<Money>(), *Money::parse(u"402.30"_s));
    f.clients.post();
    f.clients.append();
    f.clients.setValue(u"Num_Client"_s, 5);
    f.clients.setValue(u"Nom"_s, u"Epsilon"_s);
    f.clients.setValue(u"Solde"_s, QVariant::fromValue(Money::fromCents(5)));
    QCOMPARE(f.grid->footerText(u"Num_Client"_s), u"3"_s); // a new row is shown whatever the find text
    QCOMPARE(f.grid->footerText(u"Solde"_s), u"402.35"_s);
    f.clients.cancel();
    QCOMPARE(f.grid->footerText(u"Num_Client"_s), u"2"_s);

    f.grid->setFindText({});
    f.clients.close();
    QCOMPARE(f.grid->footerText(u"Num_Client"_s), QString());
}

void TestDataGrid::checkBoxToggleEditsTheRow()
{
    Fixture f;
    f.show();
    const QModelIndex actif = f.cell(1, "Actif"); // beta, not active
    QCOMPARE(actif.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    f.clickCheckBox(actif);
    QCOMPARE(f.clients.recNo(), 1);
    QCOMPARE(f.clients.state(), Dataset::Edit);
    QCOMPARE(f.clients.value(u"Actif"_s), QVariant(true));
    QCOMPARE(actif.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    f.click(0, "Nom"); // leaving the row posts it
    QCOMPARE(f.clients.state(), Dataset::Browse);
    QCOMPARE(f.stored(u"select count(*) from Client where Num_Client = 2 and Actif = "_s
                      + (f.db.engine() == db::Engine::Postgres ? u"true"_s : u"1"_s))
                 .toInt(),
             1);
    QVERIFY(f.messages.said().isEmpty());
}

void TestDataGrid::editorsSuitTheColumns_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("editor");
    QTest::newRow("text") << u"Nom"_s << u"QLineEdit"_s;
    QTest::newRow("pick list") << u"Ville"_s << u"QComboBox"_s;
    QTest::newRow("amount") << u"Solde"_s << u"QLineEdit"_s;
    QTest::newRow("date") << u"Date_Contrat"_s << u"tulm::widgets::DateEdit"_s;
    QTest::newRow("read-only column") << u"Num_Client"_s << QString();
}

void TestDataGrid::editorsSuitTheColumns()
{
    QFETCH(QString, field);
    QFETCH(QString, editor);
    Fixture f;
    f.grid->setPickList(u"ville"_s, {u"Alger"_s, u"Oran"_s, u"Blida"_s});
    f.grid->setColumnReadOnly(u"Num_Client"_s);
    f.show();
    QWidget* w = f.openEditor<QWidget>(0, field.toLatin1().constData());
    if (editor.isEmpty()) {
        QVERIFY(!w);
        return;
    }
    QVERIFY(w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), editor);
    if (auto* date = qobject_cast<DateEdit*>(w)) {
        QCOMPARE(date->text(), u"01/01/2024"_s);
        QCOMPARE(date->date(), QDate(2024, 1, 1));
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        QCOMPARE(line->maxLength(), field == u"Nom"_s ? 20 : 32767);
        QCOMPARE(line->text(), field == u"Nom"_s ? u"Alpha"_s : u"100.50"_s);
    }
    // Closing an editor untouched edits nothing.
    f.commit(w);
    QCOMPARE(f.clients.state(), Dataset::Browse);
}

void TestDataGrid::pickListSetsTheValue()
{
    Fixture f;
    f.grid->setPickList(u"Ville"_s, {u"Alger"_s, u"Oran"_s, u"Blida"_s});
    f.show();
    auto* combo = f.openEditor<QComboBox>(1, "Ville");
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), u"Oran"_s);
    QVERIFY(!combo->isEditable()); // only listed values
    combo->setCurrentIndex(2);
    f.commit(combo);
    QCOMPARE(f.clients.state(), Dataset::Edit);
    QCOMPARE(f.clients.value(u"Ville"_s), QVariant(u"Blida"_s));
}

void TestDataGrid::amountEditor_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<Money>("value");
    QTest::newRow("refused") << u"12,5x"_s << u"La valeur « 12,5x » n'est pas valide pour le champ « Solde »."_s
                             << Money::fromCents(10050);
    QTest::newRow("comma and blanks") << u"1 234,5"_s << QString() << Money::fromCents(123450);
    QTest::newRow("four decimals") << u"0.1235"_s << QString() << Money::fromRaw(1235);
}

void TestDataGrid::amountEditor()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QFETCH(Money, value);
    Fixture f;
    f.show();
    auto* edit = f.openEditor<QLineEdit>(0, "Solde");
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    f.commit(edit);
    if (warning.isEmpty()) {
        QVERIFY(f.messages.said().isEmpty());
        QCOMPARE(f.clients.state(), Dataset::Edit);
    } else {
        QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{{ScriptedMessages::Warn, warning}}));
        QCOMPARE(f.clients.state(), Dataset::Browse);
    }
    QCOMPARE(f.clients.value(u"Solde"_s).value<Money>(), value);
}

void TestDataGrid::failedPostIsShownAndKeptInEdit()
{
    Fixture f;
    f.show();
    auto* edit = f.openEditor<QLineEdit>(0, "Nom");
    QVERIFY(edit);
    edit->clear();
    f.commit(edit);
    QVERIFY(f.clients.value(u"Nom"_s).isNull());

    f.click(2, "Nom");
    QCOMPARE(f.messages.said(),
             (QList<ScriptedMessages::Said>{{ScriptedMessages::Error, u"Le champ « Nom » est obligatoire."_s}}));
    QCOMPARE(f.clients.recNo(), 0);
    QCOMPARE(f.clients.state(), Dataset::Edit);
    QVERIFY(f.clients.value(u"Nom"_s).isNull());
    QTRY_COMPARE(f.view()->currentIndex().row(), 0);

    // Escape gives the row its values back.
    f.view()->setFocus();
    QTest::keyClick(f.view(), Qt::Key_Escape);
    QCOMPARE(f.clients.state(), Dataset::Browse);
    QCOMPARE(f.cell(0, "Nom").data().toString(), u"Alpha"_s);
    QCOMPARE(f.stored(u"select Nom from Client where Num_Client = 1"_s).toString(), u"Alpha"_s);
}

void TestDataGrid::cursorFollowsBothWays()
{
    Fixture f;
    f.show();
    QCOMPARE(f.view()->currentIndex().row(), 0);
    f.click(2, "Ville");
    QCOMPARE(f.clients.recNo(), 2);
    f.clients.moveTo(1);
    QCOMPARE(f.view()->currentIndex().row(), 1);
    QVERIFY(f.view()->selectionModel()->isRowSelected(1, {}));

    // The find text hides the current row: the dataset moves to the first
    // row shown.
    f.grid->setFindText(u"gamma"_s);
    QCOMPARE(f.clients.recNo(), 2);
    QCOMPARE(f.view()->currentIndex().row(), 0);
    QVERIFY(f.grid->hasCurrentRow());
    // A dataset row the find text hides leaves the grid without a current row.
    f.clients.moveTo(0);
    QVERIFY(!f.view()->currentIndex().isValid());
    QVERIFY(!f.grid->hasCurrentRow());
    f.grid->setFindText({});
    QCOMPARE(f.view()->currentIndex().row(), 0);

    // A new row is selected; cancelling it gives the grid back the row
    // the dataset returns to, and nothing is posted on the way.
    f.clients.moveTo(1);
    f.clients.append();
    f.clients.setValue(u"Num_Client"_s, 9);
    f.clients.setValue(u"Nom"_s, u"Zeta"_s);
    QCOMPARE(f.view()->currentIndex().row(), 4);
    f.clients.cancel();
    QCOMPARE(f.stored(u"select count(*) from Client"_s).toInt(), 4);
    QCOMPARE(f.clients.recNo(), 1);
    QCOMPARE(f.view()->currentIndex().row(), 1);

    // A re-read keeps the grid on the dataset's row.
    f.clients.moveTo(3);
    f.clients.refresh();
    QTRY_COMPARE(f.view()->currentIndex().row(), 3);
    f.clients.close();
    QVERIFY(!f.view()->currentIndex().isValid());
    f.clients.open();
    QCOMPARE(f.view()->currentIndex().row(), 0);
}

void TestDataGrid::editability()
{
    Fixture f;
    const auto editable = [&](int row, const char* field) {
        return bool(f.cell(row, field).flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
    };
    QVERIFY(editable(0, "Nom"));
    QVERIFY(editable(0, "Actif"));
    f.grid->setRowEditable([&](int row) { return f.clients.value(row, f.clients.fieldIndex(u"Actif"_s)).toBool(); });
    QVERIFY(editable(0, "Nom"));
    QVERIFY(!editable(1, "Nom")); // beta is not active
    QVERIFY(!editable(1, "Actif"));
    f.grid->setColumnReadOnly(u"Nom"_s);
    QVERIFY(!editable(0, "Nom"));
    QVERIFY(editable(0, "Ville"));
    f.grid->setReadOnly(true);
    QVERIFY(!editable(0, "Ville"));
    QVERIFY(!editable(0, "Actif"));
    QVERIFY(!f.grid->model()->setData(f.cell(0, "Ville"), u"Blida"_s));
    QCOMPARE(f.clients.state(), Dataset::Browse);
    QCOMPARE(f.view()->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Row styles: active clients in bold on yellow.
    f.grid->setRowStyle([](const db::RowView& row) {
        widgets::RowStyle style;
        if (row.value(u"Actif"_s).toBool()) {
            style.background = QColor(255, 255, 191);
            style.bold = true;
        }
        return style;
    });
    QCOMPARE(f.cell(0, "Nom").data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 191));
    QVERIFY(f.cell(0, "Nom").data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!f.cell(1, "Nom").data(Qt::BackgroundRole).isValid());
    QVERIFY(!f.cell(1, "Nom").data(Qt::FontRole).isValid());
}

void TestDataGrid::exportHonoursTheFind()
{
    Fixture f;
    f.grid->setFindText(u"ALGER"_s);
    const widgets::GridRows rows = f.grid->exportRows();
    QCOMPARE(rows.fields, (QStringList{u"Num_Client"_s, u"Nom"_s, u"Ville"_s, u"Solde"_s, u"Actif"_s,
                                       u"Date_Contrat"_s}));
    QCOMPARE(rows.captions, (QStringList{u"N° Client"_s, u"Nom"_s, u"Ville"_s, u"Solde"_s, u"Actif"_s,
                                         u"Date de Contrat"_s}));
    QCOMPARE(rows.rows.size(), 2);
    QCOMPARE(rows.rows[0], (QVariantList{1, u"Alpha"_s, u"Alger"_s, QVariant::fromValue(Money::fromCents(10050)),
                                         true, QDate(2024, 1, 1)}));
    QCOMPARE(rows.rows[1].at(1), QVariant(u"Gamma"_s));
    QCOMPARE(rows.rows[1].at(3).value<Money>(), Money::fromCents(30150));

    // Screen order: a column the user moved is exported where it shows.
    f.view()->horizontalHeader()->moveSection(1, 0);
    QCOMPARE(f.grid->exportRows().captions.mid(0, 2), (QStringList{u"Nom"_s, u"N° Client"_s}));
}

void TestDataGrid::rowFilterWithAVisibleClear()
{
    Fixture f;
    f.grid->setFooter(u"Num_Client"_s, Summary::Count);
    f.grid->setFooter(u"Solde"_s, Summary::Sum);
    QSignalSpy cleared(f.grid.get(), &DataGrid::rowFilterCleared);
    f.show();
    auto* bar = f.grid->findChild<QWidget*>(u"FilterBar"_s);
    QVERIFY(bar && !bar->isVisible());
    f.clients.moveTo(1); // beta, which the filter hides

    f.grid->setRowFilter(u"clients actifs"_s, [](const db::RowView& row) { return row.value(u"Actif"_s).toBool(); });
    QVERIFY(f.grid->hasRowFilter());
    QVERIFY(bar->isVisible());
    QCOMPARE(f.grid->findChild<QLabel*>(u"FilterText"_s)->text(), u"Filtre : clients actifs"_s);
    QCOMPARE(f.shownNames(), (QStringList{u"Alpha"_s, u"Gamma"_s, u"Société Générale"_s}));
    QCOMPARE(f.clients.recNo(), 0); // the cursor leaves the hidden row
    QCOMPARE(f.clients.recordCount(), 4);

    // With the find text on top; footers and export count what is shown.
    f.grid->setFindText(u"alger"_s);
    QCOMPARE(f.shownNames(), (QStringList{u"Alpha"_s, u"Gamma"_s}));
    QCOMPARE(f.grid->footerText(u"Num_Client"_s), u"2"_s);
    QCOMPARE(f.grid->footerText(u"Solde"_s), u"402.00"_s);
    QCOMPARE(f.grid->exportRows().rows.size(), 2);
    f.grid->setFindText({});
    QCOMPARE(f.grid->exportRows().rows.size(), 3);
    QCOMPARE(f.grid->footerText(u"Num_Client"_s), u"3"_s);

    // A re-read applies it again.
    f.db.connection().exec(u"update Client set Actif = :a where Num_Client = 2"_s, {{u"a"_s, true}});
    f.clients.refresh();
    QCOMPARE(f.grid->rowCount(), 4);
    f.db.connection().exec(u"update Client set Actif = :a where Num_Client = 2"_s, {{u"a"_s, false}});
    f.clients.refresh();
    QCOMPARE(f.grid->rowCount(), 3);

    QTest::mouseClick(f.grid->findChild<QToolButton*>(u"ClearFilter"_s), Qt::LeftButton);
    QCOMPARE(cleared.count(), 1);
    QVERIFY(!f.grid->hasRowFilter());
    QVERIFY(!bar->isVisible());
    QCOMPARE(f.grid->rowCount(), 4);
    QCOMPARE(f.grid->footerText(u"Num_Client"_s), u"4"_s);
}

void TestDataGrid::tickColumnKeptAcrossRereads()
{
    Fixture f;
    f.grid->setReadOnly(true); // ticking changes no data: allowed in a read-only list
    f.grid->setFooter(u"Num_Client"_s, Summary::Count);
    QSignalSpy changed(f.grid.get(), &DataGrid::ticksChanged);
    f.grid->setTickColumn({u"Num_Client"_s});
    f.show();
    auto* model = f.grid->model();
    QCOMPARE(model->columnCount(), 7);
    QCOMPARE(f.cell(0, "Nom").column(), 2);
    QCOMPARE(f.cell(0, "Nom").data().toString(), u"Alpha"_s);
    const QModelIndex tick = model->index(1, 0);
    QVERIFY(model->flags(tick) & Qt::ItemIsUserCheckable);
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // A click in the cell's box ticks the row; the dataset row is untouched.
    f.clickCheckBox(tick);
    QVERIFY(f.grid->isTicked(1));
    QCOMPARE(f.clients.state(), Dataset::Browse);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));

    // The header's box ticks every shown row, and only those.
    f.grid->setFindText(u"alger"_s);
    QHeaderView* header = f.view()->horizontalHeader();
    const QPoint headerBox(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerBox);
    QCOMPARE(f.grid->tickedRows(), (QList<int>{0, 1, 2}));
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    f.grid->setFindText({});
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));

    // A re-read keeps the ticks by key, wherever the rows come back.
    f.clients.setSql(u"select * from Client order by Num_Client desc"_s); // closes it
    f.clients.open();
    QCOMPARE(f.grid->tickedRows(), (QList<int>{1, 2, 3})); // clients 3, 2, 1
    QVERIFY(!f.grid->isTicked(0));

    // Neither the export nor the footer know of the tick column.
    QCOMPARE(f.grid->exportRows().fields.first(), u"Num_Client"_s);
    QCOMPARE(f.grid->footerText(u"Num_Client"_s), u"4"_s);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerBox); // all four now
    QCOMPARE(f.grid->tickedRows().size(), 4);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerBox);
    QVERIFY(f.grid->tickedRows().isEmpty());
    QVERIFY(f.messages.said().isEmpty());
}

// Enter stores the cell and moves on to the next editable one: read-only
// columns are passed over, after the last column comes the next row (the
// row left is posted); a refused value stays where it is.
void TestDataGrid::enterMovesToTheNextCell()
{
    Fixture f;
    f.grid->setColumnReadOnly(u"Num_Client"_s);
    f.grid->setEnterMovesToNextCell(true);
    f.show();
    auto* nom = f.openEditor<QLineEdit>(0, "Nom");
    QVERIFY(nom);
    nom->selectAll();
    QTest::keyClicks(nom, u"Alef"_s);
    QTest::keyClick(nom, Qt::Key_Return);
    QCOMPARE(f.view()->currentIndex(), f.cell(0, "Ville"));
    QCOMPARE(f.clients.value(u"Nom"_s), QVariant(u"Alef"_s));
    QTRY_VERIFY(f.openedEditor<QLineEdit>());
    QTest::keyClick(f.openedEditor<QLineEdit>(), Qt::Key_Return); // unchanged: moves on all the same
    QCOMPARE(f.view()->currentIndex(), f.cell(0, "Solde"));

    QTRY_VERIFY(f.openedEditor<QLineEdit>());
    auto* solde = f.openedEditor<QLineEdit>();
    solde->selectAll();
    QTest::keyClicks(solde, u"douze"_s);
    QTest::keyClick(solde, Qt::Key_Return);
    QCOMPARE(f.messages.said().size(), 1);
    QCOMPARE(f.view()->currentIndex(), f.cell(0, "Solde"));

    // From a cell without an editor open, Enter moves on too.
    f.view()->setFocus();
    f.view()->setCurrentIndex(f.cell(0, "Actif"));
    QTest::keyClick(f.view(), Qt::Key_Return);
    QCOMPARE(f.view()->currentIndex(), f.cell(0, "Date_Contrat"));
    QTRY_VERIFY(f.openedEditor<DateEdit>());
    QTest::keyClick(f.openedEditor<DateEdit>(), Qt::Key_Return);
    QCOMPARE(f.view()->currentIndex(), f.cell(1, "Nom"));
    QCOMPARE(f.clients.recNo(), 1);
    QCOMPARE(f.stored(u"select Nom from Client where Num_Client = 1"_s).toString(), u"Alef"_s);

    // Without the option Enter closes the editor and stays.
    f.grid->setEnterMovesToNextCell(false);
    auto* again = f.openEditor<QLineEdit>(1, "Nom");
    QTest::keyClick(again, Qt::Key_Return);
    QCOMPARE(f.view()->currentIndex(), f.cell(1, "Nom"));
}

// An empty date cell's editor proposes today: Enter stores it; leaving the
// editor without Enter stores nothing.
void TestDataGrid::enterStoresTheProposedDate()
{
    Fixture f;
    f.db.connection().exec(u"update Client set Date_Contrat = null where Num_Client in (2, 3)"_s);
    f.clients.refresh();
    f.show();
    auto* date = f.openEditor<DateEdit>(1, "Date_Contrat");
    QVERIFY(date);
    QCOMPARE(date->date(), QDate::currentDate());
    f.commit(date);
    QCOMPARE(f.clients.value(u"Date_Contrat"_s), QVariant(QDate::currentDate()));

    date = f.openEditor<DateEdit>(2, "Date_Contrat"); // leaves row 1: posted
    QVERIFY(date);
    QPointer<QWidget> open(date);
    f.click(3, "Nom");
    QTRY_VERIFY(!open);
    QCOMPARE(f.stored(u"select count(*) from Client where Date_Contrat is null"_s).toInt(), 1);
    f.clients.moveTo(2);
    QVERIFY(f.clients.value(u"Date_Contrat"_s).isNull());
}

void TestDataGrid::totalsAreNeverCut()
{
    Fixture f;
    f.grid->setColumns({{u"Num_Client"_s, u"N°"_s, 20}, {u"Solde"_s, u"Solde"_s, 30}, {u"Nom"_s, u"Nom"_s}});
    f.grid->setFooter(u"Solde"_s, Summary::Sum);
    f.grid->setFooter(u"Num_Client"_s, Summary::Count);
    f.clients.locate(u"Num_Client"_s, 4);
    f.clients.edit();
    f.clients.setValue(u"Solde"_s, QVariant::fromValue(*Money::parse(u"98765432.10"_s)));
    f.clients.post();
    f.show();
    QHeaderView* header = f.view()->horizontalHeader();
    const QFontMetrics metrics = f.grid->findChild<QWidget*>(u"Footer"_s)->fontMetrics();
    QTRY_VERIFY(header->sectionSize(1) >= metrics.horizontalAdvance(f.grid->footerText(u"Solde"_s)) + 11);
    // A total that grows widens its column again.
    const int before = header->sectionSize(1);
    f.clients.edit();
    f.clients.setValue(u"Solde"_s, QVariant::fromValue(*Money::parse(u"9876543210987.10"_s)));
    f.clients.post();
    QTRY_VERIFY(header->sectionSize(1) > before);
    QTRY_VERIFY(header->sectionSize(1) >= metrics.horizontalAdvance(f.grid->footerText(u"Solde"_s)) + 11);
}

void TestDataGrid::columnsSizedToTheRowsOnScreen()
{
    // Sizing measures the header and a screen of rows from the top, so that a
    // long list shows at once: a long value far down does not widen its
    // column, and widths stay between 60 and 320 pixels.
    Fixture f;
    const QString farDown = u"Sidi Bel Abbès, cité des Roses"_s;
    db::Connection& c = f.db.connection();
    c.begin();
    for (int i = 10; i < 400; ++i)
        test::insertRow(c, "Client",
                        {{u"Num_Client"_s, i},
                         {u"Nom"_s, u"n%1"_s.arg(i)},
                         {u"Ville"_s, i == 300 ? farDown : u"Oran"_s},
                         {u"Note"_s, i == 10 ? QString(200, u'w') : QString()}});
    c.commit();
    f.clients.refresh();
    f.grid->setColumns({{u"Num_Client"_s, u"N°"_s}, {u"Note"_s, u"Note"_s}, {u"Ville"_s, u"Ville"_s}, {u"Nom"_s, u"Nom"_s}});
    f.show();
    const QHeaderView* header = f.view()->horizontalHeader();
    const QFontMetrics metrics = f.view()->fontMetrics();
    QCOMPARE(header->sectionSize(0), 60);  // short numbers: the least width
    QCOMPARE(header->sectionSize(1), 320); // a long note on screen: the most
    QVERIFY(header->sectionSize(2) >= metrics.horizontalAdvance(u"Béjaïa"_s)); // on screen: never cut
    QVERIFY2(header->sectionSize(2) < metrics.horizontalAdvance(farDown),
             qPrintable(QString::number(header->sectionSize(2))));
}

// Measures every cell both ways, with the option the view gives: the grid's
// size of a cell must be the style's own.
class SizeCheck : public QStyledItemDelegate {
public:
    explicit SizeCheck(QAbstractItemDelegate* own) : m_own(own) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize expected = QStyledItemDelegate::sizeHint(option, index);
        const QSize got = m_own->sizeHint(option, index);
        if (got != expected)
            differences << u"(%1, %2) %3: %4x%5 instead of %6x%7"_s.arg(index.row())
                               .arg(index.column())
                               .arg(index.data().toString())
                               .arg(got.width())
                               .arg(got.height())
                               .arg(expected.width())
                               .arg(expected.height());
        ++measured;
        return expected;
    }
    mutable QStringList differences;
    mutable int measured = 0;

private:
    QAbstractItemDelegate* m_own;
};

void TestDataGrid::cellsDrawnAsTheStyleDrawsThem()
{
    // The grid draws and measures its cells of one line of text itself, from
    // lines it lays out once: what it draws and the sizes it gives must be
    // the style's own, pixel for pixel, whatever the text (accents, Arabic,
    // too long for its column, empty, trailing spaces, a tab, a number
    // aligned right), the row (bold, coloured, selected, the current cell),
    // the cell (check boxes and texts of several lines are left to the
    // style) and the direction; and still after a text is edited, the font
    // changes, a column narrows or moves, or the cursor moves.
    Fixture f;
    db::Connection& c = f.db.connection();
    test::insertRow(c, "Client", {{u"Num_Client"_s, 5}, {u"Nom"_s, u"مكتب التحصيل"_s}, {u"Ville"_s, u"وهران"_s}});
    test::insertRow(c, "Client",
                    {{u"Num_Client"_s, 6},
                     {u"Nom"_s, u"Entreprise nationale"_s},
                     {u"Ville"_s, u"الجزائر العاصمة، باب الوادي"_s},
                     {u"Note"_s, u"première ligne\nseconde ligne"_s}});
    test::insertRow(c, "Client",
                    {{u"Num_Client"_s, 7},
                     {u"Nom"_s, u"Sarl Atlas   "_s},
                     {u"Ville"_s, u"N° 12 حي (وهران)"_s},
                     {u"Note"_s, u"Retard\t3 mois"_s}});
    f.clients.refresh();
    f.grid->setColumns({{u"Num_Client"_s, u"N°"_s},
                        {u"Nom"_s, u"Nom"_s, 110},
                        {u"Ville"_s, u"Ville"_s, 100},
                        {u"Note"_s, u"Note"_s, 90},
                        {u"Solde"_s, u"Solde"_s},
                        {u"Actif"_s, u"Actif"_s}});
    f.grid->setRowStyle([](const db::RowView& row) {
        widgets::RowStyle style;
        if (row.value(u"Num_Client"_s).toInt() == 2) {
            style.background = QColor(255, 255, 191);
            style.foreground = QColor(Qt::darkRed);
            style.bold = true;
        }
        return style;
    });
    f.show();
    f.click(0, "Nom");
    QTableView* view = f.view();
    QAbstractItemDelegate* own = view->itemDelegate();
    QStyledItemDelegate styles;

    const auto sameAsTheStyle = [&](const char* what) {
        QCoreApplication::processEvents();
        const QImage drawn = view->viewport()->grab().toImage();
        view->setItemDelegate(&styles);
        const QImage expected = view->viewport()->grab().toImage();
        SizeCheck sizes(own);
        view->setItemDelegate(&sizes);
        for (int column = 0; column < f.grid->model()->columnCount(); ++column)
            static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
        view->setItemDelegate(own);
        QVERIFY2(drawn == expected, what);
        QVERIFY2(sizes.measured >= f.grid->rowCount(), what);
        QVERIFY2(sizes.differences.isEmpty(), qPrintable(u"%1: %2"_s.arg(QLatin1String(what),
                                                                            sizes.differences.join(u"; "_s))));
    };

    // Under a style sheet, its rules for the cells are the style's to apply.
    const struct {
        const char* what;
        Qt::LayoutDirection direction;
        QString sheet;
    } cases[] = {{"left to right", Qt::LeftToRight, {}},
                 {"right to left", Qt::RightToLeft, {}},
                 {"under a style sheet", Qt::LeftToRight, u"QTableView::item { padding-left: 9px; color: navy; }"_s},
                 {"left to right again", Qt::LeftToRight, {}}};
    for (const auto& c : cases) {
        view->setLayoutDirection(c.direction);
        view->setStyleSheet(c.sheet);
        sameAsTheStyle(c.what);
    }

    // A text laid out before, then edited.
    f.clients.locate(u"Num_Client"_s, 2);
    f.clients.edit();
    f.clients.setValue(u"Nom"_s, u"Eaux d'Oran, agence"_s);
    f.clients.post();
    sameAsTheStyle("a text edited");

    f.click(3, "Ville");
    sameAsTheStyle("the cursor moved");

    QHeaderView* header = view->horizontalHeader();
    header->resizeSection(1, 64);
    sameAsTheStyle("a column narrowed");
    header->moveSection(2, 0);
    sameAsTheStyle("a column moved");

    QFont larger = view->font();
    larger.setPointSize(larger.pointSize() + 3);
    larger.setItalic(true);
    view->setFont(larger);
    sameAsTheStyle("another font");
}

void TestDataGrid::screenshot()
{
    Fixture f;
    f.grid->setFooter(u"Num_Client"_s, Summary::Count);
    f.grid->setFooter(u"Solde"_s, Summary::Sum);
    f.grid->setRowStyle([](const db::RowView& row) {
        widgets::RowStyle style;
        if (row.value(u"Ville"_s).toString() == u"Alger"_s) {
            style.background = QColor(255, 255, 191);
            style.bold = true;
        }
        return style;
    });
    f.show();
    f.click(1, "Nom");
    QVERIFY(f.grid->grab().save(test::screenshotFolder() + u"/widgets-datagrid.png"_s));
    f.grid->setFindText(u"alger"_s);
    QVERIFY(f.grid->grab().save(test::screenshotFolder() + u"/widgets-datagrid-find.png"_s));
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
