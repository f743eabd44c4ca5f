// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The record-form base: list and record pages, commands, validation,
// deletion, keys and rights, on a small client register.
#include "db/Dataset.h"
#include "db/Money.h"
#include "support/FormHarness.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"
#include "widgets/Abort.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/RecordForm.h"
#include "widgets/ScriptedMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <stdexcept>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Dataset;
using widgets::RecordForm;
using widgets::ScriptedMessages;

namespace {

// A client register over the test schema: two tabs, the name and the city
// required (in that order), an Arabic twin of the name read alongside.
class ClientForm : public RecordForm {
public:
    explicit ClientForm(Dataset& clients) : RecordForm(nullptr, clients)
    {
        setObjectName(u"F_Client"_s);
        setWindowTitle(u"Clients"_s);
        setPageCaptions(u"Liste des Clients"_s, u"Client"_s);
        // Nom has to stay at column 1, inside the visible width: doubleClickRow() clicks there.
        grid()->setColumns({{u"Num_Client"_s, u"N° Client"_s}, {u"Nom"_s, u"Nom"_s}, {u"Ville"_s, u"Ville"_s},
                            {u"Solde"_s, u"Solde"_s}});
        grid()->setFooter(u"Num_Client"_s, widgets::Summary::Count);
        // The order of the fields is the order Enter follows on the tab: from Nom to Nom_AR, then
        // to Solde.
        addTab(u"Général"_s)
            ->field(u"Num_Client"_s, u"N° Client"_s)
            .field(u"Nom"_s, u"Nom"_s)
            .field(u"Nom_AR"_s, u"الاسم"_s)
            .field(u"Solde"_s, u"Solde"_s)
            .field(u"Actif"_s, u"Actif"_s);
        addTab(u"Adresse"_s)
            ->field(u"Ville"_s, u"Ville"_s)
            .field(u"Date_Contrat"_s, u"Date de Contrat"_s)
            .field(u"Note"_s, u"Observation"_s);
        setRequired({u"Nom"_s, u"Ville"_s});
        // The number is given only at the post, so typing starts at Nom; the tests expect the
        // focus there after Ajoutter, Modifier and a double click.
        setFirstField(u"Nom"_s);
        resize(640, 420);
    }
};

// What a test needs, built anew for each one. Members are destroyed in reverse order, so the form
// goes before the dataset it shows, and the dataset before its database. The form is made in the
// constructor's body, once the dataset has its table, fields and SQL.
struct Fixture {
    test::TestDatabase db;
    Dataset clients{db.connection(), u"Client"_s};
    ScriptedMessages messages;
    // Puts the scripted messages in place for the life of the fixture: questions take the queued
    // answers, and what is said is kept for the tests to read.
    widgets::ScopedMessages scoped{messages};
    std::unique_ptr<ClientForm> form;
    test::FormHarness h;

    Fixture()
    {
        test::createTestData(db.connection());
        clients.setTable(&test::testTable("Client"));
        // Nom_AR is only an alias in the select below, with no column of its own to write to,
        // hence read-only.
        db::FieldDef arabic;
        arabic.name = u"Nom_AR"_s;
        arabic.size = 20;
        arabic.readOnly = true;
        clients.declareField(arabic);
        // The order ties rows to numbers: row 0 is client 1, row 1 client 2, row 2 client 3. The
        // tests count on it when they move to a row and then read the stored client.
        clients.setSql(u"select Client.*, Nom as Nom_AR from Client order by Num_Client"_s);
        // Numbering the way the data module numbers: largest + 1 at the post.
        clients.beforePost([this](Dataset& d) {
            // Only a new row is numbered; a modified one keeps its number. With clients 1 to 3
            // stored, the next gets 3 + 1 = 4; in an empty table coalesce gives 0 and the first
            // gets 1.
            if (d.state() == Dataset::Insert)
                d[u"Num_Client"_s] = db.connection().scalar(u"select coalesce(max(Num_Client), 0) + 1 from Client"_s);
        });
        form = std::make_unique<ClientForm>(clients);
        h.setForm(form.get());
    }

    void show() { h.show(); }
    QAbstractButton* command(const char* name) const { return form->command(QLatin1String(name)); }
    void click(const char* name) { h.click(QLatin1String(name)); }
    template <typename W = QWidget>
    W* editor(const char* field) const
    {
        // Null when the editor is not a W, so a test that asks for a QLineEdit also relies on the
        // kind of editor the form chose.
        return qobject_cast<W*>(form->editor(QLatin1String(field)));
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    QString currentTab() const { return h.currentTab(form->recordTabs()); }
    int clientCount() { return db.connection().scalar(u"select count(*) from Client"_s).toInt(); }
    QString stored(int num)
    {
        // Asks the database, not the dataset, so an edit not yet posted does not show. The result
        // reads like "Alpha/Alger". Without coalesce a null city would make the whole text null,
        // and deleteAsksForConfirmation() takes an empty text to mean that the client is gone.
        return db.connection()
            .scalar(u"select Nom || '/' || coalesce(Ville, '') from Client where Num_Client = :n"_s, {{u"n"_s, num}})
            .toString();
    }
    // The commands the user can press now.
    QStringList enabled() const
    {
        // The list is built in this fixed order, and Browsing and Editing have to name their
        // commands in the same order to compare equal.
        QStringList out;
        for (const char* name : {"Fermer", "Ajoutter", "Modifier", "Valider", "Anuller", "Supprimer"})
            if (command(name)->isEnabled())
                out << QLatin1String(name);
        return out;
    }
    void doubleClickRow(int row)
    {
        QTableView* view = form->grid()->view();
        // The place is taken from the view itself, so the row is counted as the grid shows it,
        // from 0. The form has to be shown first for the rectangle to be of use.
        const QRect r = view->visualRect(view->model()->index(row, 1));
        // The first click of a user's double click, then the second.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
};

const QStringList Browsing{u"Fermer"_s, u"Ajoutter"_s, u"Modifier"_s, u"Supprimer"_s};
// No command is in both lists: while a row is edited, only its two decisions are open, and even
// Fermer waits.
const QStringList Editing{u"Valider"_s, u"Anuller"_s};

} // namespace

// The test slots each build their own Fixture, so none depends on what another did to the rows.
// The _data slots give the rows for the slot of the same name.
class TestRecordForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showingOpensOnTheList();
    void editorsSuitTheFields_data();
    void editorsSuitTheFields();
    void addChecksRequiredFieldsInOrder();
    void modifyByDoubleClick();
    void cancelRestores();
    void deleteAsksForConfirmation_data();
    void deleteAsksForConfirmation();
    void enterMovesLikeTabExceptInNotes();
    void rightsAndOwnCommands();
    void commandsByRightName();
    void conditionsHoldThroughTheFormsRefresh();
    void detailTabInOneCall();
    void unknownCommandNamesFail_data();
    void unknownCommandNamesFail();
    void closingCancelsThePendingEdit_data();
    void closingCancelsThePendingEdit();
    void destroyedWithANoteFocused();
    void screenshots();
};

void TestRecordForm::showingOpensOnTheList()
{
    Fixture f;
    // Making the form leaves the dataset closed; it is showing the form that opens it.
    QVERIFY(!f.clients.isActive());
    f.show();
    QVERIFY(f.clients.isActive());
    QVERIFY(!f.form->isRecordPageShown());
    QCOMPARE(f.form->grid()->rowCount(), 3);
    QCOMPARE(f.form->grid()->footerText(u"Num_Client"_s), u"3"_s);
    QCOMPARE(f.enabled(), Browsing);
    // The command name is also the button's object name. It is a key and keeps its spelling; the
    // caption is separate, as the next checks show with Ajoutter and "Ajouter".
    for (const char* name : {"Fermer", "Ajoutter", "Modifier", "Valider", "Anuller", "Supprimer"})
        QVERIFY2(f.form->findChild<QToolButton*>(QLatin1String(name)), name);
    QCOMPARE(f.command("Ajoutter")->text(), u"Ajouter"_s);
    QCOMPARE(f.command("Anuller")->text(), u"Annuler"_s);
    QCOMPARE(f.form->findChild<QTableView*>(u"GridView"_s), f.form->grid()->view());

    // Escape never closes the form.
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    QVERIFY(f.form->isVisible());
}

void TestRecordForm::editorsSuitTheFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<bool>("rightToLeft");
    // The editor column holds the full class name as Qt's meta-object gives it, so a class in a
    // namespace is written with it.
    QTest::newRow("text") << u"Nom"_s << u"QLineEdit"_s << false;
    QTest::newRow("arabic twin") << u"Nom_AR"_s << u"QLineEdit"_s << true;
    QTest::newRow("amount") << u"Solde"_s << u"QLineEdit"_s << false;
    QTest::newRow("date") << u"Date_Contrat"_s << u"tulm::widgets::DateEdit"_s << false;
    QTest::newRow("bool") << u"Actif"_s << u"QCheckBox"_s << false;
    QTest::newRow("memo") << u"Note"_s << u"QPlainTextEdit"_s << false;
    QTest::newRow("integer") << u"Num_Client"_s << u"QSpinBox"_s << false;
}

void TestRecordForm::editorsSuitTheFields()
{
    QFETCH(QString, field);
    QFETCH(QString, editor);
    QFETCH(bool, rightToLeft);
    Fixture f;
    f.show();
    QWidget* w = f.form->editor(field);
    QVERIFY(w);
    // Compares the exact class: an editor derived from the expected one would fail here.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), editor);
    QCOMPARE(w->objectName(), field);
    QCOMPARE(w->property("dataField").toString(), field);
    QCOMPARE(w->layoutDirection() == Qt::RightToLeft, rightToLeft);
    if (field == u"Nom"_s)
        QCOMPARE(static_cast<QLineEdit*>(w)->maxLength(), 20);
    // alignment() holds vertical flags too; the mask leaves only the one in question.
    if (field == u"Solde"_s)
        QCOMPARE(static_cast<QLineEdit*>(w)->alignment() & Qt::AlignRight, Qt::AlignRight);
    if (field == u"Date_Contrat"_s)
        QCOMPARE(static_cast<widgets::DateEdit*>(w)->text(), static_cast<widgets::DateEdit*>(w)->date().toString(u"dd/MM/yyyy"_s));
    // Bound to the current row.
    if (field == u"Nom_AR"_s)
        QCOMPARE(static_cast<QLineEdit*>(w)->text(), u"Alpha"_s);
}

void TestRecordForm::addChecksRequiredFieldsInOrder()
{
    Fixture f;
    f.show();
    f.click("Ajoutter");
    QVERIFY(f.form->isRecordPageShown());
    // Unlike Modifier, Ajoutter changes the dataset's state at once, before a key is pressed.
    QCOMPARE(f.clients.state(), Dataset::Insert);
    QCOMPARE(f.currentTab(), u"Général"_s);
    QCOMPARE(f.focus(), f.editor("Nom"));
    QCOMPARE(f.enabled(), Editing);

    // Each Valider stops, silently, on the first empty required field, its
    // tab shown (from another tab too).
    f.form->recordTabs()->setCurrentIndex(1);
    f.click("Valider");
    QCOMPARE(f.currentTab(), u"Général"_s);
    QCOMPARE(f.focus(), f.editor("Nom"));
    // The first function tells whether the row is still being inserted, the second gives the value
    // for a field: "Delta" for Nom, "Blida" for Ville.
    test::checkRequiredInOrder(f.h, u"Valider"_s, {u"Nom"_s, u"Ville"_s},
                               [&] { return f.clients.state() == Dataset::Insert; },
                               [](const QString& field) { return field == u"Nom"_s ? u"Delta"_s : u"Blida"_s; });
    // Both fields are filled by now, but nothing is stored until the next Valider.
    QCOMPARE(f.clientCount(), 3);
    QVERIFY(f.messages.said().isEmpty());

    f.click("Valider");
    QCOMPARE(f.clients.state(), Dataset::Browse);
    QVERIFY(!f.form->isRecordPageShown());
    QCOMPARE(f.clientCount(), 4);
    QCOMPARE(f.stored(4), u"Delta/Blida"_s);
    // The list comes back on the new client: with four rows ordered by number, client 4 is row 3.
    QCOMPARE(f.form->grid()->view()->currentIndex().row(), 3);
    QCOMPARE(f.enabled(), Browsing);
    QVERIFY(f.messages.said().isEmpty());
}

void TestRecordForm::modifyByDoubleClick()
{
    Fixture f;
    f.show();
    // Row 1 is the second row, client 2, "beta" of Oran; recNo() counts from 0 as well.
    f.doubleClickRow(1);
    QVERIFY(f.form->isRecordPageShown());
    QCOMPARE(f.clients.recNo(), 1);
    QCOMPARE(f.editor<QLineEdit>("Nom")->text(), u"beta"_s);
    QCOMPARE(f.focus(), f.editor("Nom"));
    // Showing the row is not editing it: editing starts with a change.
    QCOMPARE(f.clients.state(), Dataset::Browse);
    QCOMPARE(f.enabled(), Browsing);

    // End drops any selection and puts the cursor after the text, so that X is added to "beta" and
    // does not replace it.
    QTest::keyClick(f.editor("Nom"), Qt::Key_End);
    QTest::keyClicks(f.editor("Nom"), u"X"_s);
    QCOMPARE(f.clients.state(), Dataset::Edit);
    QCOMPARE(f.enabled(), Editing);
    QVERIFY(!f.form->findChild<QTabBar*>(u"PageTabs"_s)->isTabEnabled(0)); // no way back without a decision
    f.click("Valider");
    QCOMPARE(f.stored(2), u"betaX/Oran"_s);
    QVERIFY(!f.form->isRecordPageShown());
    QVERIFY(f.form->findChild<QTabBar*>(u"PageTabs"_s)->isTabEnabled(0));

    // "Modifier" shows the current row the same way.
    f.clients.moveTo(2);
    // Modifier goes by the dataset's current row, here moved by code and not by a click in the
    // grid.
    f.click("Modifier");
    QVERIFY(f.form->isRecordPageShown());
    QCOMPARE(f.editor<QLineEdit>("Nom")->text(), u"Gamma"_s);

    // With no row in sight there is nothing to show.
    f.form->showListPage();
    // No client matches this text. The grid is then empty though the three clients are still
    // stored, and Modifier has to go by what the grid shows.
    f.form->grid()->setFindText(u"zzz"_s);
    f.click("Modifier");
    QVERIFY(!f.form->isRecordPageShown());
}

void TestRecordForm::cancelRestores()
{
    Fixture f;
    f.show();
    f.click("Ajoutter");
    QTest::keyClicks(f.editor("Nom"), u"Delta"_s);
    f.click("Anuller");
    QCOMPARE(f.clients.state(), Dataset::Browse);
    // The inserted row has to leave the dataset as well as stay out of the table; the two counts
    // check one each.
    QCOMPARE(f.clients.recordCount(), 3);
    QCOMPARE(f.clientCount(), 3);
    QVERIFY(!f.form->isRecordPageShown());

    f.doubleClickRow(0);
    QTest::keyClicks(f.editor("Nom"), u"Z"_s);
    QCOMPARE(f.clients.state(), Dataset::Edit);
    f.click("Anuller");
    // The typed Z is gone from the row in memory; the next check shows that it never reached the
    // table.
    QCOMPARE(f.clients.value(u"Nom"_s), QVariant(u"Alpha"_s));
    QCOMPARE(f.stored(1), u"Alpha/Alger"_s);
    QCOMPARE(f.enabled(), Browsing);
    QCOMPARE(f.clientCount(), 3);
}

void TestRecordForm::deleteAsksForConfirmation_data()
{
    QTest::addColumn<bool>("twice");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("deleted");
    // One answer is enough although two questions are set: a first No ends the matter, and a
    // second question would find no answer queued.
    QTest::newRow("no") << true << QList<bool>{false} << false;
    QTest::newRow("yes, no") << true << QList<bool>{true, false} << false;
    QTest::newRow("yes, yes") << true << QList<bool>{true, true} << true;
    QTest::newRow("single: no") << false << QList<bool>{false} << false;
    QTest::newRow("single: yes") << false << QList<bool>{true} << true;
}

void TestRecordForm::deleteAsksForConfirmation()
{
    QFETCH(bool, twice);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, deleted);
    Fixture f;
    f.form->setDoubleDeleteConfirmation(twice);
    f.show();
    f.clients.moveTo(1);
    // Queued before the click, since the questions are asked while the click is being handled.
    for (bool yes : answers)
        f.messages.answerConfirm(yes);
    f.click("Supprimer");
    // No answer may be left over: with "yes, no" a single question would leave one pending.
    QCOMPARE(f.messages.pendingAnswers(), 0);
    QList<ScriptedMessages::Said> asked;
    for (qsizetype i = 0; i < answers.size(); ++i)
        asked << ScriptedMessages::Said{ScriptedMessages::Confirm, u"Confirmez la Suppression ?"_s};
    QCOMPARE(f.messages.said(), asked);
    QCOMPARE(f.clientCount(), deleted ? 2 : 3);
    // moveTo(1) chose client 2. Its text is empty exactly when the row is gone, so a deletion of
    // the wrong client is caught too.
    QCOMPARE(f.stored(2).isEmpty(), deleted);
    QCOMPARE(f.form->grid()->rowCount(), deleted ? 2 : 3);
}

void TestRecordForm::enterMovesLikeTabExceptInNotes()
{
    Fixture f;
    QList<bool> noteFocus;
    f.form->onNoteFocus([&](bool inNote) { noteFocus << inNote; });
    f.show();
    f.click("Modifier");
    QCOMPARE(f.focus(), f.editor("Nom"));
    QTest::keyClick(f.editor("Nom"), Qt::Key_Return);
    QCOMPARE(f.focus(), f.editor("Nom_AR"));
    // The keypad's Enter is another key code than Return and has to move on in the same way.
    QTest::keyClick(f.focus(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(f.focus(), f.editor("Solde"));
    QCOMPARE(f.clients.state(), Dataset::Browse); // moving on edits nothing

    f.form->recordTabs()->setCurrentIndex(1);
    auto* note = f.editor<QPlainTextEdit>("Note");
    note->setFocus();
    // The single entry also shows that moving between the line edits before did not call the
    // function.
    QCOMPARE(noteFocus, QList<bool>{true});
    QTest::keyClicks(note, u"ligne 1"_s);
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, u"ligne 2"_s);
    QCOMPARE(f.focus(), note);
    // The dataset follows the typing without a post, and Return has become a line break in the
    // value.
    QCOMPARE(f.clients.value(u"Note"_s), QVariant(u"ligne 1\nligne 2"_s));
    f.editor("Ville")->setFocus();
    QCOMPARE(noteFocus, (QList<bool>{true, false}));
    // Enter on a check box moves on too.
    f.form->recordTabs()->setCurrentIndex(0);
    f.editor("Actif")->setFocus();
    QTest::keyClick(f.editor("Actif"), Qt::Key_Return);
    // Actif is the last field of its tab, so the test only asks that the focus leaves it, not
    // where it goes.
    QVERIFY(f.focus() != f.editor("Actif"));
}

void TestRecordForm::rightsAndOwnCommands()
{
    Fixture f;
    QStringList ran;
    f.form->addCommand(u"Imprimer"_s, u"Imprimer"_s, [&] { ran << u"Imprimer"_s; });
    f.form->addCommand(u"Refus"_s, u"Refus"_s, [&] {
        ran << u"Refus"_s;
        // Abort ends the command without a word, while another exception, like the one of Panne,
        // is shown with its text.
        throw widgets::Abort{};
    });
    f.form->addCommand(u"Panne"_s, u"Panne"_s, [] { throw std::runtime_error("Le modem ne répond pas."); });
    // Set before the form is shown: showing it must not bring the two commands back.
    f.form->setCommandAllowed(u"Supprimer"_s, false);
    f.form->setCommandAllowed(u"Imprimer"_s, false);
    f.show();

    // Without the right: hidden, and clicking it by code runs nothing.
    QVERIFY(!f.command("Supprimer")->isVisible());
    QVERIFY(!f.command("Imprimer")->isVisible());
    // click() can be called on a hidden button too, so hiding alone would not stop the command.
    // Had Supprimer run, it would have asked its question and said() would not be empty.
    f.command("Supprimer")->click();
    f.command("Imprimer")->click();
    QVERIFY(f.messages.said().isEmpty());
    QCOMPARE(f.clientCount(), 3);
    QVERIFY(ran.isEmpty());

    f.click("Refus"); // a refusal is silent
    f.click("Panne"); // an error is shown
    QCOMPARE(ran, QStringList{u"Refus"_s});
    QCOMPARE(f.messages.said(),
             (QList<ScriptedMessages::Said>{{ScriptedMessages::Error, u"Le modem ne répond pas."_s}}));

    // The form's own commands wait, like the others, while a row is edited;
    // a command without its right stays hidden and disabled throughout.
    f.click("Ajoutter");
    QVERIFY(!f.command("Refus")->isEnabled());
    QVERIFY(!f.command("Supprimer")->isEnabled());
    f.click("Anuller");
    QVERIFY(f.command("Refus")->isEnabled());
    QVERIFY(!f.command("Supprimer")->isEnabled());
    QVERIFY(!f.command("Supprimer")->isVisible());
    // Takes effect at once, without showing the form again or changing row.
    f.form->setCommandAllowed(u"Supprimer"_s, true);
    QVERIFY(f.command("Supprimer")->isVisible());
    QVERIFY(f.command("Supprimer")->isEnabled());
}

void TestRecordForm::commandsByRightName()
{
    Fixture f;
    QStringList ran;
    // Makes an action that notes its name. The name is captured by copy, because the parameter is
    // gone by the time the action runs; the list is shared by reference.
    const auto run = [&](const QString& name) { return [&ran, name] { ran << name; }; };
    // In order: name, caption, action, right, condition. An empty right or condition sets no
    // limit, as the tests below use them.
    f.form->addCommand({u"Imprimer"_s, u"Imprimer"_s, run(u"Imprimer"_s), u"Client_Imprimer"_s, {}});
    f.form->addCommand({u"Exporter"_s, u"Exporter"_s, run(u"Exporter"_s), u"Client_Exporter"_s, {}});
    f.show();
    // No rights lookup yet: a command that needs a right is not allowed.
    QVERIFY(!f.command("Imprimer")->isVisible());
    f.command("Imprimer")->click();
    QVERIFY(ran.isEmpty());

    QStringList asked;
    // Replaces "nothing allowed" by a lookup that grants two rights. The commands are updated at
    // once, so Imprimer appears without another show().
    f.form->setRights([&](const QString& right) {
        asked << right;
        return right == u"Client_Imprimer"_s || right == u"Client_Supprimer"_s;
    });
    QVERIFY(f.command("Imprimer")->isVisible());
    QVERIFY(f.command("Imprimer")->isEnabled());
    QVERIFY(!f.command("Exporter")->isVisible());
    QVERIFY(asked.contains(u"Client_Exporter"_s));
    f.command("Imprimer")->click();
    f.command("Exporter")->click();
    QCOMPARE(ran, QStringList{u"Imprimer"_s});

    // A standard command takes a right the same way; a plain refusal still wins.
    f.form->setCommandRight(u"Supprimer"_s, u"Client_Supprimer"_s);
    QVERIFY(f.command("Supprimer")->isVisible());
    f.form->setCommandRight(u"Modifier"_s, u"Client_Modifier"_s);
    // The lookup does not grant Client_Modifier, so a command that was free until now disappears
    // as soon as it is given that right.
    QVERIFY(!f.command("Modifier")->isVisible());
    // Its right is granted, yet the refusal hides it: both have to agree for a command to be
    // allowed.
    f.form->setCommandAllowed(u"Imprimer"_s, false);
    QVERIFY(!f.command("Imprimer")->isVisible());
}

// A condition disables its command whatever the form does next: Modifier,
// Anuller, Valider, the list page, another row.
void TestRecordForm::conditionsHoldThroughTheFormsRefresh()
{
    Fixture f;
    bool confirmable = false;
    int ran = 0;
    // The condition reads the variable by reference, so the test can change the answer later.
    f.form->addCommand({u"Confirmer"_s, u"Confirmer"_s, [&] { ++ran; }, {}, [&] { return confirmable; }});
    // A condition on the current row: no delete of "beta".
    f.form->setCommandCondition(u"Supprimer"_s,
                                [&] { return f.clients.value(u"Nom"_s).toString() != u"beta"_s; });
    f.show();
    QAbstractButton* confirm = f.command("Confirmer");
    // A condition disables its command but leaves it in view; only rights and refusals hide it.
    QVERIFY(confirm->isVisible());
    QVERIFY(!confirm->isEnabled());

    f.click("Modifier");
    QTest::keyClicks(f.editor("Nom"), u"X"_s);
    QVERIFY(!confirm->isEnabled());
    f.click("Anuller");
    QVERIFY(!confirm->isEnabled());
    f.click("Modifier");
    QTest::keyClicks(f.editor("Nom"), u"Y"_s);
    f.click("Valider");
    QVERIFY(!confirm->isEnabled());
    f.form->showRecordPage();
    f.form->showListPage();
    QVERIFY(!confirm->isEnabled());
    f.clients.moveTo(2);
    QVERIFY(!confirm->isEnabled());
    // Clicked while disabled: the count has to stay at 0.
    confirm->click();
    QCOMPARE(ran, 0);

    // Nothing tells the form that a plain variable changed, so refreshCommands() has to be called
    // for the condition to be asked again.
    confirmable = true;
    f.form->refreshCommands();
    QVERIFY(confirm->isEnabled());
    f.click("Confirmer");
    QCOMPARE(ran, 1);
    // Enabled by its condition, it still waits while a row is edited.
    f.click("Modifier");
    QTest::keyClicks(f.editor("Nom"), u"Z"_s);
    QVERIFY(!confirm->isEnabled());
    f.click("Anuller");
    QVERIFY(confirm->isEnabled());

    // The row-bound condition follows the current row by itself.
    QVERIFY(f.command("Supprimer")->isEnabled());
    // Row 1 is "beta", which the condition refuses; moving is enough here, with no
    // refreshCommands().
    f.clients.moveTo(1);
    QVERIFY(!f.command("Supprimer")->isEnabled());
    f.clients.moveTo(0);
    QVERIFY(f.command("Supprimer")->isEnabled());
}

// A client's debtors on a tab of their own: commands over a grid with its
// columns, editors and footers, the commands under the form's rights and
// conditions like the bar's.
void TestRecordForm::detailTabInOneCall()
{
    Fixture f;
    Dataset debtors(f.db.connection(), u"Debiteur"_s);
    debtors.setTable(&test::testTable("Debiteur"));
    // The parameter takes its value from the master's field of the same name, so the detail holds
    // only the current client's debtors: two for the first client, one for the second.
    debtors.setSql(u"select * from Debiteur where Num_Client = :Num_Client order by Num_Debiteur"_s);
    debtors.setMaster(&f.clients, {u"Num_Client"_s});
    QStringList ran;
    bool canAdd = true;
    // Only a debtor owing something may be deleted: a condition on the detail's row.
    const auto owes = [&debtors] {
        // The form is shown before the detail is opened, so the condition may be asked with no row
        // there; this is tested before the amount is read.
        return debtors.isActive() && !debtors.isEmpty() && debtors.value(u"Montant"_s).value<db::Money>() > db::Money();
    };
    // A column gives its field, caption, width, pick list and whether it is read-only. The whole
    // chain ends as the grid itself, which the test keeps for its checks.
    widgets::DataGrid* g =
        f.form->addDetailTab(u"Débiteurs"_s, debtors, u"G_Debiteur"_s)
            .column(u"Num_Debiteur"_s, u"N°"_s, 45, {}, true)
            .column(u"Nom"_s, u"Nom"_s, 0, {u"D11"_s, u"D12"_s, u"D99"_s})
            .column(u"Montant"_s, QString())
            .count(u"Num_Debiteur"_s)
            .sum(u"Montant"_s)
            .command({u"Debiteur_Cree"_s, u"Créé"_s, [&] { ran << u"Cree"_s; }, {}, [&] { return canAdd; }})
            .command({u"Debiteur_Supprimer"_s, u"Supprimer"_s, [&] { ran << u"Supprimer"_s; },
                      u"Debiteur_Supprimer"_s, owes})
            .command({u"Debiteur_Imprimer"_s, u"Imprimer"_s, {}, {}, {}});
    f.form->setTabsAtBottom(true);
    // Debiteur_Supprimer names a right, and without a lookup it would not be allowed; this one
    // grants everything.
    f.form->setRights([](const QString&) { return true; });
    f.show();
    debtors.open();

    QCOMPARE(g->objectName(), u"G_Debiteur"_s);
    QCOMPARE(f.form->recordTabs()->tabPosition(), QTabWidget::South);
    // Tabs 0 and 1 are the form's own, so the detail comes third, at index 2.
    QCOMPARE(f.form->recordTabs()->tabText(2), u"Débiteurs"_s);
    QVERIFY(f.form->recordTabs()->widget(2)->isAncestorOf(g));
    QCOMPARE(g->columns().size(), 3);
    QCOMPARE(g->model()->headerData(0, Qt::Horizontal).toString(), u"N°"_s);
    QCOMPARE(g->model()->headerData(2, Qt::Horizontal).toString(), u"Montant"_s); // the field's label
    QCOMPARE(g->pickList(u"Nom"_s), (QStringList{u"D11"_s, u"D12"_s, u"D99"_s}));
    // Column 0 was declared read-only by its last argument; column 1 left it out and can be
    // edited.
    QVERIFY(!(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(g->model()->flags(g->model()->index(0, 1)) & Qt::ItemIsEditable);
    QCOMPARE(g->rowCount(), 2);
    QCOMPARE(g->footerText(u"Num_Debiteur"_s), u"2"_s);
    QCOMPARE(g->footerValue(u"Montant"_s).value<db::Money>(), db::Money::fromUnits(3000));

    f.form->recordTabs()->setCurrentIndex(2);
    f.form->showRecordPage();
    f.form->recordTabs()->setCurrentIndex(2);
    // Waits, with events running, until the width is 45, as it need not be set at once.
    QTRY_COMPARE(g->view()->horizontalHeader()->sectionSize(0), 45);

    // The row's commands, in order, before the grid; the form knows them.
    const QList<QPushButton*> buttons = f.form->recordTabs()->widget(2)->findChildren<QPushButton*>();
    // findChildren() gives the buttons in the order they were made, so the index follows the
    // command() calls: Créé, Supprimer, Imprimer. Exactly three also means that the grid adds no
    // push button of its own.
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons[0]->text(), u"Créé"_s);
    QCOMPARE(f.form->command(u"Debiteur_Cree"_s), buttons[0]);
    QVERIFY(buttons[0]->isEnabled());
    QVERIFY(!f.form->command(u"Debiteur_Imprimer"_s)->isEnabled()); // no action yet
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QCOMPARE(ran, (QStringList{u"Cree"_s, u"Supprimer"_s}));

    // The detail's own row and values are followed too.
    QVERIFY(buttons[1]->isEnabled());
    debtors.edit();
    // The condition wants strictly more than zero, so a zero amount disables Supprimer before
    // anything is posted; cancel() brings back the old amount and the command with it.
    debtors.setValue(u"Montant"_s, QVariant::fromValue(db::Money()));
    QVERIFY(!buttons[1]->isEnabled());
    debtors.cancel();
    QVERIFY(buttons[1]->isEnabled());

    // This change alone updates nothing; it is the move to another client that makes it count.
    canAdd = false;
    f.clients.moveTo(1); // another client: the conditions are asked again
    QVERIFY(!buttons[0]->isEnabled());
    QCOMPARE(g->rowCount(), 1);
    f.form->setRights([](const QString& right) { return right != u"Debiteur_Supprimer"_s; });
    QVERIFY(!buttons[1]->isVisible());
    // Anuller has no right attached, so the new lookup leaves it in view.
    QVERIFY(f.form->command(u"Anuller"_s)->isVisible());
}

void TestRecordForm::unknownCommandNamesFail_data()
{
    QTest::addColumn<int>("call");
    // The number picks the call in the switch of the test: each of the four has to refuse an
    // unknown name.
    QTest::newRow("rename") << 0;
    QTest::newRow("allow") << 1;
    QTest::newRow("right") << 2;
    QTest::newRow("condition") << 3;
}

void TestRecordForm::unknownCommandNamesFail()
{
#ifndef QT_NO_DEBUG
    // QSKIP leaves the function, so the rest is tried only in builds that define QT_NO_DEBUG.
    QSKIP("A debug build asserts on the unknown name before it throws.");
#endif
    QFETCH(int, call);
    Fixture f;
    // The standard "Annuler" command is named Anuller: "Annuler" is no command.
    const QString bad = u"Annuler"_s;
    try {
        switch (call) {
        case 0: f.form->renameCommand(bad, u"Debiteur_Annuler"_s); break;
        case 1: f.form->setCommandAllowed(bad, false); break;
        case 2: f.form->setCommandRight(bad, u"Client_Annuler"_s); break;
        default: f.form->setCommandCondition(bad, [] { return false; }); break;
        }
        // Reached only when the call did not throw; QFAIL then leaves the function.
        QFAIL("an unknown command name was accepted");
    } catch (const std::logic_error& e) {
        // The message has to quote the name it was given, so that a misspelt one can be found.
        QVERIFY2(QString::fromUtf8(e.what()).contains(u"\"Annuler\""_s), e.what());
    }
    // Nothing changed: the real command keeps its name and its state.
    QVERIFY(f.command("Anuller"));
    f.show();
    // The full list shows that neither the refusal nor the false condition reached another
    // command.
    QCOMPARE(f.enabled(), Browsing);
}

void TestRecordForm::closingCancelsThePendingEdit_data()
{
    QTest::addColumn<bool>("closeDataset");
    QTest::newRow("closes the dataset") << true;
    QTest::newRow("owner keeps it open") << false;
}

void TestRecordForm::closingCancelsThePendingEdit()
{
    QFETCH(bool, closeDataset);
    Fixture f;
    // Decides only whether the dataset is closed along with the form; the pending edit is
    // cancelled either way.
    f.form->setCloseDatasetOnClose(closeDataset);
    f.show();
    f.click("Modifier");
    QTest::keyClicks(f.editor("Nom"), u"Z"_s);
    QCOMPARE(f.clients.state(), Dataset::Edit);
    f.form->close();
    // The typed change is dropped without a question.
    QVERIFY(f.messages.said().isEmpty());
    QCOMPARE(f.stored(1), u"Alpha/Alger"_s);
    QCOMPARE(f.clients.isActive(), !closeDataset);
    if (!closeDataset) {
        QCOMPARE(f.clients.state(), Dataset::Browse);
        QCOMPARE(f.clients.value(u"Nom"_s), QVariant(u"Alpha"_s));
    }
    QCOMPARE(f.form->result(), int(QDialog::Rejected));

    // "Fermer" closes it with Cancel too.
    f.show();
    // A closed form can be shown again, and showing it opens the dataset once more.
    QVERIFY(f.clients.isActive());
    f.click("Fermer");
    QVERIFY(!f.form->isVisible());
    QCOMPARE(f.form->result(), int(QDialog::Rejected));
}

// The focus leaves the note while the form's children go: the form, half
// destroyed by then, hears nothing of it.
void TestRecordForm::destroyedWithANoteFocused()
{
    Fixture f;
    int calls = 0;
    f.form->onNoteFocus([&calls](bool) { ++calls; });
    int commandUpdates = 0;
    // The condition serves as a probe: it is asked when the form updates its commands, so it
    // counts these updates.
    f.form->addCommand({u"Suivi"_s, u"Suivi"_s, [] {}, {}, [&commandUpdates] {
                            ++commandUpdates;
                            return true;
                        }});
    f.show();
    f.click("Modifier");
    f.form->recordTabs()->setCurrentIndex(1);
    f.editor("Note")->setFocus();
    QTest::keyClicks(f.editor("Note"), u"en cours"_s);
    // One call for entering the note; the focus has not left it yet.
    QCOMPARE(calls, 1);
    QVERIFY(f.clients.isEditing());
    // Set back to zero so that only calls made by the destruction are counted.
    calls = 0;
    commandUpdates = 0;
    // Destroys the form alone: the dataset, a member of the fixture, goes on with its edit open.
    f.form.reset();
    QCOMPARE(calls, 0);
    QCOMPARE(commandUpdates, 0);
    // The dataset, the owner's, lives on: its edit is still to be decided.
    QVERIFY(f.clients.isEditing());
    f.clients.cancel();
    // Cancelling changes the dataset's state, which a living form would follow by updating its
    // commands. Once destroyed, it must no longer be told.
    QCOMPARE(commandUpdates, 0);
}

// Takes pictures of the list page and of both tabs of the first client; it compares nothing
// itself.
void TestRecordForm::screenshots()
{
    Fixture f;
    f.show();
    f.h.screenshot(u"widgets-recordform-list"_s);
    f.doubleClickRow(0);
    f.h.screenshot(u"widgets-recordform-record"_s);
    f.form->recordTabs()->setCurrentIndex(1);
    f.h.screenshot(u"widgets-recordform-record-2"_s);
}

QTEST_MAIN(TestRecordForm)
#include "tst_recordform.moc"
