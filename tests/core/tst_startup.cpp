// Start-up: one copy per user session, the first start (database and the
// administrator), the login that decides whether the program runs.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.

#include "tst_data1_fixture.h"

#include "core/Passwords.h"
#include "core/PremierDemarrage.h"
#include "core/ProgrammePrincipal.h"
#include "core/Rights.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_User.h"
#include "widgets/Abort.h"
#include "widgets/LoadingSplash.h"
#include "widgets/ModalRunner.h"
#include "widgets/Ribbon.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using tulm::widgets::ScopedMessages;
using tulm::widgets::ScopedModalRunner;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Serves both as the password chosen at first start and as the one typed at login, so the hash
// stored by the first must verify in the second. It is longer than the minimum of six characters.
const QString Password = u"Admin-2024"_s;

// Types into the first-start dialog and presses OK; true when it closed.
bool submit(TF_Premier_Demarrage& d, const QString& password, const QString& confirmation)
{
    d.Mot_de_passe->setText(password);
    d.Confirmation->setText(confirmation);
    // The click runs the dialog's handler before it returns, so visibility just after tells
    // whether the input was accepted. The dialog must be visible beforehand: one never shown would
    // also count as closed.
    QTest::mouseClick(d.Valider, Qt::LeftButton);
    return !d.isVisible();
}

bool isEmbedded()
{
    return tulm::test::TestDatabase::engine() == tulm::db::Engine::Sqlite;
}

// Messages and modal windows answered by the test.
struct Scripted {
    // The two scripts are declared before the scoped objects that refer to them, so they are built
    // first and destroyed last. Reversing the order would bind references to members not yet
    // built.
    ScriptedMessages messages;
    ScriptedModalRunner runner;
    ScopedMessages scopedMessages{messages};
    ScopedModalRunner scopedRunner{runner};
};

// A workstation on the embedded engine whose data folder is empty.
struct NewWorkstation : Scripted {
    QTemporaryDir data;
    // Must run before PreparerProgramme, so that the first connection creates its database file in
    // this folder; firstStartFromScratch looks for it there.
    NewWorkstation() { qputenv("TULM_DATA_DIR", data.path().toUtf8()); }
};

} // namespace

// Two groups of tests share this class. The first connects a local TData1 with PremierDemarrage as
// its callback, or uses the dialog directly. The second runs PreparerProgramme and so works on the
// global objects, which FinaliserProgramme must clear before the next test. In both, handlers
// registered by window name play the user, and ran() keeps the order in which the windows
// appeared.
class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void firstConnectionCreatesTheAdministrator();
    void foreignDatabaseIsLeftAlone();
    void firstStartRefusesBadPasswords_data();
    void firstStartRefusesBadPasswords();
    void enterInThePasswordMovesToTheConfirmation();
    void qtTextsAreFrench();
    void secondCopyIsRefused();
    void lockOfACrashedCopyIsTakenOver();
    void cancelledLoginEndsTheProgram();
    void firstStartFromScratch();

private:
    // Members rather than locals, so that the configuration folder and the folder of the lock file
    // exist for all the tests.
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    // Written by the functions registered once in initTestCase and set back by cleanup, so each
    // test counts from zero.
    int m_windowsAtStart = 0;
    int m_windowsAfterLogin = 0;
    QStringList m_updateChecks;
};

void TestStartup::initTestCase()
{
    data1test::isolateWorkstation(m_config);
    // The tests close dialogs and windows repeatedly; by default Qt asks the application to quit
    // when the last one closes.
    qApp->setQuitOnLastWindowClosed(false);
    // A lock of its own in a temporary folder: a copy of the program running on the same machine
    // cannot make these tests fail.
    tulm::core::setCheminVerrouApplication(m_runtime.filePath(u"TULM_DUDAREDUDIDO.exe.lock"_s));
    // Stand-ins for the windows and the update check of later versions.
    tulm::core::InscrireFenetreDemarrage([this] {
        ++m_windowsAtStart;
        // An empty widget is enough, since only the number of calls is checked. The caller
        // receives ownership.
        return std::make_unique<QWidget>();
    });
    tulm::core::InscrireFenetreApresConnexion([this] {
        ++m_windowsAfterLogin;
        return std::make_unique<QWidget>();
    });
    // Keeps the server name instead of contacting it, so a test can check both that the update
    // check ran and for which host.
    tulm::core::InscrireMiseAJourAuto([this](const QString& server) { m_updateChecks << server; });
}

void TestStartup::cleanup()
{
    // Runs after each test, failed or skipped ones included, so no lock or global object reaches
    // the next. It must accept a program that was never started, and a second call, because
    // cancelledLoginEndsTheProgram already makes one.
    tulm::core::FinaliserProgramme();
    m_windowsAtStart = 0;
    m_windowsAfterLogin = 0;
    m_updateChecks.clear();
}

void TestStartup::firstConnectionCreatesTheAdministrator()
{
    tulm::test::TestDatabase db(u"setup"_s); // created empty, as the office's administrator would
    Scripted s;
    // Called while connectTo is still running: the handler acts as the user, and what it returns
    // is the result of the modal window. The cast relies on the registered name matching the
    // dialog's class.
    s.runner.on(u"F_Premier_Demarrage"_s, [](QDialog& d) {
        auto& dialog = static_cast<TF_Premier_Demarrage&>(d);
        QTest::mouseClick(dialog.Valider, Qt::LeftButton); // nothing typed: refused
        submit(dialog, Password, Password);
        dialog.grab().save(tulm::test::screenshotFolder() + u"/startup-F_Premier_Demarrage.png"_s);
        return dialog.result();
    });

    TData1 data;
    // Set before connecting, because connectTo calls it during the connection when the database
    // has no user.
    data.onDatabaseWithoutUser = &tulm::core::PremierDemarrage;
    data.connectTo(db.params());

    QCOMPARE(s.runner.ran(), QStringList({u"F_Premier_Demarrage"_s}));
    // The one message comes from the click on empty fields; the accepted password adds none.
    QCOMPARE(s.messages.said().size(), 1);
    QVERIFY(data.C1.isOpen());
    QVERIFY(db.tables().contains(u"debiteur"_s)); // the tables were made on connecting
    QCOMPARE(data.currentUser(), u"admin"_s);

    auto& c = db.connection();
    QCOMPARE(c.scalar(u"select count(*) from utilisateur"_s).toInt(), 1);
    tulm::db::Query admin(c, u"select pass, admin from utilisateur where utilisateur = 'admin'"_s);
    admin.exec();
    QVERIFY(admin.next());
    const QString pass = admin.value(0).toString();
    QVERIFY(admin.value(u"admin"_s, tulm::db::Type::Bool).toBool());
    // Ends the select before data.C1 is used again. On SQLite an unfinished select can keep a read
    // lock on the database.
    admin.sql().finish();
    // The stored value has the form of a hash, does not contain the typed text, and verifies
    // against it. The last check rules out a hash of something else.
    QVERIFY(tulm::core::isPasswordHash(pass));
    QVERIFY(!pass.contains(Password));
    QVERIFY(tulm::core::VerifierMotDePasse(u"admin"_s, Password));

    // Every task of the catalogue, granted.
    const int tasks = c.scalar(u"select count(*) from tache"_s).toInt();
    // Without this lower bound the next comparison would also pass on an empty catalogue, as 0 =
    // 0.
    QVERIFY(tasks >= tulm::core::RightCount);
    QCOMPARE(c.scalar(u"select count(*) from utilisateur_tache where utilisateur = 'admin'"_s).toInt(), tasks);
    // The value is bound with its type instead of written in the text, so the same query runs on
    // both engines.
    tulm::db::Query refused(c, u"select count(*) from utilisateur_tache where valide = :v"_s);
    refused.bind(u"v"_s, false, tulm::db::Type::Bool);
    refused.exec();
    QVERIFY(refused.next());
    QCOMPARE(refused.value(0).toInt(), 0);
    refused.sql().finish();

    // The next connection finds the user: nothing is asked again.
    data.C1.close();
    data.connectTo(db.params());
    // The list still holds the window of the first connection; a second question would make it 2.
    QCOMPARE(s.runner.ran().size(), 1);
}

void TestStartup::foreignDatabaseIsLeftAlone()
{
    // A database holding tables of something else gets none of ours.
    tulm::test::TestDatabase db(u"setup"_s);
    db.connection().exec(u"create table autre (x integer)"_s);
    Scripted s;
    TData1 data;
    data.onDatabaseWithoutUser = &tulm::core::PremierDemarrage;
    QVERIFY_THROWS_EXCEPTION(tulm::db::Error, data.connectTo(db.params()));
    QVERIFY(!data.C1.isOpen());
    // An exact comparison: no table was added, and the existing one was not dropped.
    QCOMPARE(db.tables(), QStringList({u"autre"_s}));
    QVERIFY(s.runner.ran().isEmpty());
}

void TestStartup::firstStartRefusesBadPasswords_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("said");

    QTest::newRow("empty") << QString() << QString() << u"Saisissez le mot de passe de l'administrateur."_s;
    // Five characters, one below the minimum. The confirmation matches, so only the length can be
    // the reason for the refusal.
    QTest::newRow("too short") << u"abc12"_s << u"abc12"_s << u"Le mot de passe doit compter au moins 6 caractères."_s;
    // Here and in the next row the password is long enough, so it is the comparison that refuses
    // it.
    QTest::newRow("mismatch") << u"Admin-2024"_s << u"Admin-2025"_s
                              << u"Le mot de passe et sa confirmation ne sont pas identiques."_s;
    QTest::newRow("confirmation empty") << u"Admin-2024"_s << QString()
                                        << u"Le mot de passe et sa confirmation ne sont pas identiques."_s;
}

void TestStartup::firstStartRefusesBadPasswords()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, said);

    tulm::test::TestDatabase db(u"setup"_s);
    Scripted s;
    bool stayedOpen = false;
    bool cleared = false;
    s.runner.on(u"F_Premier_Demarrage"_s, [&](QDialog& d) {
        auto& dialog = static_cast<TF_Premier_Demarrage&>(d);
        // submit returns true when the dialog closed, hence the negation. The results are kept in
        // outer variables because they are checked after connectTo has thrown.
        stayedOpen = !submit(dialog, password, confirmation);
        // Read before the click on Anuller, so it shows what the refusal itself did to the two
        // fields.
        cleared = dialog.Mot_de_passe->text().isEmpty() && dialog.Confirmation->text().isEmpty();
        QTest::mouseClick(dialog.Anuller, Qt::LeftButton); // then the user gives up
        return int(QDialog::Rejected);
    });

    TData1 data;
    data.onDatabaseWithoutUser = &tulm::core::PremierDemarrage;
    // Giving up comes out of connectTo as an Abort. data is declared outside the macro, so its
    // state can still be read afterwards.
    QVERIFY_THROWS_EXCEPTION(tulm::widgets::Abort, data.connectTo(db.params()));

    QVERIFY(stayedOpen);
    QVERIFY(cleared);
    QCOMPARE(s.messages.said(), QList<ScriptedMessages::Said>({{ScriptedMessages::Warn, said}}));
    // Giving up ends the program without any user.
    QVERIFY(data.Terminer);
    QVERIFY(!data.C1.isOpen());
    // The query succeeds, so the tables were already made when the question was asked; only the
    // user is absent.
    QCOMPARE(db.connection().scalar(u"select count(*) from utilisateur"_s).toInt(), 0);
}

void TestStartup::enterInThePasswordMovesToTheConfirmation()
{
    Scripted s;
    TF_Premier_Demarrage dialog;
    dialog.show();
    // A widget has the keyboard focus only in an active window, so the focus check below depends
    // on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.Mot_de_passe->setFocus();
    QTest::keyClicks(dialog.Mot_de_passe, Password);
    // In a QDialog this key normally presses the default button, which here would submit with an
    // empty confirmation.
    QTest::keyClick(dialog.Mot_de_passe, Qt::Key_Return);
    // Nothing submitted, nothing cleared: the confirmation is next.
    QVERIFY(dialog.isVisible());
    QVERIFY(s.messages.said().isEmpty());
    QCOMPARE(dialog.Mot_de_passe->text(), Password);
    QTRY_VERIFY(dialog.Confirmation->hasFocus());

    // Enter in the confirmation, the last field, submits.
    QTest::keyClicks(dialog.Confirmation, Password);
    // Key_Enter is the key of the numeric keypad, Key_Return that of the main keyboard; the test
    // uses one in each field.
    QTest::keyClick(dialog.Confirmation, Qt::Key_Enter);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.motDePasse(), Password);
    QVERIFY(s.messages.said().isEmpty());
}

void TestStartup::qtTextsAreFrench()
{
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u"/qtbase_fr.qm"_s))
        QSKIP("Qt's French translations are not installed (scripts/deps installs them)");
    QVERIFY(tulm::core::ChargerTraductionsQt());
    QVERIFY(tulm::core::ChargerTraductionsQt()); // once is enough
    // Built after the translations are loaded, because the standard buttons take their texts when
    // they are created.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save | QDialogButtonBox::Yes);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), u"Annuler"_s);
    QCOMPARE(buttons.button(QDialogButtonBox::Save)->text(), u"Enregistrer"_s);
    QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text(), u"&Oui"_s);
    // The file dialog: its own labels, and the type its detailed view gives
    // a folder (a text the catalogue lacks).
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), u"Voir dans :"_s);
    QCOMPARE(QFileIconProvider().type(QFileInfo(QDir::tempPath())), u"Dossier"_s);
}

void TestStartup::secondCopyIsRefused()
{
    if (!isEmbedded())
        QSKIP("start-up runs once, on the embedded engine");
    // A second QLockFile on the same path is refused even within one process, so this object can
    // stand for another copy.
    QLockFile first(tulm::core::CheminVerrouApplication());
    QVERIFY(first.tryLock(0));

    Scripted s;
    QVERIFY(!tulm::core::PreparerProgramme());

    QCOMPARE(s.messages.said(),
             QList<ScriptedMessages::Said>({{ScriptedMessages::Inform, u"Application déjà lancée!!!"_s}}));
    // Nothing else was done: no splash, no window, no data module.
    QVERIFY(s.runner.ran().isEmpty());
    QVERIFY(!tulm::widgets::frmLoading());
    QVERIFY(!F_PRINCIPAL);
    QVERIFY(!Data1);
    // A refused attempt leaves no lock object behind, and the check on first below shows that it
    // did not take the lock from its holder.
    QVERIFY(!MutexApplication);
    QCOMPARE(m_windowsAtStart, 0);
    QVERIFY(first.isLocked());

    // Within one copy the lock is held for the whole run.
    first.unlock();
    QVERIFY(tulm::core::PrendreInstanceUnique());
    QVERIFY(!tulm::core::PrendreInstanceUnique());
    // A separate QLockFile is refused too, so the file itself is locked and not merely a flag in
    // the program.
    QVERIFY(!QLockFile(tulm::core::CheminVerrouApplication()).tryLock(0));
    tulm::core::LibererInstanceUnique(); // what the update installer does before a restart
    // The test ends holding the lock; cleanup releases it.
    QVERIFY(tulm::core::PrendreInstanceUnique());
}

void TestStartup::lockOfACrashedCopyIsTakenOver()
{
    if (!isEmbedded())
        QSKIP("start-up runs once, on the embedded engine");
    const QString path = tulm::core::CheminVerrouApplication();
    const pid_t child = fork();
    if (child == 0) {
        // A copy that takes the lock and dies without releasing it.
        QLockFile lock(path);
        // _exit skips the destructors, so the lock file stays on disk as after a crash. The exit
        // code tells the parent whether the lock was really taken.
        _exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    // The child must be reaped before the lock is tried: until then its process number still
    // exists, and QLockFile would take the owner for a running one.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFile::exists(path));
    QVERIFY(tulm::core::PrendreInstanceUnique());
}

void TestStartup::cancelledLoginEndsTheProgram()
{
    if (!isEmbedded())
        QSKIP("start-up runs once, on the embedded engine");
    NewWorkstation w;
    // Registered as well because the login form can connect on its own, and an empty database then
    // asks this question.
    w.runner.on(u"F_Premier_Demarrage"_s, [](QDialog&) { return int(QDialog::Rejected); });
    w.runner.on(u"F_Connecter"_s, [](QDialog&) { return int(QDialog::Rejected); });

    QVERIFY(!tulm::core::PreparerProgramme());
    QVERIFY(w.runner.ran().endsWith(u"F_Connecter"_s));
    // The main window is created before the login but is not shown when the login is refused.
    QVERIFY(F_PRINCIPAL && !F_PRINCIPAL->isVisible());
    QCOMPARE(F_PRINCIPAL->Server1->text(), u"Server : "_s);
    QVERIFY(!tulm::widgets::frmLoading());
    // The start window is made before the login is answered; the later window and the update check
    // wait for a successful one.
    QCOMPARE(m_windowsAtStart, 1);
    QCOMPARE(m_windowsAfterLogin, 0);
    QVERIFY(m_updateChecks.isEmpty());

    // Called here and not left to cleanup, so that its effects can be checked.
    tulm::core::FinaliserProgramme();
    QVERIFY(!F_PRINCIPAL);
    QVERIFY(!Data1);
    QVERIFY(!F_User);
    QVERIFY(!MutexApplication);
}

void TestStartup::firstStartFromScratch()
{
    if (!isEmbedded())
        QSKIP("start-up runs once, on the embedded engine");
    NewWorkstation w;
    w.runner.on(u"F_Premier_Demarrage"_s, [](QDialog& d) {
        submit(static_cast<TF_Premier_Demarrage&>(d), Password, Password);
        return d.result();
    });
    bool loggedIn = false;
    w.runner.on(u"F_Connecter"_s, [&](QDialog& d) {
        // QVERIFY leaves its function with a plain return, which a handler returning int does not
        // allow; the inner function returns nothing. If a check fails there, loggedIn stays false
        // and the test stops on it after PreparerProgramme.
        [&] {
            // The login form connects on its own to the default database,
            // which the first connection fills; then admin logs in.
            auto* ch = d.findChild<QComboBox*>(u"CH"_s);
            auto* pass = d.findChild<QLineEdit*>(u"PASS"_s);
            auto* login = d.findChild<QPushButton*>(u"Login"_s);
            QVERIFY(ch && pass && login);
            // Waits while events are processed, since the form may still be connecting.
            QTRY_VERIFY(login->isEnabled());
            // Must follow the wait: admin exists only once the first start has created it.
            ch->setCurrentIndex(ch->findText(u"admin"_s));
            QTest::keyClicks(pass, Password);
            QTest::mouseClick(login, Qt::LeftButton);
            loggedIn = true;
        }();
        // A form still visible means the login was refused, so it counts as a cancel.
        return d.isVisible() ? int(QDialog::Rejected) : d.result();
    });

    QVERIFY(tulm::core::PreparerProgramme());
    QVERIFY(loggedIn);
    // The first-start question comes while the login form connects.
    QCOMPARE(w.runner.ran(), QStringList({u"F_Connecter"_s, u"F_Premier_Demarrage"_s}));
    QVERIFY(QFile::exists(QDir(w.data.path()).filePath(u"TULM_DUDAREDUDIDO.db"_s)));
    QCOMPARE(Data1->BASE, u"TULM_DUDAREDUDIDO"_s);
    QCOMPARE(F_PRINCIPAL->Server1->text(), u"Server : 127.0.0.1"_s);
    QCOMPARE(F_PRINCIPAL->Mise_a_jour->text(), u"26/10/2020"_s);
    QCOMPARE(m_windowsAfterLogin, 1);
    QCOMPARE(m_updateChecks, QStringList({u"127.0.0.1"_s}));

    // Shown, the main window completes the login without asking again.
    F_PRINCIPAL->show();
    QCOMPARE(F_PRINCIPAL->windowTitle(), u"Utulisateur= admin"_s);
    // The name of the right is given as the failure text, to show which one was not granted.
    for (const QString& right : tulm::core::rightNames())
        QVERIFY2(*Data1->right(right), qPrintable(right));
    QVERIFY(F_PRINCIPAL->dxRibbon1->button(u"B_Changer_Utulisateur"_s)->isEnabled());
    // Still the login and the first-start question; showing the main window opened no third one.
    QCOMPARE(w.runner.ran().size(), 2);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
