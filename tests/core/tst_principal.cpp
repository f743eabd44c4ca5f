// The main window: its commands, the rights a login applies to them, the
// navigation bar, the change of user, skins, the administration chord, the
// late-payment alert and the about box.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.

#include "tst_data1_fixture.h"

#include "core/Passwords.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_User.h"
#include "core/U_a_propos.h"
#include "widgets/ModalRunner.h"
#include "widgets/NavigationBar.h"
#include "widgets/Ribbon.h"
#include "widgets/Skins.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::widgets::ModalRunner;
using tulm::widgets::ScopedMessages;
using tulm::widgets::ScopedModalRunner;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;
using tulm::widgets::Skins;

namespace {

// One password for all the users of a test, so what tells two logins apart is the name.
const QString Password = u"Secret-1"_s;

// The windows this test stands in for: a plain dialog with the real one's name.
void registerStandIn(const QString& formClass, const QString& objectName)
{
    // The factory runs at each opening and keeps its own copy of the object name. The class name
    // is the key in the registry; the object name is what the scripted runner uses to find its
    // handler.
    TF_PRINCIPAL::registerForm(formClass, [objectName](QWidget* owner) {
        // The dialog has both a parent and a unique_ptr. That works because a QObject being
        // destroyed leaves its parent's list of children, so it is not deleted twice.
        auto d = std::make_unique<QDialog>(owner);
        d->setObjectName(objectName);
        return d;
    });
}

// A connected data module with users, the change-of-user dialog and the main window.
struct Window {
    // The member order counts: `messages` and `runner` must exist before the two scopes that refer
    // to them. The scopes, declared last, are destroyed first.
    Fixture f;
    TF_User user;
    TF_PRINCIPAL main;
    ScriptedMessages messages;
    ScriptedModalRunner runner;
    ScopedMessages scopedMessages{messages};
    ScopedModalRunner scopedRunner{runner};

    explicit Window(const QStringList& users = {u"agent1"_s, u"agent2"_s}) : f(users)
    {
        // F_User is a global pointer, aimed here at a member of this struct. The destructor sets
        // it back to null so that it does not outlive the dialog.
        F_User = &user;
        // There is no where clause, so one hash, computed once, serves every user in the table.
        f.setup().exec(u"update utilisateur set pass = :p"_s,
                       {{u"p"_s, tulm::core::hashPassword(Password, tulm::core::Strength::Minimal)}});
        // The update went through the setup connection, so the data module has to read its rows
        // again before a login can be checked against the new hash.
        f.d().utilisateur.refresh();
    }
    ~Window() { F_User = nullptr; }

    // Adds a task row for a user. A row with valide false is a refusal and differs from no row: it
    // disables a command that is enabled at creation, while a missing row leaves it alone. Call it
    // before the login, which is when tasks are applied.
    void grant(const QString& who, const QString& task, bool valide = true)
    {
        tulm::db::Query q(f.setup(), u"insert into utilisateur_tache (utilisateur, tache, valide) values (:u, :t, :v)"_s);
        q.bind(u"u"_s, who).bind(u"t"_s, task).bind(u"v"_s, valide, tulm::db::Type::Bool);
        q.exec();
    }
    // A null QVariant stores no skin at all. The refresh is needed because the next login takes
    // the skin from the data module.
    void setStyle(const QString& who, const QVariant& style)
    {
        f.setup().exec(u"update utilisateur set style = :s where utilisateur = :u"_s, {{u"s"_s, style}, {u"u"_s, who}});
        f.d().utilisateur.refresh();
    }
    // Reads the table itself rather than the data module, so it proves that a skin was really
    // written. A null style comes back as an empty string.
    QString storedStyle(const QString& who)
    {
        return f.scalar(u"select style from utilisateur where utilisateur = :u"_s, {{u"u"_s, who}}).toString();
    }
    // The login form verified `who`: the show handler completes the login.
    void loginAs(const QString& who)
    {
        // Calls the show handler directly, so the window stays hidden. Login_Fait set to true
        // tells the handler that the login is done and that it must not ask for a user.
        f.becomeUser(who);
        f.d().Login_Fait = true;
        main.FormShow();
    }
    // The main window shown at the end of the start-up, after the login form.
    void showAs(const QString& who)
    {
        // Here the handler runs through a real show(), for tests that need a visible window.
        // Login_Fait has to be set first, otherwise F_User would be asked for.
        f.becomeUser(who);
        f.d().Login_Fait = true;
        main.show();
    }
    QToolButton* button(const QString& name) { return main.dxRibbon1->button(name); }
    // Answers the change-of-user dialog: each attempt picks a name and types a password.
    void answerUser(const QList<std::pair<QString, QString>>& attempts, bool cancelAtEnd = false)
    {
        // The handler runs after this function has returned, and once for each showing of the
        // dialog. The shared pointer keeps the remaining attempts alive and lets each showing take
        // the next one.
        auto remaining = std::make_shared<QList<std::pair<QString, QString>>>(attempts);
        runner.on(u"F_User"_s, [this, remaining, cancelAtEnd](QDialog&) {
            if (remaining->isEmpty()) {
                // More showings than planned means that the window keeps asking. The exception
                // ends the test instead of letting it loop.
                if (!cancelAtEnd)
                    throw std::logic_error("F_User shown once too often");
                QTest::keyClicks(user.PASS, u"abandon"_s); // typed, then given up
                QTest::mouseClick(user.Anuller, Qt::LeftButton);
                return int(QDialog::Rejected);
            }
            const auto [name, typed] = remaining->takeFirst();
            // Sets the text rather than picking an entry, so a test can also give a name that is
            // not in the list, such as "Agent1".
            user.CH->setEditText(name);
            // The keys are added to what the field already holds, so a second attempt works only
            // if the field was emptied after the first.
            QTest::keyClicks(user.PASS, typed);
            QTest::mouseClick(user.Valider, Qt::LeftButton);
            // Accepted is returned for a wrong password too. Checking it, and showing the dialog
            // again, is left to the code under test.
            return int(QDialog::Accepted);
        });
    }
};

// Lists names in the ribbon's order. isEnabled() also depends on the parents, so a button on a
// disabled page would be left out.
QStringList enabledButtons(TF_PRINCIPAL& w)
{
    QStringList out;
    for (QToolButton* b : w.dxRibbon1->buttons())
        if (b->isEnabled())
            out << b->objectName();
    return out;
}

QStringList pageButtons(TF_PRINCIPAL& w, const QString& tab)
{
    // Buttons and rules of one page, in their order ("|" for a rule).
    QStringList out;
    // Only the page's direct children are read, in the order they were added. Anything that is
    // neither a button nor marked as a rule is passed over.
    QWidget* page = w.dxRibbon1->page(tab);
    for (QObject* child : page->children()) {
        if (auto* b = qobject_cast<QToolButton*>(child))
            out << b->objectName();
        else if (child->property("ribbonSeparator").toBool())
            out << u"|"_s;
    }
    return out;
}

} // namespace

class TestPrincipal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void ribbonAndNavigationAsBuilt();
    void commandHints_data();
    void commandHints();
    void tasksApplyToCommandsAndRights_data();
    void tasksApplyToCommandsAndRights();
    void navigationItems_data();
    void navigationItems();
    void changeOfUserReplacesRights();
    void changeOfUserCancelledKeepsUser();
    void showHandlerAsksForTheUser();
    void showHandlerCancelClosesTheWindow();
    void skinsFollowTheUser();
    void chordTogglesAdministration();
    void administrationHiddenAtChangeOfUser();
    void lateAlertShowsOnceAfterActivation();
    void commandsOpenAndCloseWindows();
    void oneWindowOpensAnotherByClassName();
    void aboutBox();
    void applicationName_data();
    void applicationName();

private:
    QTemporaryDir m_config;
};

void TestPrincipal::initTestCase()
{
    // Comes before any Window is built, so that no test works on the real workstation's
    // configuration.
    data1test::isolateWorkstation(m_config);
    // Several tests close the main window, sometimes the last one open. By default Qt would then
    // quit the application, which would disturb the event loops of the tests that follow.
    qApp->setQuitOnLastWindowClosed(false);
    // The windows this version has, by their class names.
    registerStandIn(u"TF_Societe"_s, u"F_Societe"_s);
    registerStandIn(u"TF_Utilisateur"_s, u"F_Utilisateur"_s);
    registerStandIn(u"TF_tache"_s, u"F_tache"_s);
}

// The registry is static and keeps its entries from one test to the next. A leftover alert window,
// for instance, would appear in tests that expect only F_User.
void TestPrincipal::init()
{
    // Windows that some tests add.
    TF_PRINCIPAL::unregisterForm(u"TF_Client"_s);
    TF_PRINCIPAL::unregisterForm(u"TF_Alert_Retard_Paiement"_s);
}

void TestPrincipal::ribbonAndNavigationAsBuilt()
{
    Window w;
    QCOMPARE(w.main.objectName(), u"F_PRINCIPAL"_s);
    QCOMPARE(w.main.windowTitle(), u"F_PRINCIPAL"_s);
    QCOMPARE(w.main.dxRibbon1->tabNames(),
             QStringList({u"Fichier"_s, u"Outils"_s, u"Table1"_s, u"Tables2"_s, u"Rappel1"_s, u"Etats"_s,
                          u"Trésorerie"_s, u"Stat"_s, u"Affichage"_s, u"Aide"_s, u"Administratur"_s}));
    QTabBar* tabs = w.main.dxRibbon1->tabBar();
    // A tab's name and its visible text may differ: Table1 shows "Tables" and Rappel1 shows
    // "Rappel". Code looks tabs up by name, so only the text may be reworded freely.
    QCOMPARE(tabs->tabText(2), u"Tables"_s);
    QCOMPARE(tabs->tabText(4), u"Rappel"_s);
    QCOMPARE(w.main.dxRibbon1->buttons().size(), 52);
    QCOMPARE(pageButtons(w.main, u"Outils"_s),
             QStringList({u"B_Ouvrir_un_Archive"_s, u"B_Fermer_larchive"_s, u"|"_s, u"B_Sauvgarder"_s,
                          u"B_Utilisateur"_s, u"B_Assistant"_s, u"B_Parametre"_s}));
    // The index counts from 0, so the first rule of this page comes after three buttons.
    QCOMPARE(pageButtons(w.main, u"Table1"_s).indexOf(u"|"_s), 3);
    QCOMPARE(pageButtons(w.main, u"Administratur"_s),
             QStringList({u"B_Tache"_s, u"B_Option"_s, u"B_Vider_Tous_Les_Tables"_s,
                          u"B_Restore_La_BASE_Principal"_s, u"B_Reparer_BASE"_s, u"B_Send_Message"_s}));

    // Enabled at creation: what acts without a right, and what has nothing to run.
    QCOMPARE(enabledButtons(w.main),
             QStringList({u"B_Quitter"_s, u"B_Changer_Utulisateur"_s, u"B_Assistant"_s, u"B_Affichage"_s,
                          u"B_Apropos"_s, u"B_Option"_s, u"B_Vider_Tous_Les_Tables"_s,
                          u"B_Restore_La_BASE_Principal"_s}));

    // Item names and their order are part of what is checked: index 7 is the eighth item, and its
    // text keeps the double space of the design.
    const QStringList items = w.main.dxNavBar1->itemNames(u"Clients2"_s);
    QCOMPARE(items.size(), 17);
    QCOMPARE(items.first(), u"Clients3"_s);
    QCOMPARE(items.at(7), u"B1_REMISE_DE_CHEQUE_NATIXIS3"_s);
    QCOMPARE(w.main.dxNavBar1->item(u"B1_REMISE_DE_CHEQUE_NATIXIS3"_s)->text(), u"Remise de  Cheque"_s);
    QVERIFY(w.main.dxNavBar1->isGroupExpanded(u"Clients2"_s));
    // This group has no items and stays closed; its header acts as a command, which another test
    // clicks.
    QVERIFY(!w.main.dxNavBar1->isGroupExpanded(u"Quitter"_s));
    QVERIFY(w.main.dxNavBar1->itemNames(u"Quitter"_s).isEmpty());

    QVERIFY(w.main.Panel_ARCHIVE->isHidden());
    QCOMPARE(w.main.Server1->text(), u"Server : "_s);
    // At creation the alert is pending but the timer is stopped. Activating the window starts it,
    // with a delay of 2000 ms.
    QVERIFY(!w.main.Timer1->isActive());
    QCOMPARE(w.main.Timer1->interval(), 2000);
    QVERIFY(w.main.AlerteRetardEnAttente);

    // The data module feeds the program's date at each connection.
    w.main.afficherDateProgramme(QDate(2020, 10, 26));
    QCOMPARE(w.main.Mise_a_jour->text(), u"26/10/2020"_s);
}

void TestPrincipal::commandHints_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");

    // The captions and hints keep their odd spaces and spelling on purpose of the comparison: the
    // texts must match to the character.
    QTest::newRow("hint repeats the caption") << u"B_Quitter"_s << u" Quitter  "_s << u" Quitter  "_s;
    QTest::newRow("registered window") << u"B_Societe"_s << u" Société  "_s << u" Société  "_s;
    QTest::newRow("inert command") << u"B_Client_List_Noir"_s << u"Client List Noir  "_s << u"Client List Noir  "_s;
    // Commands with nothing to run in this version say so, whatever the design.
    QTest::newRow("later window") << u"B_Decaissement"_s << u"Décaissement  "_s << TF_PRINCIPAL::ProchaineVersion;
    QTest::newRow("own operation with its hint") << u"B_Sauvgarder"_s << u" Souvgarder  "_s << u" Sauvgarder"_s;
    QTest::newRow("enabled by design, later")
        << u"B_Stat_Taux_Dudaredudido_Global"_s << u"Stat Taux Dudaredudido Global"_s << TF_PRINCIPAL::ProchaineVersion;
    QTest::newRow("update check") << u"B_Telecharger_Mise_a_Jour"_s << u"Mise à Jour"_s << TF_PRINCIPAL::ProchaineVersion;
}

void TestPrincipal::commandHints()
{
    QFETCH(QString, command);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    Window w;
    QToolButton* b = w.button(command);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->toolTip(), hint);
    // This holds in one direction only: a command announced for a later version must be disabled,
    // but a disabled one may keep its own hint, as B_Client_List_Noir does.
    if (hint == TF_PRINCIPAL::ProchaineVersion)
        QVERIFY(!b->isEnabled());
}

void TestPrincipal::tasksApplyToCommandsAndRights_data()
{
    QTest::addColumn<QStringList>("granted");  // valide = true
    QTest::addColumn<QStringList>("refused");  // valide = false
    QTest::addColumn<QStringList>("enabled");  // besides those enabled at creation
    QTest::addColumn<QStringList>("disabled"); // among those enabled at creation
    QTest::addColumn<QStringList>("rights");   // the rights set

    QTest::newRow("no task rows") << QStringList() << QStringList() << QStringList() << QStringList()
                                  << QStringList();
    // One list of tasks feeds two things: a task named after a button enables that button, and a
    // task named after a right sets that right. The row mixes both to show that they are told
    // apart.
    QTest::newRow("commands and rights")
        << QStringList({u"B_Societe"_s, u"B_Utilisateur"_s, u"Client_Ajoutter"_s, u"Ajouter_Catégorie"_s})
        << QStringList() << QStringList({u"B_Societe"_s, u"B_Utilisateur"_s}) << QStringList()
        << QStringList({u"Client_Ajoutter"_s, u"Ajouter_Catégorie"_s});
    // Both commands are enabled at creation, so only a row with valide false can turn them off.
    QTest::newRow("refused task disables a command enabled by design")
        << QStringList() << QStringList({u"B_Assistant"_s, u"B_Changer_Utulisateur"_s}) << QStringList()
        << QStringList({u"B_Assistant"_s, u"B_Changer_Utulisateur"_s}) << QStringList();
    QTest::newRow("administration commands follow their tasks")
        << QStringList({u"B_Tache"_s}) << QStringList({u"B_Option"_s}) << QStringList({u"B_Tache"_s})
        << QStringList({u"B_Option"_s}) << QStringList();
    QTest::newRow("inert command gating an item") << QStringList({u"B_Client_List_Noir"_s}) << QStringList()
                                                 << QStringList({u"B_Client_List_Noir"_s}) << QStringList()
                                                 << QStringList();
    // Nothing to run yet: no task enables them.
    QTest::newRow("commands of later versions stay disabled")
        << QStringList({u"B_Rapport"_s, u"B_Stat_Taux_Dudaredudido_Global"_s, u"B_Reparer_BASE"_s})
        << QStringList() << QStringList() << QStringList() << QStringList();
    // B_Fermer_larchive is refused but does not appear under "disabled", because it was already
    // disabled at creation.
    QTest::newRow("archive commands follow their tasks")
        << QStringList({u"B_Sauvgarder"_s, u"B_Ouvrir_un_Archive"_s}) << QStringList({u"B_Fermer_larchive"_s})
        << QStringList({u"B_Sauvgarder"_s, u"B_Ouvrir_un_Archive"_s}) << QStringList() << QStringList();
    // Names that differ in case, or that match nothing, are ignored without any effect.
    QTest::newRow("names match exactly")
        << QStringList({u"b_societe"_s, u"client_ajoutter"_s, u"Tache inconnue"_s}) << QStringList()
        << QStringList() << QStringList() << QStringList();
}

void TestPrincipal::tasksApplyToCommandsAndRights()
{
    QFETCH(QStringList, granted);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, rights);

    Window w;
    // Taken before the login, so the expected state can be written as differences from it.
    const QStringList atCreation = enabledButtons(w.main);
    for (const QString& t : granted)
        w.grant(u"agent1"_s, t, true);
    for (const QString& t : refused)
        w.grant(u"agent1"_s, t, false);
    // Another user's tasks never count.
    w.grant(u"agent2"_s, u"B_Societe"_s);
    w.grant(u"agent2"_s, u"Client_Supprimer"_s);
    // Comes after the grants, since the login reads the task rows once and applies them.
    w.loginAs(u"agent1"_s);

    // For the administration row: eight commands at creation, plus B_Tache, minus B_Option, leaves
    // eight.
    QStringList expected = atCreation + enabled;
    for (const QString& d : disabled)
        expected.removeAll(d);
    QStringList actual = enabledButtons(w.main);
    // Additions stand at the end of the expected list but in ribbon order in the actual one, so
    // both are sorted before comparing.
    expected.sort();
    actual.sort();
    QCOMPARE(actual, expected);
    // Goes through all the known rights, not just those granted, so a right set by mistake is
    // reported by its name.
    for (const QString& r : tulm::core::rightNames())
        QVERIFY2(*w.f.d().right(r) == rights.contains(r), qPrintable(r));
    // Repeated for each row, including the one that grants B_Rapport: a task can't enable a
    // command that has nothing to run.
    QVERIFY(!w.button(u"B_Rapport"_s)->isEnabled());
    QCOMPARE(w.button(u"B_Rapport"_s)->toolTip(), TF_PRINCIPAL::ProchaineVersion);
}

void TestPrincipal::navigationItems_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("granted");
    QTest::addColumn<QString>("said");   // message, empty when none
    QTest::addColumn<QString>("opened"); // window opened, empty when none

    const QString noRight = TF_PRINCIPAL::NonAutorise;
    const QString later = TF_PRINCIPAL::ProchaineVersion;
    QTest::newRow("gate disabled") << u"Clients3"_s << QStringList() << noRight << QString();
    // A leading minus means that the task is stored as a refusal; the test strips it before
    // writing the row.
    QTest::newRow("gate refused by a task") << u"Clients3"_s << QStringList({u"-B_Client"_s}) << noRight << QString();
    QTest::newRow("gate enabled") << u"Clients3"_s << QStringList({u"B_Client"_s}) << QString() << u"F_Client"_s;
    // This item answers "later version" with no task granted, so the message about missing rights
    // is not what a user sees here.
    QTest::newRow("window of a later version") << u"RDV3"_s << QStringList() << later << QString();
    QTest::newRow("late-payment list, later") << u"B1_Retard_Paiement"_s << QStringList() << later << QString();
    // With its gate open, the item goes past the rights check and reaches the message about a
    // later version.
    QTest::newRow("black list, later") << u"Clients_List_Noir3"_s << QStringList({u"B_Client_List_Noir"_s})
                                       << later << QString();
}

void TestPrincipal::navigationItems()
{
    QFETCH(QString, item);
    QFETCH(QStringList, granted);
    QFETCH(QString, said);
    QFETCH(QString, opened);

    registerStandIn(u"TF_Client"_s, u"F_Client"_s);
    Window w;
    // "-B_Client" becomes the task B_Client with valide false, and "B_Client" the same task with
    // valide true.
    for (const QString& t : granted)
        w.grant(u"agent1"_s, t.startsWith(u'-') ? t.mid(1) : t, !t.startsWith(u'-'));
    w.loginAs(u"agent1"_s);
    // Set to true beforehand so that a clearing can be seen at the end.
    w.f.d().Rech_Debiteur = true;
    w.runner.on(u"F_Client"_s, [](QDialog&) { return int(QDialog::Rejected); });

    QToolButton* b = w.main.dxNavBar1->item(item);
    QVERIFY(b);
    b->click();

    if (said.isEmpty())
        QVERIFY(w.messages.said().isEmpty());
    else
        QCOMPARE(w.messages.said(), QList<ScriptedMessages::Said>({{ScriptedMessages::Inform, said}}));
    // The runner must have run the expected window once, or no window at all when the click only
    // gives a message.
    QCOMPARE(w.runner.ran(), opened.isEmpty() ? QStringList() : QStringList({opened}));
    QCOMPARE(w.f.d().Rech_Debiteur, opened.isEmpty()); // cleared only when the clients open
}

void TestPrincipal::changeOfUserReplacesRights()
{
    // Registered for this test because a successful change of user also shows the alert window,
    // when there is one.
    registerStandIn(u"TF_Alert_Retard_Paiement"_s, u"F_Alert_Retard_Paiement"_s);
    Window w;
    w.grant(u"agent1"_s, u"B_Societe"_s);
    w.grant(u"agent1"_s, u"Client_Ajoutter"_s);
    // Debiteur_Cloture is granted to both users: it must still be set after the change, while
    // Client_Ajoutter, granted to agent1 alone, must be cleared.
    w.grant(u"agent1"_s, u"Debiteur_Cloture"_s);
    w.grant(u"agent2"_s, u"Debiteur_Cloture"_s);
    // A refusal on a command enabled at creation, so the second login has something to turn off as
    // well as something to grant.
    w.grant(u"agent2"_s, u"B_Quitter"_s, false);
    w.loginAs(u"agent1"_s);
    QVERIFY(w.button(u"B_Societe"_s)->isEnabled());
    QVERIFY(w.f.d().Client_Ajoutter);

    // A wrong password shows the dialog again, without a word.
    w.answerUser({{u"agent2"_s, u"faux"_s}, {u"agent2"_s, Password}});
    w.runner.on(u"F_Alert_Retard_Paiement"_s, [](QDialog&) { return int(QDialog::Rejected); });
    w.button(u"B_Changer_Utulisateur"_s)->click();

    // F_User appears twice, for the wrong and then the right password, and the alert follows once
    // the change has succeeded.
    QCOMPARE(w.runner.ran(), QStringList({u"F_User"_s, u"F_User"_s, u"F_Alert_Retard_Paiement"_s}));
    QVERIFY(w.messages.said().isEmpty());
    QCOMPARE(w.f.d().currentUser(), u"agent2"_s);
    QCOMPARE(w.main.windowTitle(), u"Utulisateur= agent2"_s);
    // The typed password must not stay in the field after the dialog has done its work.
    QVERIFY(w.user.PASS->text().isEmpty());
    QCOMPARE(w.user.OLD_user->text(), u"agent1"_s);
    QVERIFY(!w.button(u"B_Societe"_s)->isEnabled()); // nothing of agent1 survives
    QVERIFY(!w.button(u"B_Quitter"_s)->isEnabled());
    QVERIFY(!w.f.d().Client_Ajoutter);
    QVERIFY(w.f.d().Debiteur_Cloture);

    // Without the alert window nothing more is shown.
    TF_PRINCIPAL::unregisterForm(u"TF_Alert_Retard_Paiement"_s);
    // Replaces the earlier handler for F_User, whose attempts are used up.
    w.answerUser({{u"agent1"_s, Password}});
    w.main.appel_user();
    QCOMPARE(w.runner.ran().last(), u"F_User"_s);
    QCOMPARE(w.f.d().currentUser(), u"agent1"_s);
    QVERIFY(w.button(u"B_Societe"_s)->isEnabled());
}

void TestPrincipal::changeOfUserCancelledKeepsUser()
{
    Window w;
    w.grant(u"agent1"_s, u"B_Societe"_s);
    w.grant(u"agent1"_s, u"Client_Modifier"_s);
    // The two users have different skins, so a change that was only half undone would show in the
    // current skin.
    w.setStyle(u"agent1"_s, u"Black"_s);
    w.setStyle(u"agent2"_s, u"Caramel"_s);
    w.loginAs(u"agent1"_s);

    // An unknown name is refused even with the current user's password.
    w.answerUser({{u"Agent1"_s, Password}, {u"agent2"_s, u"faux"_s}}, true);
    w.main.appel_user();

    // Three showings: the unknown name, the wrong password, and the one that is cancelled.
    QCOMPARE(w.runner.ran().size(), 3);
    QVERIFY(w.user.PASS->text().isEmpty());
    QCOMPARE(w.f.d().currentUser(), u"agent1"_s);
    // The dialog's own user name has to go back too, not only the data module's, since the last
    // attempt had put agent2 in the field.
    QCOMPARE(w.user.nomUtilisateur(), u"agent1"_s);
    QCOMPARE(w.main.windowTitle(), u"Utulisateur= agent1"_s);
    QCOMPARE(Skins::current(), u"Black"_s);
    QVERIFY(w.button(u"B_Societe"_s)->isEnabled());
    QVERIFY(w.f.d().Client_Modifier);
}

void TestPrincipal::showHandlerAsksForTheUser()
{
    Window w;
    w.grant(u"agent2"_s, u"B_Utilisateur"_s);
    // With the flag false, showing the window is what asks for the user.
    w.f.d().Login_Fait = false;
    w.answerUser({{u"agent2"_s, u"faux"_s}, {u"agent2"_s, Password}});
    w.main.show();
    // Waits with the event loop running, so the dialogs may also come after show() has returned.
    QTRY_COMPARE(w.runner.ran().size(), 2);
    QCOMPARE(w.f.d().currentUser(), u"agent2"_s);
    QCOMPARE(w.main.windowTitle(), u"Utulisateur= agent2"_s);
    QVERIFY(w.button(u"B_Utilisateur"_s)->isEnabled());
    QVERIFY(w.main.dxRibbon1->isCollapsed());
    QVERIFY(!w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    QVERIFY(w.main.isVisible());

    // After the login form, the show handler asks nothing.
    w.main.hide();
    // Stands for a login already made by the login form; the count of dialogs must then stay at
    // two.
    w.f.d().Login_Fait = true;
    w.main.show();
    QCOMPARE(w.runner.ran().size(), 2);
    // The show handler uses the flag up, so a later show() without a new login would ask again.
    QVERIFY(!w.f.d().Login_Fait);
}

void TestPrincipal::showHandlerCancelClosesTheWindow()
{
    Window w;
    w.f.d().Login_Fait = false;
    // No attempts and a cancel at the end: the first showing is given up at once.
    w.answerUser({}, true);
    w.main.show();
    QTRY_VERIFY(!w.main.isVisible());
    QCOMPARE(w.runner.ran(), QStringList({u"F_User"_s}));
    QVERIFY(w.user.PASS->text().isEmpty());
    // The title is still the one from creation, since no login was completed.
    QCOMPARE(w.main.windowTitle(), u"F_PRINCIPAL"_s);
}

void TestPrincipal::skinsFollowTheUser()
{
    Window w({u"agent1"_s, u"agent2"_s, u"agent3"_s});
    w.setStyle(u"agent2"_s, u"Caramel"_s);
    // A skin name that the program does not know, to check the fallback.
    w.setStyle(u"agent3"_s, u"Ancien Skin"_s);

    w.loginAs(u"agent1"_s); // no skin stored
    // With nothing stored, the login falls back to iMaginary, and the ribbon must follow the same
    // choice.
    QCOMPARE(Skins::current(), u"iMaginary"_s);
    QCOMPARE(w.main.dxRibbon1->colorScheme(), u"iMaginary"_s);

    // Choosing a skin applies it and stores it for the logged-in user only.
    QAction* black = w.main.B_Affichage->menu()->findChild<QAction*>(u"Black"_s);
    QVERIFY(black);
    // Triggers the menu's action directly, which has the same effect as choosing it, without
    // opening the menu.
    black->trigger();
    QCOMPARE(Skins::current(), u"Black"_s);
    QCOMPARE(w.main.dxRibbon1->colorScheme(), u"Black"_s);
    QCOMPARE(w.storedStyle(u"agent1"_s), u"Black"_s);
    QCOMPARE(w.storedStyle(u"agent2"_s), u"Caramel"_s);

    w.loginAs(u"agent2"_s);
    QCOMPARE(Skins::current(), u"Caramel"_s);
    // A name this build does not know shows the default, and stays stored.
    w.loginAs(u"agent3"_s);
    QCOMPARE(Skins::current(), u"iMaginary"_s);
    QCOMPARE(w.storedStyle(u"agent3"_s), u"Ancien Skin"_s);
    // Going through the other users and back shows that the skin chosen above is read again at
    // login, and is not merely still in force.
    w.loginAs(u"agent1"_s);
    QCOMPARE(Skins::current(), u"Black"_s);
    // Removing the stored skin must bring the default back at the next login, although Black was
    // in force just before.
    w.setStyle(u"agent1"_s, QVariant());
    w.loginAs(u"agent1"_s);
    QCOMPARE(Skins::current(), u"iMaginary"_s);
}

void TestPrincipal::chordTogglesAdministration()
{
    Window w;
    w.showAs(u"agent1"_s);
    QVERIFY(!w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    // F11 stays down while F12 is pressed, because the chord needs both keys together with the
    // modifiers. Both are released afterwards, so that the next chord starts with no key held.
    const auto chord = [&w](Qt::KeyboardModifiers held) {
        QTest::keyPress(&w.main, Qt::Key_F11, held);
        QTest::keyPress(&w.main, Qt::Key_F12, held);
        QTest::keyRelease(&w.main, Qt::Key_F12, held);
        QTest::keyRelease(&w.main, Qt::Key_F11, held);
    };
    chord(Qt::ControlModifier); // Shift missing
    QVERIFY(!w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    chord(Qt::ShiftModifier | Qt::ControlModifier);
    QVERIFY(w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    // The chord reaches the window from any control of it.
    QTest::keyPress(w.main.dxNavBar1->item(u"RDV3"_s), Qt::Key_F11, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyPress(w.main.dxNavBar1->item(u"RDV3"_s), Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyRelease(w.main.dxNavBar1->item(u"RDV3"_s), Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyRelease(w.main.dxNavBar1->item(u"RDV3"_s), Qt::Key_F11, Qt::ShiftModifier | Qt::ControlModifier);
    // The chord is a toggle, so this second complete one hides the tab again.
    QVERIFY(!w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    chord(Qt::ShiftModifier | Qt::ControlModifier);
    // Shown once more so that the show handler below has something to hide.
    QVERIFY(w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    // The show handler hides it again in any case.
    w.f.d().Login_Fait = true;
    w.main.FormShow();
    QVERIFY(!w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
}

void TestPrincipal::administrationHiddenAtChangeOfUser()
{
    Window w;
    w.grant(u"agent1"_s, u"B_Tache"_s);
    // B_Option is enabled at creation, so only this refusal can turn it off for agent2.
    w.grant(u"agent2"_s, u"B_Option"_s, false);
    w.showAs(u"agent1"_s);
    const auto chord = [&w] {
        const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier;
        QTest::keyPress(&w.main, Qt::Key_F11, held);
        QTest::keyPress(&w.main, Qt::Key_F12, held);
        QTest::keyRelease(&w.main, Qt::Key_F12, held);
        QTest::keyRelease(&w.main, Qt::Key_F11, held);
    };
    chord();
    QVERIFY(w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    QVERIFY(w.button(u"B_Tache"_s)->isEnabled());

    // A change given up hides it as well: the next one at the keyboard may
    // be someone else.
    w.answerUser({}, true);
    w.main.appel_user();
    QVERIFY(!w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    QCOMPARE(w.f.d().currentUser(), u"agent1"_s);

    // Shows the tab again, so the next check tests the successful change of user and not what the
    // cancelled one had left.
    chord();
    QVERIFY(w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    w.answerUser({{u"agent2"_s, Password}});
    w.main.appel_user();
    QCOMPARE(w.f.d().currentUser(), u"agent2"_s);
    QVERIFY(!w.main.dxRibbon1->isTabVisible(u"Administratur"_s));

    // Shown again by the new user, its commands are his: the task catalogue
    // he was not given does not open, the command refused to him is off.
    chord();
    QVERIFY(w.main.dxRibbon1->isTabVisible(u"Administratur"_s));
    QVERIFY(!w.button(u"B_Tache"_s)->isEnabled());
    QVERIFY(!w.button(u"B_Option"_s)->isEnabled());
    QVERIFY(!w.button(u"B_Reparer_BASE"_s)->isEnabled());
    QVERIFY(!w.button(u"B_Send_Message"_s)->isEnabled());
    // Counted just before the click: the number must not change, since Qt does not pass mouse
    // clicks on to a disabled button.
    const qsizetype ran = w.runner.ran().size();
    QTest::mouseClick(w.button(u"B_Tache"_s), Qt::LeftButton);
    QCOMPARE(w.runner.ran().size(), ran);
}

void TestPrincipal::lateAlertShowsOnceAfterActivation()
{
    registerStandIn(u"TF_Alert_Retard_Paiement"_s, u"F_Alert_Retard_Paiement"_s);
    Window w;
    w.runner.on(u"F_Alert_Retard_Paiement"_s, [](QDialog&) { return int(QDialog::Rejected); });
    // Shortens the 2000 ms delay so that the test does not wait for it.
    w.main.Timer1->setInterval(5);
    w.showAs(u"agent1"_s);
    w.main.activateWindow();
    // Activation is what starts the timer, so the alert can't be expected before the window is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(&w.main));
    QTRY_COMPARE(w.runner.ran(), QStringList({u"F_Alert_Retard_Paiement"_s}));
    // The flag falls once the alert has been shown; it is what keeps later activations from
    // showing it again.
    QVERIFY(!w.main.AlerteRetardEnAttente);
    // Later activations restart the timer, which then shows nothing.
    w.main.Timer1->start();
    // The timer has to stop itself even when there is nothing to show.
    QTRY_VERIFY(!w.main.Timer1->isActive());
    QCOMPARE(w.runner.ran().size(), 1);
}

void TestPrincipal::commandsOpenAndCloseWindows()
{
    Window w;
    w.grant(u"agent1"_s, u"B_Societe"_s);
    w.loginAs(u"agent1"_s);
    // A QPointer becomes null when its object is destroyed, which is how the test sees that a
    // window is gone after closing.
    QPointer<QDialog> first;
    QPointer<QDialog> second;
    // Starts true and becomes false as soon as one of the windows has another parent, so a single
    // check covers both openings.
    bool ownedByMain = true;
    w.runner.on(u"F_Societe"_s, [&](QDialog& d) {
        (first ? second : first) = &d;
        ownedByMain = ownedByMain && d.parentWidget() == &w.main;
        return int(QDialog::Accepted);
    });
    w.button(u"B_Societe"_s)->click();
    w.button(u"B_Societe"_s)->click();
    QCOMPARE(w.runner.ran(), QStringList({u"F_Societe"_s, u"F_Societe"_s}));
    QVERIFY(!first && !second); // each instance is destroyed when it closes
    QVERIFY(ownedByMain);

    // A disabled command does nothing.
    w.button(u"B_Rapport"_s)->click();
    QCOMPARE(w.runner.ran().size(), 2);

    // Quitter, on the ribbon and as the navigation bar's group, closes the window.
    w.showAs(u"agent1"_s);
    w.button(u"B_Quitter"_s)->click();
    QVERIFY(!w.main.isVisible());
    // Shown again because the first Quitter closed the window; otherwise the second check would
    // pass without the click doing anything.
    w.showAs(u"agent1"_s);
    w.main.dxNavBar1->groupHeader(u"Quitter"_s)->click();
    QVERIFY(!w.main.isVisible());
}

// A window opens another by its class name through the registry, without
// knowing its class: owned by the window that asked (the main window when
// none did), destroyed when it closes; a class nobody registered opens nothing.
void TestPrincipal::oneWindowOpensAnotherByClassName()
{
    Window w;
    w.loginAs(u"agent1"_s);
    registerStandIn(u"TF_Client"_s, u"F_Client"_s);
    // Declared after `w`, so it is destroyed before the main window that is its parent, which
    // would otherwise try to delete an object on the stack.
    QDialog caller(&w.main);
    QPointer<QDialog> opened;
    // Recorded while the dialog is open, because afterwards the dialog no longer exists to be
    // asked for its parent.
    QWidget* owner = nullptr;
    w.runner.on(u"F_Client"_s, [&](QDialog& d) {
        opened = &d;
        owner = d.parentWidget();
        return int(QDialog::Accepted);
    });
    QVERIFY(TF_PRINCIPAL::openForm(u"TF_Client"_s, &caller));
    QCOMPARE(owner, &caller);
    QVERIFY(!opened);
    // F_PRINCIPAL points to this window, and openForm without an owner gives the new dialog that
    // window as its parent.
    QCOMPARE(F_PRINCIPAL, &w.main);
    QVERIFY(TF_PRINCIPAL::openForm(u"TF_Client"_s));
    QCOMPARE(owner, &w.main);
    QCOMPARE(w.runner.ran(), QStringList({u"F_Client"_s, u"F_Client"_s}));

    // TF_Cheque is not registered: openForm returns false, runs nothing and gives no message, so
    // telling the user is up to the caller.
    QVERIFY(!TF_PRINCIPAL::openForm(u"TF_Cheque"_s, &caller));
    QCOMPARE(w.runner.ran().size(), 2);
    QVERIFY(w.messages.said().isEmpty());
}

void TestPrincipal::aboutBox()
{
    Window w;
    w.grant(u"agent1"_s, u"B_Societe"_s);
    w.grant(u"agent1"_s, u"B_Utilisateur"_s);
    w.main.Server1->setText(u"Server : 127.0.0.1"_s);
    w.main.afficherDateProgramme(QDate(2020, 10, 26));
    w.main.resize(1280, 800);
    w.showAs(u"agent1"_s);
    QCOMPARE(w.main.windowTitle(), u"Utulisateur= agent1"_s);
    // The show handler collapses the ribbon, so it is opened again for the screenshot to show the
    // commands.
    w.main.dxRibbon1->setCollapsed(false);
    QVERIFY(QTest::qWaitForWindowExposed(&w.main));
    QVERIFY(w.main.grab().save(tulm::test::screenshotFolder() + u"/principal-F_PRINCIPAL.png"_s));

    w.runner.on(u"F_A_propos"_s, [](QDialog& d) {
        auto& about = static_cast<TF_A_propos&>(d);
        // The checks sit in an inner lambda that returns nothing, because QCOMPARE and QVERIFY
        // leave with a plain return. A failed check ends only this inner part, and the test is
        // still marked as failed.
        [&] {
            QCOMPARE(about.windowTitle(), u"A Propos"_s);
            QCOMPARE(about.Version_Application->text(), u"Version : "_s + tulm::core::VersionProduit());
            QVERIFY(!tulm::core::VersionProduit().isEmpty());
            QCOMPARE(about.Nom_Application->text(),
                     tulm::core::NomApplication(QCoreApplication::applicationFilePath()));
            QVERIFY(about.StaticText3->text().contains(QString::number(QDate::currentDate().year())));
            QVERIFY(!about.Ico->pixmap().isNull());
            QVERIFY(about.grab().save(tulm::test::screenshotFolder() + u"/principal-F_A_propos.png"_s));
        }();
        return int(QDialog::Rejected);
    });
    w.button(u"B_Apropos"_s)->click();
    QCOMPARE(w.runner.ran(), QStringList({u"F_A_propos"_s}));
    QVERIFY(w.messages.said().isEmpty());
}

void TestPrincipal::applicationName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    // The folder and the extension go, and underscores become spaces. The Windows path must be cut
    // at its backslashes on any platform.
    QTest::newRow("windows program") << u"C:\\Programmes\\Tulm\\TULM_DUDAREDUDIDO.exe"_s << u"TULM DUDAREDUDIDO"_s;
    // A copy named in small letters is shown in capitals and keeps its number: tulm_dudaredudido_2
    // becomes TULM DUDAREDUDIDO 2.
    QTest::newRow("renamed copy") << u"/opt/tulm/tulm_dudaredudido_2.exe"_s << u"TULM DUDAREDUDIDO 2"_s;
    QTest::newRow("no extension") << u"/usr/bin/TULM_DUDAREDUDIDO"_s << u"TULM DUDAREDUDIDO"_s;
}

void TestPrincipal::applicationName()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QCOMPARE(tulm::core::NomApplication(file), name);
}

// Unlike an application-less main, this one creates the QApplication that widgets need before any
// window is built.
QTEST_MAIN(TestPrincipal)
#include "tst_principal.moc"
