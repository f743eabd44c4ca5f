// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/DatasetModel.h"
#include "db/Money.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Dataset;
using db::DatasetModel;
using db::FieldDef;
using db::Money;

namespace {

// Each test builds its own Env. The connection is declared before the dataset because the dataset
// is constructed from it, and members are destroyed in reverse order. The dataset is left closed,
// so a test can attach a model before or after calling open().
struct Env {
    test::TestDatabase db;
    Dataset clients{db.connection(), u"Client"_s};
    Env()
    {
        test::createTestData(db.connection());
        clients.setTable(&test::testTable("Client"));
        // The order by ties row numbers to clients: row 0 is client 1, row 1 client 2, row 2
        // client 3. Nom_Majuscule comes from an expression in the query, which gives the tests a
        // column they expect to be read-only.
        clients.setSql(u"select c.*, upper(c.Nom) as Nom_Majuscule from Client c order by c.Num_Client"_s);
        // Only Nom gets a label here. Ville has none, so its header falls back to the field name.
        FieldDef label;
        label.name = u"Nom"_s;
        label.label = u"Nom du client"_s;
        clients.declareField(label);
        FieldDef twice;
        twice.name = u"Solde_Double"_s;
        twice.type = db::Type::Money;
        twice.calculated = true;
        clients.declareField(twice);
        // The handler fills the calculated field from the row's own Solde: 301.50 in row 2 gives
        // the 603.00 that roles() expects.
        clients.onCalc([](Dataset& d, int row) {
            d.setCalc(row, u"Solde_Double"_s,
                      QVariant::fromValue(db::RowView(d, row).value(u"Solde"_s).value<Money>() * 2));
        });
    }
};

} // namespace

class TestDatasetModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roles_data();
    void roles();
    void columnsAndHeaders();
    void editingThroughTheModel();
    void followsTheDataset();
};

// Each line gives a dataset row, a field, the text expected for display and the typed value
// expected for editing.
void TestDatasetModel::roles_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("display");
    QTest::addColumn<QVariant>("edit");
    QTest::newRow("text") << 0 << u"Nom"_s << QVariant(u"Alpha"_s) << QVariant(u"Alpha"_s);
    QTest::newRow("date") << 0 << u"Date_Contrat"_s << QVariant(u"01/01/2024"_s) << QVariant(QDate(2024, 1, 1));
    // The stored time has 250 ms: the display text stops at the second, while the edit value must
    // keep them.
    QTest::newRow("date-time") << 1 << u"Modifie"_s << QVariant(u"02/02/2024 09:15:00"_s)
                               << QVariant(QDateTime(QDate(2024, 2, 2), QTime(9, 15, 0, 250)));
    QTest::newRow("time") << 2 << u"Heure"_s << QVariant(u"08:30:03"_s) << QVariant(QTime(8, 30, 3));
    QTest::newRow("money") << 0 << u"Solde"_s << QVariant(u"100.50"_s)
                           << QVariant::fromValue(Money::fromCents(10050));
    QTest::newRow("calculated money") << 2 << u"Solde_Double"_s << QVariant(u"603.00"_s)
                                      << QVariant::fromValue(Money::fromCents(60300));
    QTest::newRow("integer") << 2 << u"Num_Client"_s << QVariant(u"3"_s) << QVariant(3);
    // A null field gives an invalid QVariant in both roles, not an empty text or a zero.
    QTest::newRow("null") << 0 << u"Note"_s << QVariant() << QVariant();
    // A boolean has no display text, since its state is carried by CheckStateRole, but it keeps a
    // real false for editing.
    QTest::newRow("bool") << 1 << u"Actif"_s << QVariant() << QVariant(false);
}

void TestDatasetModel::roles()
{
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QVariant, display);
    QFETCH(QVariant, edit);
    Env e;
    e.clients.open();
    DatasetModel model(&e.clients);
    const int column = model.columnOf(field);
    // Stops here when the field is missing. An invalid index would answer with an empty QVariant,
    // which the "null" line would accept.
    QVERIFY(column >= 0);
    const QModelIndex index = model.index(row, column);
    QCOMPARE(index.data(Qt::DisplayRole), display);
    QCOMPARE(index.data(Qt::EditRole), edit);
    const bool isBool = field == u"Actif";
    // The check state must be absent from other fields, otherwise a view would draw a check box in
    // them.
    QCOMPARE(index.data(Qt::CheckStateRole).isValid(), isBool);
    if (isBool) {
        QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Row 0 holds an active client and row 1 an inactive one, so both states are covered.
        QCOMPARE(model.index(0, column).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }
    // Large amounts: no grouping, "." as decimal mark.
    QCOMPARE(DatasetModel::displayText(QVariant::fromValue(Money::fromRaw(-12345678901234))), u"-1234567890.12"_s);
}

void TestDatasetModel::columnsAndHeaders()
{
    Env e;
    e.clients.open();
    DatasetModel model(&e.clients);
    // Without a list of names the model takes the dataset's fields, the calculated and query-only
    // ones included.
    QCOMPARE(model.columnCount(), int(e.clients.fields().size()));
    QCOMPARE(model.headerData(model.columnOf(u"Nom"), Qt::Horizontal).toString(), u"Nom du client"_s);
    QCOMPARE(model.headerData(model.columnOf(u"Ville"), Qt::Horizontal).toString(), u"Ville"_s);

    // The given list sets both the choice and the order of the columns. Names match whatever their
    // case: "solde" finds Solde, here column 1.
    DatasetModel chosen(&e.clients, {u"Ville"_s, u"solde"_s});
    QCOMPARE(chosen.columnCount(), 2);
    QCOMPARE(chosen.index(1, 1).data().toString(), u"201.00"_s);
    QCOMPARE(chosen.rowCount(), 3);

    // The surrogate key is not shown.
    test::insertRow(e.db.connection(), "Remarque", {{u"Texte"_s, u"r"_s}});
    // The query selects every column, yet the model must expose Texte alone.
    Dataset notes(e.db.connection(), u"Remarque"_s);
    notes.setTable(&test::testTable("Remarque"));
    notes.setSql(u"select * from Remarque"_s);
    notes.open();
    DatasetModel noteModel(&notes);
    QCOMPARE(noteModel.columnCount(), 1);
    QCOMPARE(noteModel.index(0, 0).data().toString(), u"r"_s);
}

void TestDatasetModel::editingThroughTheModel()
{
    Env e;
    e.clients.open();
    DatasetModel model(&e.clients);
    // The tester stays attached for the whole test and checks the model's consistency as its
    // signals arrive, reporting a breach as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const int ville = model.columnOf(u"Ville");
    QVERIFY(model.flags(model.index(1, ville)) & Qt::ItemIsEditable);
    // Writing through the model moves the dataset to that row and puts it in Edit. The new value
    // is readable at once, before any post.
    QVERIFY(model.setData(model.index(1, ville), u"Blida"_s));
    QCOMPARE(e.clients.recNo(), 1);
    QCOMPARE(e.clients.state(), Dataset::Edit);
    QCOMPARE(model.index(1, ville).data().toString(), u"Blida"_s);
    QVERIFY(!changed.isEmpty());
    // Several signals may have been emitted, so the last one is examined; its argument 0 is the
    // top left index.
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);

    // Another row: the dataset posts the row it leaves.
    const int actif = model.columnOf(u"Actif");
    QVERIFY(model.flags(model.index(2, actif)) & Qt::ItemIsUserCheckable);
    // A check box is written through CheckStateRole. Moving to row 2 makes the dataset post row 1,
    // which the select below confirms by reading the table itself.
    QVERIFY(model.setData(model.index(2, actif), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(e.clients.recNo(), 2);
    QCOMPARE(e.db.connection().scalar(u"select Ville from Client where Num_Client = 2"_s).toString(), u"Blida"_s);
    QCOMPARE(model.index(2, actif).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Ends the edit of row 2. The dataset must be back in Browse for the state check after the
    // refused setData to mean anything.
    e.clients.post();

    // Calculated and query-only columns, and rows the predicate refuses, are not editable.
    QVERIFY(!(model.flags(model.index(0, model.columnOf(u"Solde_Double"))) & Qt::ItemIsEditable));
    QVERIFY(!(model.flags(model.index(0, model.columnOf(u"nom_majuscule"))) & Qt::ItemIsEditable));
    // The predicate refuses row 0 alone: there the flag disappears and setData returns false
    // without starting an edit, while row 1 stays editable.
    model.setRowEditable([](int row) { return row != 0; });
    QVERIFY(!(model.flags(model.index(0, ville)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, ville), u"Oran"_s));
    QCOMPARE(e.clients.state(), Dataset::Browse);
    QVERIFY(model.flags(model.index(1, ville)) & Qt::ItemIsEditable);

    // A read-only query gives a read-only model.
    Dataset query(e.db.connection(), u"Liste"_s);
    // No setTable() call here, so the dataset has no table to write to.
    query.setSql(u"select * from Client"_s);
    query.open();
    DatasetModel queryModel(&query);
    QVERIFY(!(queryModel.flags(queryModel.index(0, 1)) & Qt::ItemIsEditable));
}

void TestDatasetModel::followsTheDataset()
{
    Env e;
    // The model is attached while the dataset is closed. Opening brings columns as well as rows,
    // hence one reset rather than row insertions.
    DatasetModel model(&e.clients);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    e.clients.open();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), int(e.clients.fields().size()));

    e.clients.append();
    QCOMPARE(inserted.count(), 1);
    // Argument 1 is the first row inserted: the new row comes after rows 0 to 2.
    QCOMPARE(inserted.last().at(1).toInt(), 3);
    QCOMPARE(model.rowCount(), 4);
    e.clients.cancel();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.rowCount(), 3);

    // Removes client 2. The count of 2 includes the removal caused by cancel(), and Gamma moves up
    // from row 2 to row 1.
    e.clients.moveTo(1);
    e.clients.remove();
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.last().at(1).toInt(), 1);
    QCOMPARE(model.index(1, model.columnOf(u"Nom")).data().toString(), u"Gamma"_s);

    // A filter change is announced as a reset, the second after the one from open(). None of the
    // remaining clients has Oran as Ville, so no row is left until the filter is cleared.
    e.clients.setFilter([](const db::RowView& r) { return r.value(u"Ville"_s).toString() == u"Oran"; });
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 0);
    e.clients.clearFilter();
    QCOMPARE(model.rowCount(), 2);
    e.clients.close();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestDatasetModel)
#include "tst_datasetmodel.moc"
