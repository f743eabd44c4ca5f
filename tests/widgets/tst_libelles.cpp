// The caption fix-up: the same wording for the debtor and client codes in
// every window and dataset.
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "db/Schema.h"
#include "support/TestDatabase.h"
#include "widgets/Libelles.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

using namespace tulm::widgets;
using tulm::db::Dataset;
using tulm::db::FieldDef;

namespace {

// A column of a grid: its caption, and the field it shows (empty: none).
struct Column {
    QString caption;
    QString field;
};

QStandardItemModel* model(QObject* parent, const QList<Column>& columns)
{
    auto* m = new QStandardItemModel(0, int(columns.size()), parent);
    for (int i = 0; i < columns.size(); ++i) {
        auto* header = new QStandardItem(columns[i].caption);
        if (!columns[i].field.isEmpty())
            header->setData(columns[i].field, Qt::UserRole);
        m->setHorizontalHeaderItem(i, header);
    }
    return m;
}

QStringList captions(const QAbstractItemModel* m)
{
    QStringList out;
    for (int i = 0; i < m->columnCount(); ++i)
        out << m->headerData(i, Qt::Horizontal).toString();
    return out;
}

int markers(const QObject* o) { return int(o->findChildren<QObject*>(QStringLiteral("LibellesFaits")).size()); }

// A window with a table and a tree, the way forms show their grids.
struct Window : QWidget {
    QTableView* table = new QTableView(this);
    QTreeView* tree = new QTreeView(this);
    Window()
    {
        auto* column = new QVBoxLayout(this);
        column->addWidget(table);
        column->addWidget(tree);
        table->setModel(model(this, {{QStringLiteral("cOdE_cLiEnT"), QStringLiteral("Num_Code")},
                                     {QStringLiteral("Code Débiteur"), QStringLiteral("Num_Code_Debiteur")},
                                     {QString(), QStringLiteral("Nom")},
                                     {QString(), QStringLiteral("Num_Code_Debiteur")},
                                     {QStringLiteral("Nom du client"), QStringLiteral("Num_Code_Client")}}));
        tree->setModel(model(this, {{QStringLiteral("NUM_CODE"), {}}, {QStringLiteral("Montant"), {}}}));
    }
};

} // namespace

class TestLibelles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void standard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Num_Code_Debiteur") << "Num_Code_Debiteur" << "Code Débiteur";
        QTest::newRow("Code_Debiteur") << "Code_Debiteur" << "Code Débiteur";
        QTest::newRow("Num_Code") << "Num_Code" << "Code Client";
        QTest::newRow("Num_Code_Client") << "Num_Code_Client" << "Code Client";
        QTest::newRow("Code_Client") << "Code_Client" << "Code Client";
        QTest::newRow("mixed case") << "cOdE_cLiEnT" << "Code Client";
        QTest::newRow("upper case") << "NUM_CODE_DEBITEUR" << "Code Débiteur";
        QTest::newRow("already standard") << "Code Débiteur" << "Code Débiteur";
        QTest::newRow("other text") << "Nom" << "Nom";
        QTest::newRow("whole text only") << "Code_Client " << "Code_Client ";
        QTest::newRow("part of a name") << "Num_Code_Debiteur_Banque" << "Num_Code_Debiteur_Banque";
        QTest::newRow("empty") << "" << "";
    }

    void standard()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LibelleStandard(text), expected);
    }

    void gridCaptions()
    {
        Window w;
        AppliquerLibelles(&w);
        // An empty caption takes the field's name, mapped or not.
        QCOMPARE(captions(w.table->model()),
                 QStringList({"Code Client", "Code Débiteur", "Nom", "Code Débiteur", "Nom du client"}));
        QCOMPARE(captions(w.tree->model()), QStringList({"Code Client", "Montant"}));
        QCOMPARE(markers(&w), 1);
        AppliquerLibelles(&w);
        QCOMPARE(markers(&w), 1);
    }

    // Field labels of a data module's datasets, and a form's own.
    void datasetLabels()
    {
        tulm::db::Connection connection(QStringLiteral("libelles"));
        QObject module;
        auto* debiteur = new Dataset(connection, QStringLiteral("Debiteur"), &module);
        const auto field = [](const char* name, const char* label) {
            FieldDef f;
            f.name = QLatin1String(name);
            f.label = QString::fromUtf8(label);
            return f;
        };
        debiteur->declareField(field("Num_Code_Debiteur", ""));
        debiteur->declareField(field("Code", "code_client"));
        debiteur->declareField(field("Nom", "Nom du débiteur"));
        debiteur->declareField(field("Societe", ""));

        AppliquerLibelles(&module);
        QCOMPARE(debiteur->field(0).label, QStringLiteral("Code Débiteur"));
        QCOMPARE(debiteur->field(1).label, QStringLiteral("Code Client"));
        QCOMPARE(debiteur->field(2).label, QStringLiteral("Nom du débiteur"));
        QCOMPARE(debiteur->field(3).label, QString()); // nothing to change: still shows its name
        QCOMPARE(markers(&module), 1);
    }

    // A dataset relabelled before it is opened (the data module is relabelled
    // at the first idle moment, before login) keeps the labels once it reads
    // its rows, and a grid over it shows them.
    void labelsSurviveOpening()
    {
        tulm::test::TestDatabase db(QStringLiteral("libelles-open"));
        tulm::db::Schema schema;
        schema.add(tulm::db::Table{"Client", {{"Num_Client", tulm::db::Int, tulm::db::Key},
                                              {"Num_Code", tulm::db::Text(50)},
                                              {"Nom", tulm::db::Text(150)}}});
        schema.create(db.connection());
        QObject module;
        auto* client = new Dataset(db.connection(), QStringLiteral("Client"), &module);
        client->setTable(schema.table(u"Client"));
        client->setSql(QStringLiteral("select * from Client"));
        AppliquerLibelles(&module);
        client->open();
        QCOMPARE(client->field(client->fieldIndex(u"Num_Code")).label, QStringLiteral("Code Client"));
        tulm::db::DatasetModel grid(client);
        QCOMPARE(captions(&grid), QStringList({"Num_Client", "Code Client", "Nom"}));
        QCOMPARE(grid.headerData(1, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("Num_Code"));
    }

    // Installed, the fix-up relabels each window once, when the event loop
    // is idle after its first show.
    void installedFixup()
    {
        InitialiserLibelles();
        auto done = qScopeGuard([] { FinaliserLibelles(); });
        QObject module;
        tulm::db::Connection connection(QStringLiteral("libelles2"));
        auto* ds = new Dataset(connection, QStringLiteral("Client"), &module);
        FieldDef code;
        code.name = QStringLiteral("Code_Client");
        ds->declareField(code);
        InscrireModuleDonnees(&module);

        Window w;
        w.show();
        QCOMPARE(captions(w.tree->model()).first(), QStringLiteral("NUM_CODE")); // not before idle
        QTRY_VERIFY(LibellesFaits(&w));
        QCOMPARE(captions(w.tree->model()).first(), QStringLiteral("Code Client"));
        QVERIFY(LibellesFaits(&module));
        QCOMPARE(ds->field(0).label, QStringLiteral("Code Client"));

        // Once done, a window is left alone: later captions stay as set.
        w.tree->model()->setHeaderData(0, Qt::Horizontal, QStringLiteral("num_code"));
        w.hide();
        w.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(captions(w.tree->model()).first(), QStringLiteral("num_code"));
        QCOMPARE(markers(&w), 1);

        // Removed, it relabels nothing more.
        done.dismiss();
        FinaliserLibelles();
        Window later;
        later.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!LibellesFaits(&later));
        QCOMPARE(captions(later.tree->model()).first(), QStringLiteral("NUM_CODE"));
    }
};

QTEST_MAIN(TestLibelles)
#include "tst_libelles.moc"
