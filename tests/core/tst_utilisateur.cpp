// The users window, its copy dialog and the task catalogue.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.

#include "tst_data1_fixture.h"

#include "core/Passwords.h"
#include "core/U_Charger_Tache_User.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_Utilisateur.h"
#include "core/U_tache.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::widgets::DataGrid;
using tulm::widgets::ScopedMessages;
using tulm::widgets::ScopedModalRunner;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;
using Said = ScriptedMessages::Said;

namespace {

// Tells refuse() which trigger dialect to write.
bool onPostgres()
{
    return tulm::test::TestDatabase::engine() == tulm::db::Engine::Postgres;
}

// Makes the database refuse a statement, as a failing server would: a
// trigger raising an error on `event` ("insert" or "delete") of `table`
// when `condition` (on new./old.) holds.
void refuse(Fixture& f, const QString& table, const QString& event, const QString& condition)
{
    // The name comes from the table and the event, such as "refus_utilisateur_delete". One
    // database can hold one refusal for each pair; a second for the same pair would clash with the
    // first.
    const QString name = u"refus_"_s + table + u"_"_s + event;
    if (onPostgres()) {
        // A row trigger that runs before the statement returns the row PostgreSQL goes on with,
        // and returning null would skip the row without an error. A delete has no new row, so it
        // returns the old one.
        const QString row = event == u"delete" ? u"old"_s : u"new"_s;
        // The condition is pasted in as SQL, so the caller writes its own quotes, as in new.tache
        // = 'B_Client'. The arg() with several arguments fills the places in one pass, so a %
        // inside the condition is not replaced again.
        f.setup().exec(u"create function %1() returns trigger language plpgsql as $$ begin "
                       "if %2 then raise exception 'refus de test'; end if; return %3; end $$"_s
                           .arg(name, condition, row));
        // The trigger and its function share one name, hence %1 in both places. The function has
        // to exist first.
        f.setup().exec(u"create trigger %1 before %2 on %3 for each row execute function %1()"_s.arg(name, event, table));
    } else {
        // SQLite takes the condition in the trigger's when clause and needs no function.
        // raise(abort) undoes the failing statement but leaves an open transaction open, so
        // rolling back the earlier statements is up to the code under test.
        f.setup().exec(u"create trigger %1 before %2 on %3 when %4 begin select raise(abort, 'refus de test'); end"_s
                           .arg(name, event, table, condition));
    }
}

// "tache=valide" of a user's task rows, in task order.
QStringList tasksOf(Fixture& f, const QString& user)
{
    // Reads the table and not the window's dataset, so an edit still pending in the window does
    // not show here.
    tulm::db::Query q(f.setup(), u"select tache, valide from utilisateur_tache where utilisateur = :u order by tache"_s);
    q.bind(u"u"_s, user);
    q.exec();
    QStringList out;
    // SQLite has no boolean type of its own. Asking for Type::Bool gives the same "1" or "0" on
    // both engines.
    while (q.next())
        out << q.value(0).toString() + u"="_s + (q.value(1, tulm::db::Type::Bool).toBool() ? u"1"_s : u"0"_s);
    q.sql().finish();
    return out;
}

// Takes the entries in the form tasksOf() returns: "B_Client=1" gives the task B_Client, granted,
// with button "B B_Client" and forme1 "F_B_Client". Their order does not matter to the checks,
// since tasksOf() sorts.
void giveTasks(Fixture& f, const QString& user, const QStringList& tasks)
{
    for (const QString& t : tasks) {
        const QStringList parts = t.split(u'=');
        tulm::db::Query q(f.setup(), u"insert into utilisateur_tache (utilisateur, tache, button, valide, forme1, "
                                     "type1) values (:u, :t, :b, :v, :f, 'T')"_s);
        q.bind(u"u"_s, user).bind(u"t"_s, parts[0]).bind(u"b"_s, QString(u"B "_s + parts[0]));
        q.bind(u"f"_s, QString(u"F_"_s + parts[0]));
        // value(1) gives an empty string when an entry has no "=", so such a task is inserted
        // without the right instead of reading past the end of the list.
        q.bind(u"v"_s, parts.value(1) == u"1", tulm::db::Type::Bool);
        q.exec();
    }
}

// Finds the column by its field name in any case, so the tests do not depend on the order of the
// columns. An unknown field gives an invalid index, which reads as an empty text.
QModelIndex cell(DataGrid* grid, int row, const QString& field)
{
    const auto* model = grid->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->fieldName(c).compare(field, Qt::CaseInsensitive) == 0)
            return model->index(row, c);
    return {};
}

// Types into a cell through the grid's own editor and validates it with Enter.
void typeInCell(DataGrid* grid, int row, const QString& field, const QString& text)
{
    QTableView* view = grid->view();
    const QModelIndex index = cell(grid, row, field);
    view->setCurrentIndex(index);
    // Enter may have opened the next cell's editor; moving here closed it
    // (it goes later), so the editor wanted is the one with the focus.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // A focused line edit is used only when it lies inside this grid's viewport; one in the other
    // grid or elsewhere in the window would take the keys instead.
    if (!editor || !view->viewport()->isAncestorOf(editor)) {
        view->edit(index);
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    }
    // In a helper this macro returns from the helper alone: the test is marked as failed, but the
    // calling code goes on with its next line.
    QVERIFY2(editor, qPrintable(u"no editor on "_s + field));
    // The first key then replaces the old content. Correcting "agent1" to "agent9" gives "agent9",
    // not the two joined.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    // The view deletes a closed editor from the event loop, not during the key press. The QPointer
    // turns null at that moment, and QTRY_VERIFY keeps the loop running until then, so the next
    // step does not meet the old editor.
    QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!open);
}

// The users window of a fresh database, with scripted messages and dialogs.
struct Users {
    // The order of the members matters. They are destroyed from the last to the first, so the
    // window goes while the scripts and the database still exist, and each scoped object goes
    // before the script it was given.
    Fixture f;
    ScriptedMessages messages;
    ScriptedModalRunner runner;
    ScopedMessages scopedMessages{messages};
    ScopedModalRunner scopedRunner{runner};
    // Empty until show(), so that a test can prepare rows before the window reads them. The
    // helpers below use it unchecked and need show() first.
    std::unique_ptr<TF_Utilisateur> w;

    // Every user has a password, as the users window requires.
    explicit Users(const QStringList& users = {u"admin"_s, u"agent1"_s, u"agent2"_s}) : f(users)
    {
        // Without a where clause all users get the same hash of "Depart-1". A test that needs a
        // user without a password empties the column afterwards, before show().
        f.setup().exec(u"update utilisateur set pass = :p"_s,
                       {{u"p"_s, tulm::core::hashPassword(u"Depart-1"_s, tulm::core::Strength::Minimal)}});
    }

    void show()
    {
        w = std::make_unique<TF_Utilisateur>();
        w->show();
        // typePassword() takes its click positions from visualRect(), which needs a window that is
        // laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    DataGrid* users() const { return w->cxGrid_Utilisateur; }
    DataGrid* tasks() const { return w->cxGrid_Tache; }
    QAbstractButton* nav(const QString& name) const { return w->Navigateur_Utilisateur->button(name); }
    // Searches the rows the grid shows now. A missing user gives -1, which deletingAUser() uses to
    // see that the row has left the grid.
    int rowOf(const QString& user) const
    {
        for (int r = 0; r < users()->rowCount(); ++r)
            if (cell(users(), r, u"utilisateur"_s).data().toString() == user)
                return r;
        return -1;
    }
    void select(const QString& user)
    {
        const int row = rowOf(user);
        QVERIFY(row >= 0);
        users()->view()->setCurrentIndex(cell(users(), row, u"utilisateur"_s));
        // Moving the grid's current cell has to move the dataset's cursor as well, because the
        // tasks listed beside it are those of the dataset's current user.
        QCOMPARE(w->utilisateur.value(u"utilisateur"_s).toString(), user);
    }
    // Types a password in the masked column of a row (double click, text, Enter).
    void typePassword(int row, const QString& text)
    {
        QTableView* view = users()->view();
        const QModelIndex index = cell(users(), row, u"Mot_de_Passe"_s);
        // The first click of a user's double click, then the second.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        // Looked up by object name, so that the editor of another column is not taken for the
        // password editor.
        QPointer<QLineEdit> editor = view->viewport()->findChild<QLineEdit*>(u"Mot_de_Passe"_s);
        QVERIFY(editor);
        QCOMPARE(editor->echoMode(), QLineEdit::Password);
        // The editor opens empty even for a user who has a password: neither the hash nor the mask
        // is offered for editing.
        QVERIFY(editor->text().isEmpty());
        // An empty text sends no key at all, so the Enter that follows validates an empty entry,
        // the case passwordEntry() needs.
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor);
    }
    // A null column and an empty one both come back as an empty string, so either reads as no
    // password.
    QString storedPass(const QString& user)
    {
        return f.scalar(u"select pass from utilisateur where utilisateur = :u"_s, {{u"u"_s, user}}).toString();
    }
    // Every text the grids hold, as the view and an export would read it.
    QStringList gridTexts() const
    {
        QStringList out;
        for (DataGrid* grid : {users(), tasks()}) {
            const auto* model = grid->model();
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole)})
                        out << model->index(r, c).data(role).toString();
        }
        return out;
    }
};

} // namespace

// The tests follow one pattern: rows are prepared by SQL, the window is shown, the test acts
// through grids and buttons, then the messages and the tables are compared. Each test and each
// data row builds a fresh database, so nothing carries over between them.
class TestUtilisateur : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void layoutAndLaterTransfer();
    void newUserIsAdminInTheRankingWithAHashedPassword();
    void passwordEntry_data();
    void passwordEntry();
    void userWithoutAPasswordIsNotSaved_data();
    void userWithoutAPasswordIsNotSaved();
    void duplicateNameIsRefused_data();
    void duplicateNameIsRefused();
    void existingNameCannotBeChanged();
    void enterAfterTheNameMovesOn();
    void seedingAddsOnlyMissingTasks();
    void copyingRights_data();
    void copyingRights();
    void deletingAUser_data();
    void deletingAUser();
    void closingPostsPendingEdits();
    void rightsFindShowsExactlyTheMatchingRights();
    void taskCatalogue();

private:
    QTemporaryDir m_config;
};

void TestUtilisateur::initTestCase()
{
    data1test::isolateWorkstation(m_config);
}

void TestUtilisateur::layoutAndLaterTransfer()
{
    Users u;
    // Leaves one user with a password and one without, to compare the masked column for both.
    u.f.setup().exec(u"update utilisateur set pass = '' where utilisateur = 'agent2'"_s);
    giveTasks(u.f, u"admin"_s, {u"B_Client=1"_s, u"B_Societe=0"_s, u"Client_Ajoutter=1"_s});
    u.show();
    QCOMPARE(u.w->objectName(), u"F_Utilisateur"_s);
    // The global pointer follows the life of the window object. The end of the test checks that it
    // is null once the object is destroyed.
    QCOMPARE(F_Utilisateur, u.w.get());

    const auto captions = [](DataGrid* grid) {
        QStringList out;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            out << grid->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    QCOMPARE(captions(u.users()), QStringList({u"Utilisateur"_s, u"Mot de Passe"_s, u"Annexe"_s, u"Taux"_s}));
    QCOMPARE(captions(u.tasks()), QStringList({u"Select"_s, u"Les Droits"_s}));
    // The first user is current and its tasks are listed, counted in the footer.
    QCOMPARE(u.w->utilisateur.value(u"utilisateur"_s).toString(), u"admin"_s);
    QCOMPARE(u.tasks()->rowCount(), 3);
    QCOMPARE(u.tasks()->footerText(u"tache"_s), u"3"_s);
    QVERIFY(u.tasks()->model()->flags(cell(u.tasks(), 0, u"valide"_s)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(u.tasks()->model()->flags(cell(u.tasks(), 0, u"tache"_s)) & Qt::ItemIsEditable));
    // The mask says only that a password is stored. agent2 was emptied above, so its cell stays
    // blank.
    QCOMPARE(cell(u.users(), u.rowOf(u"agent1"_s), u"Mot_de_Passe"_s).data().toString(), TF_Utilisateur::Masque);
    QCOMPARE(cell(u.users(), u.rowOf(u"agent2"_s), u"Mot_de_Passe"_s).data().toString(), QString());

    QVERIFY(!u.w->Transfert_Debiteur->isEnabled());
    QCOMPARE(u.w->Transfert_Debiteur->text(), u"Transfert Debiteur"_s);
    QCOMPARE(u.w->Transfert_Debiteur->toolTip(), TF_PRINCIPAL::ProchaineVersion);
    QCOMPARE(u.w->Ajouter_Taches->text(), u" Ajouter les Taches"_s);
    // With nothing to save or cancel after opening, both buttons are off: filling the grids must
    // not start an edit by itself.
    QVERIFY(!u.nav(u"Enregistrer"_s)->isEnabled());
    QVERIFY(!u.nav(u"Annuler"_s)->isEnabled());
    QVERIFY(u.w->grab().save(tulm::test::screenshotFolder() + u"/utilisateur-F_Utilisateur.png"_s));

    // Closing hides the window and closes its two datasets, but the object lives on until reset(),
    // which is why its members can still be read here.
    u.w->Fermer->click();
    QVERIFY(!u.w->isVisible());
    QVERIFY(!u.w->utilisateur.isActive());
    QVERIFY(!u.w->utilisateur_tache.isActive());
    u.w.reset();
    QCOMPARE(F_Utilisateur, nullptr);
}

void TestUtilisateur::newUserIsAdminInTheRankingWithAHashedPassword()
{
    Users u;
    const QString password = u"Nouveau-Mot 7"_s;
    // Counted before the window exists, for comparison at the end: the session has its own
    // dataset, apart from the window's.
    const int sessionUsers = u.f.d().utilisateur.recordCount();
    u.show();

    u.nav(u"Inserer"_s)->click();
    QCOMPARE(u.w->utilisateur.state(), Dataset::Insert);
    // Typing starts in the new row's name.
    auto* name = u.users()->view()->viewport()->findChild<QLineEdit*>();
    QVERIFY(name);
    QTest::keyClicks(name, u"nadia"_s);
    QPointer<QLineEdit> open(name);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(!open);
    // The dataset stands on the new record, so the grid row is worked out from its record number
    // rather than searched by name.
    const int row = u.users()->gridRow(u.w->utilisateur.recNo());
    u.typePassword(row, password);
    QCOMPARE(cell(u.users(), row, u"Mot_de_Passe"_s).data().toString(), TF_Utilisateur::Masque);
    typeInCell(u.users(), row, u"Annexe"_s, u"Oran"_s);
    // Nothing has touched Taux yet, so the tick is the default of a new user. The admin column is
    // not in the grid at all, and the true read back below was not typed either.
    QCOMPARE(cell(u.users(), row, u"Taux"_s).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    u.nav(u"Enregistrer"_s)->click();
    QCOMPARE(u.w->utilisateur.state(), Dataset::Browse);
    QVERIFY(u.messages.said().isEmpty());

    const QVariantList stored = u.f.row(u"select admin, Taux, Annexe, pass from utilisateur where utilisateur = 'nadia'"_s,
                                        {tulm::db::Type::Bool, tulm::db::Type::Bool, tulm::db::Type::Text,
                                         tulm::db::Type::Text});
    QCOMPARE(stored.value(0).toBool(), true);
    QCOMPARE(stored.value(1).toBool(), true);
    QCOMPARE(stored.value(2).toString(), u"Oran"_s);
    const QString hash = stored.value(3).toString();
    // On failure just the first 12 characters are printed: the 10 of "$argon2id$" and two more,
    // enough to tell the kind of hash without printing it whole.
    QVERIFY2(hash.startsWith(u"$argon2id$"_s), qPrintable(hash.left(12)));
    // Argon2 hashes carry a random salt, so the same password gives another text each time. It has
    // to be verified, not compared.
    QCOMPARE(tulm::core::verifyPassword(hash, password), tulm::core::PasswordCheck::Right);

    // Neither the password nor its hash is anywhere in the grids.
    const QStringList texts = u.gridTexts();
    // Comes before the loop as a guard: with empty grids the loop would pass without looking at
    // anything.
    QVERIFY(texts.contains(TF_Utilisateur::Masque));
    for (const QString& t : texts) {
        QVERIFY(!t.contains(password));
        QVERIFY(!t.contains(u"$argon2"_s));
    }

    // The logged-in session knows nothing of the new user until the next login.
    QCOMPARE(u.f.d().utilisateur.recordCount(), sessionUsers);
    QCOMPARE(u.f.d().currentUser(), u"admin"_s);
}

void TestUtilisateur::passwordEntry_data()
{
    QTest::addColumn<bool>("hadPassword");
    QTest::addColumn<QString>("typed");

    QTest::newRow("empty entry keeps the hash") << true << QString();
    QTest::newRow("new password replaces the hash") << true << u"Autre-2"_s;
    QTest::newRow("first password") << false << u"Premier-1"_s;
    QTest::newRow("empty entry, still none") << false << QString();
}

void TestUtilisateur::passwordEntry()
{
    QFETCH(bool, hadPassword);
    QFETCH(QString, typed);

    Users u;
    // A user who had a password gets one different from the "Depart-1" of the others, and a user
    // without one gets an empty column.
    const QString old = hadPassword ? tulm::core::hashPassword(u"Ancien-1"_s, tulm::core::Strength::Minimal) : QString();
    u.f.setup().exec(u"update utilisateur set pass = :p where utilisateur = 'agent1'"_s, {{u"p"_s, old}});
    const QString others = u.storedPass(u"agent2"_s);
    u.show();
    u.select(u"agent1"_s);
    const int row = u.rowOf(u"agent1"_s);
    u.typePassword(row, typed);
    // An empty entry does not even start an edit.
    QCOMPARE(u.w->utilisateur.isEditing(), !typed.isEmpty());
    // After an empty entry no edit is open and the button may be off, so it is clicked only when
    // there is something to save.
    if (u.nav(u"Enregistrer"_s)->isEnabled())
        u.nav(u"Enregistrer"_s)->click();
    QVERIFY(u.messages.said().isEmpty());

    const QString stored = u.storedPass(u"agent1"_s);
    if (typed.isEmpty()) {
        // Compares the stored text itself. A new hash of the same old password would verify just
        // as well but fail here.
        QCOMPARE(stored, old);
    } else {
        QVERIFY(stored.startsWith(u"$argon2id$"_s));
        QCOMPARE(tulm::core::verifyPassword(stored, typed), tulm::core::PasswordCheck::Right);
    }
    // Of the four cases, only the one with no old password and nothing typed leaves the cell
    // blank.
    QCOMPARE(cell(u.users(), row, u"Mot_de_Passe"_s).data().toString(),
             hadPassword || !typed.isEmpty() ? TF_Utilisateur::Masque : QString());
    // The other users keep theirs.
    QCOMPARE(u.storedPass(u"agent2"_s), others);
}

void TestUtilisateur::userWithoutAPasswordIsNotSaved_data()
{
    QTest::addColumn<bool>("newUser");
    QTest::addColumn<QString>("typed"); // in "Mot de Passe"

    QTest::newRow("new user, no password") << true << QString();
    // Five characters, one short of the limit. The end of the test saves with "abc123", which has
    // exactly six.
    QTest::newRow("new user, too short") << true << u"abc12"_s;
    // Here just Annexe is edited. The save is still refused, because the row it would write has no
    // password.
    QTest::newRow("user of an older database, without one") << false << QString();
    QTest::newRow("existing user, too short") << false << u"abc"_s;
}

void TestUtilisateur::userWithoutAPasswordIsNotSaved()
{
    QFETCH(bool, newUser);
    QFETCH(QString, typed);
    const QString user = newUser ? u"nadia"_s : u"agent1"_s;
    // A short password is refused as it is typed, and the row still has none.
    QList<Said> said;
    // The messages are listed in the order they have to come: "abc" gives the length error as it
    // is entered and then the missing password on saving, while an empty entry gives the second
    // one alone.
    if (!typed.isEmpty())
        said << Said{ScriptedMessages::Error, u"Le mot de passe doit compter au moins 6 caractères."_s};
    said << Said{ScriptedMessages::Error,
                 u"Saisissez le mot de passe de l'utilisateur « %1 » (au moins 6 caractères)."_s.arg(user)};

    Users u;
    u.f.setup().exec(u"update utilisateur set pass = '' where utilisateur = 'agent1'"_s);
    const QString agent2 = u.storedPass(u"agent2"_s);
    u.show();
    int row = -1;
    if (newUser) {
        u.nav(u"Inserer"_s)->click();
        // The new record has no name yet, so rowOf() could not find it.
        row = u.users()->gridRow(u.w->utilisateur.recNo());
        typeInCell(u.users(), row, u"utilisateur"_s, u"nadia"_s);
    } else {
        u.select(u"agent1"_s);
        row = u.rowOf(u"agent1"_s);
    }
    // "Oran" marks the row, so counting it in the table shows whether the save went through, for a
    // new user and an existing one alike.
    typeInCell(u.users(), row, u"Annexe"_s, u"Oran"_s);
    if (!typed.isEmpty())
        u.typePassword(row, typed);
    u.nav(u"Enregistrer"_s)->click();

    QCOMPARE(u.messages.said(), said);
    // The refused row stays in edit with what was typed, which is what lets the second part of the
    // test add a password and save again.
    QVERIFY(u.w->utilisateur.isEditing());
    QCOMPARE(u.f.count(u"select count(*) from utilisateur where Annexe = 'Oran'"_s), 0);
    QCOMPARE(u.f.count(u"select count(*) from utilisateur"_s), 3);

    // With a password of six characters it is saved.
    u.typePassword(row, u"abc123"_s);
    u.nav(u"Enregistrer"_s)->click();
    // Compared with the same list as before: the successful save adds no message.
    QCOMPARE(u.messages.said(), said);
    QCOMPARE(u.f.scalar(u"select Annexe from utilisateur where utilisateur = :u"_s, {{u"u"_s, user}}).toString(), u"Oran"_s);
    QCOMPARE(tulm::core::verifyPassword(u.storedPass(user), u"abc123"_s), tulm::core::PasswordCheck::Right);
    QCOMPARE(u.storedPass(u"agent2"_s), agent2);
}

void TestUtilisateur::duplicateNameIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::newRow("same name") << u"agent1"_s << u"agent1"_s;
    // The surrounding spaces do not make another name, and the message quotes the trimmed one.
    QTest::newRow("same name with spaces") << u" agent1 "_s << u"agent1"_s;
}

void TestUtilisateur::duplicateNameIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);

    Users u;
    u.show();
    u.nav(u"Inserer"_s)->click();
    const int row = u.users()->gridRow(u.w->utilisateur.recNo());
    typeInCell(u.users(), row, u"utilisateur"_s, typed);
    typeInCell(u.users(), row, u"Annexe"_s, u"Blida"_s);
    u.nav(u"Enregistrer"_s)->click();

    // No password was typed either, yet this is the one message: the name is checked before the
    // password.
    QCOMPARE(u.messages.said(), QList<Said>({{ScriptedMessages::Error, u"L'utilisateur « %1 » existe déjà."_s.arg(name)}}));
    // Nothing was written; the new row waits, with what was typed, to be corrected or cancelled.
    QCOMPARE(u.w->utilisateur.state(), Dataset::Insert);
    QCOMPARE(u.f.count(u"select count(*) from utilisateur where utilisateur = :u"_s, {{u"u"_s, name}}), 1);
    // This is the value the fixture gave agent1. Finding it, and not "Blida", shows that the
    // refused insert did not overwrite the existing user.
    QCOMPARE(u.f.scalar(u"select Annexe from utilisateur where utilisateur = :u"_s, {{u"u"_s, name}}).toString(),
             u"Annexe agent1"_s);
    QCOMPARE(u.w->utilisateur.value(u"Annexe"_s).toString(), u"Blida"_s);

    // A free name goes through.
    typeInCell(u.users(), row, u"utilisateur"_s, u"agent9"_s);
    u.typePassword(row, u"Mot-de-passe-9"_s);
    u.nav(u"Enregistrer"_s)->click();
    // Still the one message of the first attempt, so the corrected row was saved without another.
    QCOMPARE(u.messages.said().size(), 1);
    QCOMPARE(u.f.scalar(u"select Annexe from utilisateur where utilisateur = 'agent9'"_s).toString(), u"Blida"_s);
}

void TestUtilisateur::existingNameCannotBeChanged()
{
    Users u;
    u.show();
    u.select(u"agent1"_s);
    QTableView* view = u.users()->view();
    const QModelIndex name = cell(u.users(), u.rowOf(u"agent1"_s), u"utilisateur"_s);
    QVERIFY(!(name.flags() & Qt::ItemIsEditable));
    view->setFocus();
    view->setCurrentIndex(name);
    // F2, plain typing and a double click are tried in turn, and none of them may open an editor
    // or put the dataset in edit.
    QTest::keyClick(view, Qt::Key_F2);
    QTest::keyClicks(view, u"zz"_s);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(name).center());
    QVERIFY(!view->viewport()->findChild<QLineEdit*>());
    QVERIFY(!u.w->utilisateur.isEditing());
    QCOMPARE(name.data().toString(), u"agent1"_s);

    // The other columns of the row stay editable, the name still not.
    typeInCell(u.users(), u.rowOf(u"agent1"_s), u"Annexe"_s, u"Tizi"_s);
    // Asked again while the row is being edited. The name can be typed in a row being inserted,
    // but editing another column of an existing row does not unlock it.
    QVERIFY(!(cell(u.users(), u.rowOf(u"agent1"_s), u"utilisateur"_s).flags() & Qt::ItemIsEditable));
    u.nav(u"Enregistrer"_s)->click();
    // One row with the new Annexe under the old name, and still three users: the save updated
    // agent1 and added nobody.
    QCOMPARE(u.f.count(u"select count(*) from utilisateur where utilisateur = 'agent1' and Annexe = 'Tizi'"_s), 1);
    QCOMPARE(u.f.count(u"select count(*) from utilisateur"_s), 3);
}

void TestUtilisateur::enterAfterTheNameMovesOn()
{
    Users u;
    u.show();
    u.nav(u"Inserer"_s)->click();
    const int row = u.users()->gridRow(u.w->utilisateur.recNo());
    typeInCell(u.users(), row, u"utilisateur"_s, u"karim"_s);
    // Enter left the name for a later cell of the same row: what is typed
    // next goes there, never over the name.
    QTableView* view = u.users()->view();
    // typeInCell() comes back only after the name's editor is gone, so this is the cell Enter led
    // to.
    const QModelIndex now = view->currentIndex();
    QCOMPARE(now.row(), row);
    QVERIFY(u.users()->model()->fieldName(now.column()).compare(u"utilisateur"_s, Qt::CaseInsensitive) != 0);
    typeInCell(u.users(), row, u"Annexe"_s, u"Blida"_s);
    QCOMPARE(u.w->utilisateur.value(u"utilisateur"_s).toString(), u"karim"_s);
}

void TestUtilisateur::seedingAddsOnlyMissingTasks()
{
    Users u;
    const qlonglong catalogue = u.f.count(u"select count(*) from tache"_s);
    // A guard for the counts below: with an empty catalogue they would agree even if the button
    // did nothing.
    QVERIFY(catalogue > 100);
    giveTasks(u.f, u"agent2"_s, {u"B_Client=1"_s});
    u.show();

    // A new user is saved first, then gets every task, none granted.
    u.nav(u"Inserer"_s)->click();
    const int row = u.users()->gridRow(u.w->utilisateur.recNo());
    typeInCell(u.users(), row, u"utilisateur"_s, u"karim"_s);
    u.typePassword(row, u"Karim-2024"_s);
    // Clicked while the row is still being inserted. The button has to post the user itself, which
    // the return to Browse confirms.
    u.w->Ajouter_Taches->click();
    QVERIFY(u.messages.said().isEmpty());
    QCOMPARE(u.w->utilisateur.state(), Dataset::Browse);
    QCOMPARE(u.f.count(u"select count(*) from utilisateur where utilisateur = 'karim'"_s), 1);
    QCOMPARE(u.f.count(u"select count(*) from utilisateur_tache where utilisateur = 'karim'"_s), catalogue);
    QCOMPARE(u.f.count(u"select count(*) from utilisateur_tache where utilisateur = 'karim' and valide = :v"_s,
                       {{u"v"_s, true}}),
             0);
    QCOMPARE(u.tasks()->rowCount(), int(catalogue));
    QCOMPARE(u.tasks()->footerText(u"tache"_s), QString::number(catalogue));

    // A right granted, then seeding again: nothing added, the grant kept.
    const QModelIndex first = cell(u.tasks(), 0, u"valide"_s);
    const QString firstTask = cell(u.tasks(), 0, u"tache"_s).data().toString();
    // The tick is written to the table at once, without the save button, so the next seeding meets
    // a granted row.
    QVERIFY(u.tasks()->model()->setData(first, Qt::Checked, Qt::CheckStateRole));
    u.w->Ajouter_Taches->click();
    QCOMPARE(u.f.count(u"select count(*) from utilisateur_tache where utilisateur = 'karim'"_s), catalogue);
    // The filter keeps the granted tasks. A single entry means that seeding neither reset the
    // right nor granted another.
    QCOMPARE(tasksOf(u.f, u"karim"_s).filter(u"=1"_s), QStringList({firstTask + u"=1"_s}));

    // Only a task added to the catalogue since comes in.
    u.f.setup().exec(u"insert into tache (tache, button, forme1, type1) values ('ZZ_Nouvelle', 'b', 'f', 't')"_s);
    u.w->Ajouter_Taches->click();
    // The catalogue was counted before the new task was added, so a complete set is now one more
    // than that count.
    QCOMPARE(u.f.count(u"select count(*) from utilisateur_tache where utilisateur = 'karim'"_s), catalogue + 1);
    // The details come from the catalogue row, while the right itself starts as not granted.
    QCOMPARE(u.f.row(u"select button, forme1, type1, valide from utilisateur_tache where utilisateur = 'karim' "
                     "and tache = 'ZZ_Nouvelle'"_s,
                     {tulm::db::Type::Text, tulm::db::Type::Text, tulm::db::Type::Text, tulm::db::Type::Bool}),
             QVariantList({u"b"_s, u"f"_s, u"t"_s, false}));
    // Another user's rows are not touched.
    QCOMPARE(tasksOf(u.f, u"agent2"_s), QStringList({u"B_Client=1"_s}));

    // The logged-in user's tasks change in the database only: the session
    // keeps what it read at login until the next one.
    QCOMPARE(u.f.d().currentUser(), u"admin"_s);
    // Taken from the session's dataset before the window seeds admin; the same count is expected
    // afterwards, although the table has gained rows.
    const int sessionTasks = u.f.d().utilisateur_tache.recordCount();
    u.select(u"admin"_s);
    u.w->Ajouter_Taches->click();
    QCOMPARE(u.f.count(u"select count(*) from utilisateur_tache where utilisateur = 'admin'"_s), catalogue + 1);
    QCOMPARE(u.f.d().utilisateur_tache.recordCount(), sessionTasks);
}

void TestUtilisateur::copyingRights_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<bool>("validated");
    QTest::addColumn<QString>("refusedTask"); // the server refuses to insert it
    QTest::addColumn<QStringList>("expected"); // agent1's rows afterwards
    QTest::addColumn<bool>("error");

    const QStringList mine{u"B_Rapport=0"_s, u"B_Societe=1"_s};
    // Both lists are in task order, as tasksOf() returns them, whatever the order in which the
    // test inserts the rows.
    const QStringList theirs{u"B_Avocat=0"_s, u"B_Client=1"_s, u"B_Compte=1"_s};
    // None of agent1's own rows remain: copying replaces the rights and does not merge them. For
    // the same reason a source without rows, in the next case, leaves agent1 with none.
    QTest::newRow("from a user with rows") << u"agent2"_s << true << QString() << theirs << false;
    QTest::newRow("from a user without rows") << u"agent3"_s << true << QString() << QStringList() << false;
    QTest::newRow("cancelled") << u"agent2"_s << false << QString() << mine << false;
    // The rows have to survive being copied onto themselves. If they were deleted before being
    // read, nothing would be left to copy.
    QTest::newRow("the same user") << u"agent1"_s << true << QString() << mine << false;
    // In task order B_Client is neither the first nor the last of agent2's rows, so part of the
    // copy may already be done when the error comes. Getting all the old rows back shows that the
    // copy is one transaction.
    QTest::newRow("failure halfway changes nothing") << u"agent2"_s << true << u"B_Client"_s << mine << true;
}

void TestUtilisateur::copyingRights()
{
    QFETCH(QString, picked);
    QFETCH(bool, validated);
    QFETCH(QString, refusedTask);
    QFETCH(QStringList, expected);
    QFETCH(bool, error);

    Users u({u"admin"_s, u"agent1"_s, u"agent2"_s, u"agent3"_s});
    giveTasks(u.f, u"agent1"_s, {u"B_Societe=1"_s, u"B_Rapport=0"_s});
    giveTasks(u.f, u"agent2"_s, {u"B_Client=1"_s, u"B_Avocat=0"_s, u"B_Compte=1"_s});
    // Has to come after giveTasks(): the trigger looks at the task and not at the user, so it
    // would refuse agent2's own B_Client row as well.
    if (!refusedTask.isEmpty())
        refuse(u.f, u"utilisateur_tache"_s, u"insert"_s, u"new.tache = '%1'"_s.arg(refusedTask));
    u.show();
    u.select(u"agent1"_s);

    QString listed;
    // Registered before the click, because the dialog runs inside it. The script captures the
    // locals by reference, which works as they outlive that click.
    u.runner.on(u"F_Charger_Tache_User"_s, [&](QDialog& d) {
        auto& dialog = static_cast<TF_Charger_Tache_User&>(d);
        DataGrid* grid = dialog.cxGrid1;
        for (int r = 0; r < grid->rowCount(); ++r)
            listed += grid->model()->index(r, 0).data().toString() + u" "_s;
        // The source is picked by name, so the test does not rely on its position in the list,
        // which also contains the target user.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == picked)
                grid->view()->setCurrentIndex(grid->model()->index(r, 0));
        if (picked == u"agent2" && validated)
            d.grab().save(tulm::test::screenshotFolder() + u"/utilisateur-F_Charger_Tache_User.png"_s);
        (validated ? dialog.Valider : dialog.Annuler)->click();
        return validated ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    u.w->Charger_Tache_User->click();

    QCOMPARE(u.runner.ran(), QStringList({u"F_Charger_Tache_User"_s}));
    QCOMPARE(listed, u"admin agent1 agent2 agent3 "_s);
    QCOMPARE(tasksOf(u.f, u"agent1"_s), expected);
    // The grid has to show the result without the user being selected again: the copied rows after
    // a success, the old ones after a cancel or a failure.
    QCOMPARE(u.tasks()->rowCount(), expected.size());
    // In all the cases the source keeps its rows; copying does not move them.
    QCOMPARE(tasksOf(u.f, u"agent2"_s), QStringList({u"B_Avocat=0"_s, u"B_Client=1"_s, u"B_Compte=1"_s}));
    if (error) {
        QCOMPARE(u.messages.said().size(), 1);
        QCOMPARE(u.messages.said().first().kind, ScriptedMessages::Error);
        // The text raised by the trigger has to reach the user, so the message carries the reason
        // given by the server.
        QVERIFY(u.messages.said().first().text.contains(u"refus de test"_s));
    } else {
        QVERIFY(u.messages.said().isEmpty());
    }
    // tasksOf() reads just the task and its right, so the remaining columns are compared here. The
    // values are those giveTasks() built for agent2, which shows that the whole row was copied.
    if (picked == u"agent2" && validated && !error)
        QCOMPARE(u.f.row(u"select button, forme1, type1 from utilisateur_tache where utilisateur = 'agent1' "
                         "and tache = 'B_Client'"_s,
                         {tulm::db::Type::Text, tulm::db::Type::Text, tulm::db::Type::Text}),
                 QVariantList({u"B B_Client"_s, u"F_B_Client"_s, u"T"_s}));
}

void TestUtilisateur::deletingAUser_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("serverRefuses");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("questions");

    QTest::newRow("confirmed") << u"agent1"_s << QList<bool>{true} << false << true << 1;
    QTest::newRow("answer no") << u"agent1"_s << QList<bool>{false} << false << false << 1;
    // No answer is prepared and no question is expected: the deletion stops before asking and says
    // nothing.
    QTest::newRow("admin, without a word") << u"admin"_s << QList<bool>{} << false << false << 0;
    QTest::newRow("refused by the server") << u"agent1"_s << QList<bool>{true} << true << false << 1;
}

void TestUtilisateur::deletingAUser()
{
    QFETCH(QString, user);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, serverRefuses);
    QFETCH(bool, deleted);
    QFETCH(int, questions);

    Users u;
    giveTasks(u.f, user, {u"B_Client=1"_s, u"B_Societe=0"_s});
    // The same task under another user: a delete that filtered on the task alone would take this
    // row too.
    giveTasks(u.f, u"agent2"_s, {u"B_Client=1"_s});
    // The trigger is on the user's row, not on the task rows. If the tasks are deleted first, they
    // have to come back when the user cannot be deleted.
    if (serverRefuses)
        refuse(u.f, u"utilisateur"_s, u"delete"_s, u"old.utilisateur = '%1'"_s.arg(user));
    // The confirmation is asked during the click on Supprimer, so the answers have to be queued
    // before it.
    for (bool a : answers)
        u.messages.answerConfirm(a);
    u.show();
    u.select(user);
    u.nav(u"Supprimer"_s)->click();

    // Each prepared answer was used, so the question was really asked.
    QCOMPARE(u.messages.pendingAnswers(), 0);
    int asked = 0;
    for (const Said& s : u.messages.said()) {
        if (s.kind == ScriptedMessages::Confirm) {
            QCOMPARE(s.text, u"Confirmez la Suppression ?"_s);
            ++asked;
        }
    }
    QCOMPARE(asked, questions);
    // Besides the question just the server's refusal may appear: one message when confirmed, two
    // when the server refuses, none for admin.
    QCOMPARE(u.messages.said().size(), questions + (serverRefuses ? 1 : 0));
    QCOMPARE(u.f.count(u"select count(*) from utilisateur where utilisateur = :u"_s, {{u"u"_s, user}}), deleted ? 0 : 1);
    // The task rows go with the user, in the same transaction.
    QCOMPARE(tasksOf(u.f, user), deleted ? QStringList() : QStringList({u"B_Client=1"_s, u"B_Societe=0"_s}));
    QCOMPARE(tasksOf(u.f, u"agent2"_s), QStringList({u"B_Client=1"_s}));
    // The grid has to agree with the table: the row disappears after a deletion and stays after a
    // refusal.
    QCOMPARE(u.rowOf(user) >= 0, !deleted);
    QCOMPARE(u.users()->rowCount(), deleted ? 2 : 3);
}

void TestUtilisateur::closingPostsPendingEdits()
{
    Users u;
    giveTasks(u.f, u"agent1"_s, {u"B_Client=0"_s, u"B_Societe=0"_s});
    u.show();
    u.select(u"agent1"_s);
    // A right is saved at once.
    QVERIFY(u.tasks()->model()->setData(cell(u.tasks(), 1, u"valide"_s), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!u.w->utilisateur_tache.isEditing());
    QCOMPARE(tasksOf(u.f, u"agent1"_s), QStringList({u"B_Client=0"_s, u"B_Societe=1"_s}));
    typeInCell(u.users(), u.rowOf(u"agent1"_s), u"Annexe"_s, u"Setif"_s);
    // Unlike a ticked right, a typed Annexe stays pending until the row is posted.
    QVERIFY(u.w->utilisateur.isEditing());

    // A new user under an existing name: closing refuses, says why and keeps everything.
    u.nav(u"Inserer"_s)->click();
    const int row = u.users()->gridRow(u.w->utilisateur.recNo());
    typeInCell(u.users(), row, u"utilisateur"_s, u"agent2"_s);
    // Closing first tries to post the new row. The name is taken, so the post fails and the window
    // stays open.
    u.w->Fermer->click();
    QVERIFY(u.w->isVisible());
    QCOMPARE(u.messages.said(), QList<Said>({{ScriptedMessages::Error, u"L'utilisateur « agent2 » existe déjà."_s}}));
    // Dropped before another user is selected, because leaving a row posts it and the same error
    // would come back.
    u.nav(u"Annuler"_s)->click();
    QCOMPARE(u.f.count(u"select count(*) from utilisateur"_s), 3);

    // Moving to the new row posted agent1's edits; make new ones and close.
    u.select(u"agent1"_s);
    QCOMPARE(tasksOf(u.f, u"agent1"_s), QStringList({u"B_Client=0"_s, u"B_Societe=1"_s}));
    QVERIFY(u.tasks()->model()->setData(cell(u.tasks(), 0, u"valide"_s), Qt::Checked, Qt::CheckStateRole));
    typeInCell(u.users(), u.rowOf(u"agent1"_s), u"Annexe"_s, u"Bejaia"_s);
    // Annexe is still pending here and the save button was not used, so "Bejaia" in the table
    // below was written by closing.
    u.w->Fermer->click();
    QVERIFY(!u.w->isVisible());
    QCOMPARE(tasksOf(u.f, u"agent1"_s), QStringList({u"B_Client=1"_s, u"B_Societe=1"_s}));
    QCOMPARE(u.f.scalar(u"select Annexe from utilisateur where utilisateur = 'agent1'"_s).toString(), u"Bejaia"_s);
    QVERIFY(!u.w->utilisateur.isActive());
}

void TestUtilisateur::rightsFindShowsExactlyTheMatchingRights()
{
    Users u;
    giveTasks(u.f, u"agent1"_s, {u"B_Client=0"_s, u"B_Compte=0"_s, u"B_Societe=0"_s, u"Client_Ajoutter=0"_s});
    u.show();
    u.select(u"agent1"_s);
    DataGrid* grid = u.tasks();
    // Reads the rows in the order the grid shows them, so the comparisons check the order as well
    // as the selection.
    const auto shown = [grid] {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << cell(grid, r, u"tache"_s).data().toString();
        return out;
    };
    // What a click on the check box of a shown row does.
    const auto tick = [grid](int row) {
        QVERIFY(grid->model()->setData(cell(grid, row, u"valide"_s), Qt::Checked, Qt::CheckStateRole));
    };

    grid->setFindText(u"B_C"_s);
    QCOMPARE(shown(), QStringList({u"B_Client"_s, u"B_Compte"_s}));
    // The rows are numbered within the filtered list, so this grants B_Client, the first right
    // that matches "B_C".
    tick(0);
    QCOMPARE(tasksOf(u.f, u"agent1"_s).filter(u"=1"_s), QStringList({u"B_Client=1"_s}));

    // Another find text: only its rights, wherever the last one ticked was.
    grid->setFindText(u"Soc"_s);
    // B_Client, ticked a moment ago, does not match "Soc". It must not stay in the list, even as
    // the record last worked on.
    QCOMPARE(shown(), QStringList({u"B_Societe"_s}));
    tick(0);
    grid->setFindText(u"Client"_s);
    // The find text matches anywhere in the name: at the start of Client_Ajoutter and after the
    // "B_" of B_Client.
    QCOMPARE(shown(), QStringList({u"B_Client"_s, u"Client_Ajoutter"_s}));
    // Row 1 of this list is Client_Ajoutter, the fourth of the user's tasks. Taking the number as
    // a position in the full list would grant B_Compte instead.
    tick(1);
    QCOMPARE(tasksOf(u.f, u"agent1"_s),
             QStringList({u"B_Client=1"_s, u"B_Compte=0"_s, u"B_Societe=1"_s, u"Client_Ajoutter=1"_s}));
    QVERIFY(u.messages.said().isEmpty());
}

void TestUtilisateur::taskCatalogue()
{
    Fixture f({u"admin"_s});
    ScriptedMessages messages;
    // Installed before the window is made, and it stays in force until the test ends, so the
    // confirmations are answered by the script.
    ScopedMessages scoped{messages};
    const qlonglong catalogue = f.count(u"select count(*) from tache"_s);
    auto w = std::make_unique<TF_tache>();
    QCOMPARE(w->objectName(), u"F_tache"_s);
    QCOMPARE(w->windowTitle(), u"Tache"_s);
    QCOMPARE(F_tache, w.get());
    // With no close button in the title bar, and Escape ignored as checked below, the window is
    // left through Femer, which also posts a pending task.
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->tache.isActive());
    DataGrid* grid = w->cxGrid1;
    QCOMPARE(grid->model()->columnCount(), 1);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), u"Tache"_s);
    QCOMPARE(grid->rowCount(), int(catalogue));
    QCOMPARE(w->Navigateur->infoPanel()->text(), u"Enregistrement 1 sur %1"_s.arg(catalogue));
    QVERIFY(w->grab().save(tulm::test::screenshotFolder() + u"/utilisateur-F_tache.png"_s));

    // Insert: typing starts in the new row.
    w->Navigateur->button(u"Inserer"_s)->click();
    auto* editor = grid->view()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, u"B_Nouvelle_Tache"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!grid->view()->viewport()->findChild<QLineEdit*>());
    w->Navigateur->button(u"Enregistrer"_s)->click();
    QCOMPARE(f.count(u"select count(*) from tache where tache = 'B_Nouvelle_Tache'"_s), 1);
    // Both places take the same number: the new task is the current record and the last one.
    QCOMPARE(w->Navigateur->infoPanel()->text(), u"Enregistrement %1 sur %1"_s.arg(catalogue + 1));

    // Delete asks once; a no keeps the task.
    messages.answerConfirm(false);
    w->Navigateur->button(u"Supprimer"_s)->click();
    QCOMPARE(f.count(u"select count(*) from tache where tache = 'B_Nouvelle_Tache'"_s), 1);
    messages.answerConfirm(true);
    // The earlier no left the cursor on the task, so this second click is about the same row.
    w->Navigateur->button(u"Supprimer"_s)->click();
    QCOMPARE(f.count(u"select count(*) from tache where tache = 'B_Nouvelle_Tache'"_s), 0);
    QCOMPARE(messages.said(), QList<Said>(2, {ScriptedMessages::Confirm, u"Confirmez la Suppression ?"_s}));

    // A task typed and not posted is saved by closing.
    w->Navigateur->button(u"Inserer"_s)->click();
    // Searched for again, because the first editor has been deleted and the old pointer no longer
    // leads to anything.
    editor = grid->view()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, u"B_Autre"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!grid->view()->viewport()->findChild<QLineEdit*>());
    // Escape does not close the window.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    w->Femer->click();
    QVERIFY(!w->isVisible());
    QVERIFY(!w->tache.isActive());
    // The save button was not clicked for this task, so the row was written when Femer closed the
    // window.
    QCOMPARE(f.count(u"select count(*) from tache where tache = 'B_Autre'"_s), 1);
    w.reset();
    // The global is cleared when the window is destroyed, so code that tests it does not find a
    // dead window.
    QCOMPARE(F_tache, nullptr);
}

QTEST_MAIN(TestUtilisateur)
#include "tst_utilisateur.moc"
