// Archives: the name and file rules, the listing, and the main window's
// backup, opening and closing of an archive with the banner and the new login.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.

#include "tst_data1_fixture.h"

#include "core/Archives.h"
#include "core/Passwords.h"
#include "core/U_Liste_Archive.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_Reparer_BASE.h"
#include "core/U_Reparer_Base_Time.h"
#include "core/U_Sauvgarder_Archive.h"
#include "core/U_User.h"
#include "db/Archive.h"
#include "support/HostileSqlite.h"
#include "sys/Settings.h"
#include "widgets/ModalRunner.h"
#include "widgets/Ribbon.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::widgets::ScopedMessages;
using tulm::widgets::ScopedModalRunner;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Stored as a hash for the users and typed in clear at each scripted login, so both sides have to
// use this one constant.
const QString Password = u"Secret-1"_s;

// The main window on a connected data module whose user may use the
// archive commands, with the archive folder of this database made.
struct Window {
    // Declared first, so destroyed last: the windows below go while the data module and its
    // database still exist.
    Fixture f{{u"agent1"_s}};
    TF_User user;
    TF_PRINCIPAL main;
    ScriptedMessages messages;
    ScriptedModalRunner runner;
    // The two scopes refer to the objects declared just above them; keep that order, since members
    // are built from top to bottom and destroyed in reverse.
    ScopedMessages scopedMessages{messages};
    ScopedModalRunner scopedRunner{runner};
    QTemporaryDir archives;
    // Counts the logins asked for, which lets the tests prove that changing database asks for a
    // new one and that a refused command doesn't.
    int logins = 0;

    // Prepares the user, the rights and the folder before FormShow(), so that the main window
    // starts with all of them in place.
    Window()
    {
        // The main window reaches the login form through this global, so it has to point to the
        // member for as long as the window lives.
        F_User = &user;
        f.setup().exec(u"update utilisateur set pass = :p"_s,
                       {{u"p"_s, tulm::core::hashPassword(Password, tulm::core::Strength::Minimal)}});
        for (const QString& t : {u"B_Sauvgarder"_s, u"B_Ouvrir_un_Archive"_s, u"B_Fermer_larchive"_s}) {
            // The flag is bound with an explicit Bool type because the same insert runs on SQLite
            // and on PostgreSQL.
            tulm::db::Query q(f.setup(), u"insert into utilisateur_tache (utilisateur, tache, valide) values ('agent1', :t, :v)"_s);
            q.bind(u"t"_s, t).bind(u"v"_s, true, tulm::db::Type::Bool);
            q.exec();
        }
        // The rights were written by SQL behind the dataset's back, so it has to read them again.
        f.d().utilisateur.refresh();
        // BASE names the live database and keeps that name while an archive is open.
        f.d().BASE = f.database().params().database;
        f.d().Server_tulm = f.database().params().host;
        tulm::sys::Settings().setValue(tulm::sys::keys::Dossier_Archive, archives.path());
        // The folder has to be made here: with a configured archive folder, a backup reports a
        // missing one and doesn't create it.
        QDir().mkpath(folder());
        // Every login the window asks for: agent1 with the right password.
        runner.on(u"F_User"_s, [this](QDialog&) {
            ++logins;
            user.CH->setEditText(u"agent1"_s);
            QTest::keyClicks(user.PASS, Password);
            QTest::mouseClick(user.Valider, Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        f.becomeUser(u"agent1"_s);
        // Marks the login as done, so showing the main window asks for none and the counter starts
        // from 0.
        f.d().Login_Fait = true;
        main.FormShow();
    }
    ~Window()
    {
        // Cleared before the user member is destroyed, so the global doesn't keep a dangling
        // address.
        F_User = nullptr;
        // C1 may still be on the archive database, and PostgreSQL refuses to drop a database that
        // has open connections.
        f.d().C1.close();
        // Tests that opened no archive may have nothing to drop, and an exception must not leave a
        // destructor.
        try {
            tulm::db::ConnectionParams p = f.database().params();
            p.database = tulm::core::ArchiveDatabaseName();
            tulm::db::Connection::dropDatabase(p);
        } catch (...) {
        }
    }

    // Each database has its own subfolder, named after it, inside the archive folder.
    QString folder() { return QDir(archives.path()).filePath(f.database().params().database); }
    QToolButton* button(const QString& name) { return main.dxRibbon1->button(name); }

    // "Souvgarder" with the name typed in the dialog.
    void backup(const QString& typed)
    {
        // Registered before the click that opens the dialog.
        runner.on(u"F_Sauvgarder_Archive"_s, [typed](QDialog& d) {
            auto& dialog = static_cast<TF_Sauvgarder_Archive&>(d);
            // Throws instead of using QVERIFY, whose bare return doesn't fit a lambda that returns
            // an int.
            if (dialog.A1->text() != u"ARCHIVE" || dialog.A1->selectedText() != u"ARCHIVE")
                throw std::logic_error("the name dialog does not propose ARCHIVE, selected");
            dialog.A1->setText(typed);
            QTest::mouseClick(dialog.OK, Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        button(u"B_Sauvgarder"_s)->click();
    }
    // "Ouvrir un Archive", choosing the listed name (nothing: the first one).
    QStringList open(const QString& listed = {})
    {
        QStringList offered;
        // The list is captured by reference, so the dialog has to run during the click below,
        // before this function returns. Each call registers a fresh handler.
        runner.on(u"F_Liste_Archive"_s, [&offered, listed](QDialog& d) {
            auto& dialog = static_cast<TF_Liste_Archive&>(d);
            for (int i = 0; i < dialog.ListBox1->count(); ++i)
                offered << dialog.ListBox1->item(i)->text();
            // With no name given, the selection the dialog made by itself is kept.
            if (!listed.isEmpty()) {
                const auto found = dialog.ListBox1->findItems(listed, Qt::MatchExactly);
                if (found.isEmpty())
                    throw std::logic_error("archive not listed");
                dialog.ListBox1->setCurrentItem(found.first());
            }
            QTest::mouseClick(dialog.Ouvrir, Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        button(u"B_Ouvrir_un_Archive"_s)->click();
        // The names as the user saw them, without the extension; empty when there was nothing to
        // choose.
        return offered;
    }
    // Reads through C1, so it shows the clients of whichever database the program is on at that
    // moment, live or archive. The names are sorted, so "Apres" comes before "Avant".
    QString clientsOnC1()
    {
        QStringList names;
        QSqlQuery q = f.d().C1.exec(u"select Societe from Client order by Societe"_s);
        while (q.next())
            names << q.value(0).toString();
        return names.join(u',');
    }
    // Writes through the setup connection, not through C1, and so into the live database. The
    // number is the highest one plus 1, or 1 in an empty table.
    void addClient(const QString& name)
    {
        f.setup().exec(u"insert into Client (Num_Client, Societe) values ((select coalesce(max(Num_Client), 0) + 1 from Client), :s)"_s,
                       {{u"s"_s, name}});
    }
    // Keeps errors and warnings only. The messages pile up for the life of the Window, so a test
    // that expects one error expects one since its start.
    QStringList errors() const
    {
        QStringList out;
        for (const auto& s : messages.said())
            if (s.kind == ScriptedMessages::Error || s.kind == ScriptedMessages::Warn)
                out << s.text;
        return out;
    }
};

} // namespace

class TestArchives : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanName_data();
    void cleanName();
    void fileName_data();
    void fileName();
    void listingKeepsFoldersApart();
    void dialogs();
    void backupOpenAndCloseAnArchive();
    void typedNamesAreMadeSafe();
    void missingFolderIsToldPlainly();
    void defaultFolderIsMadeForTheFirstBackup();
    void failedRestoreStaysOnTheLiveDatabase();
    void failedRestoreFromAnArchiveGoesBackToTheLiveDatabase();
    void openWithoutArchiveChangesNothing();
    void closeWithoutArchiveDoesNothing();
    void repairOfAHostileArchiveLeavesTheLiveDatabaseAlone();

private:
    // Lives as long as the test object, so the isolated settings folder is there for every test.
    QTemporaryDir m_config;
};

void TestArchives::initTestCase()
{
    // Has to come before the first Window, which writes the archive folder into the settings.
    data1test::isolateWorkstation(m_config);
    // The tests open and close windows repeatedly; closing the last one must not end the
    // application.
    qApp->setQuitOnLastWindowClosed(false);
    // On the shared cluster the archive database carries this process's mark.
    if (tulm::test::TestDatabase::engine() == tulm::db::Engine::Postgres)
        tulm::core::setArchiveDatabaseName(u"tulm_archive_p%1"_s.arg(QCoreApplication::applicationPid()));
}

void TestArchives::cleanName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain") << u"ARCHIVE"_s << u"ARCHIVE"_s;
    QTest::newRow("quote kept") << u"l'archive"_s << u"l'archive"_s;
    QTest::newRow("Arabic kept") << u"أرشيف 2026"_s << u"أرشيف 2026"_s;
    // Separators are removed, not replaced, so the parts join up.
    QTest::newRow("separators") << u"a/b\\c"_s << u"abc"_s;
    // Without its slashes the text is "....etcpasswd"; the leading dots go as well.
    QTest::newRow("parent folders") << u"../../etc/passwd"_s << u"etcpasswd"_s;
    // Removing the slash gives "a...b", which ends with a single dot: dots are dealt with after
    // the separators.
    QTest::newRow("dots left after a cut") << u"a.../b"_s << u"a.b"_s;
    QTest::newRow("control characters") << u"\tnom\r\n\u0001"_s << u"nom"_s;
    // An empty result means there is no usable name; typedNamesAreMadeSafe() shows the backup
    // refusing it.
    QTest::newRow("nothing usable") << u" /..\\ "_s << QString();
}

void TestArchives::cleanName()
{
    QFETCH(QString, typed);
    QFETCH(QString, clean);
    QCOMPARE(tulm::core::cleanArchiveName(typed), clean);
}

void TestArchives::fileName_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("file");
    // The 59 seconds are dropped, not rounded, so 09:07:59 stays 09-07. Two backups with the same
    // name in the same minute therefore get the same file name.
    QTest::newRow("leading zeros") << QDateTime(QDate(2026, 3, 5), QTime(9, 7, 59)) << u"ARCHIVE__2026-03-05__09-07.zqbak"_s;
    QTest::newRow("two digits") << QDateTime(QDate(2026, 12, 31), QTime(23, 59)) << u"ARCHIVE__2026-12-31__23-59.zqbak"_s;
}

void TestArchives::fileName()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, file);
    QCOMPARE(tulm::core::archiveFileName(u"ARCHIVE"_s, now), file);
    // The banner takes a full path and shows the file name alone, without the six characters of
    // ".zqbak".
    QCOMPARE(tulm::core::archiveBanner(u"/x/y/"_s + file), u" Archive ---> "_s + file.chopped(6));
}

void TestArchives::listingKeepsFoldersApart()
{
    QTemporaryDir dir;
    // Only the first two names end in .zqbak; the text file and the ".part" file must not be
    // listed.
    for (const QString& f : {u"a__2026-01-01__10-00.zqbak"_s, u"b.zqbak"_s, u"notes.txt"_s, u"c.zqbak.part"_s}) {
        QFile file(dir.filePath(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder can carry the extension too; it has to land among the folders, with its name whole.
    QVERIFY(QDir(dir.path()).mkdir(u"dossier.zqbak"_s));
    tulm::core::ArchiveListing l = tulm::core::listArchives(dir.path());
    // Sorted here because the test relies on no particular order of the listing.
    l.archives.sort();
    QCOMPARE(l.archives, QStringList({u"a__2026-01-01__10-00"_s, u"b"_s}));
    QCOMPARE(l.folders, QStringList({u"dossier.zqbak"_s}));
}

void TestArchives::dialogs()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"a.zqbak"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(dir.path()).mkdir(u"b.zqbak"_s));
    TF_Liste_Archive list;
    QCOMPARE(list.windowTitle(), u"Liste_Archive"_s);
    // Edit1 carries the folder to list and is filled before the dialog is shown.
    list.Edit1->setText(dir.path());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Only the file counts; the folder "b.zqbak" goes to the hidden second list.
    QCOMPARE(list.ListBox1->count(), 1);
    QCOMPARE(list.selection(), u"a"_s);
    QCOMPARE(list.ListBox2->item(0)->text(), u"b.zqbak"_s);
    QVERIFY(list.ListBox2->isHidden() && list.Edit1->isHidden());
    // Enter moves on; a double click opens.
    QTest::keyClick(list.ListBox1, Qt::Key_Return);
    QVERIFY(list.isVisible());
    // The signal is emitted directly, which spares the test the position and timing of a real
    // double click.
    Q_EMIT list.ListBox1->itemDoubleClicked(list.ListBox1->item(0));
    QCOMPARE(list.result(), int(QDialog::Accepted));

    TF_Sauvgarder_Archive name;
    QCOMPARE(name.windowTitle(), u" Sauvgarder Archive"_s);
    name.show();
    QVERIFY(QTest::qWaitForWindowExposed(&name));
    QCOMPARE(name.A1->selectedText(), u"ARCHIVE"_s);
    QTest::keyClick(name.A1, Qt::Key_Return);
    QVERIFY(name.isVisible()); // Enter is not OK
    QVERIFY(name.focusWidget() != name.A1);
}

// Follows one archive through its life: saved, opened, closed, with a second backup taken while it
// is open. "Avant" is in both databases and "Apres" only in the live one, so the client list tells
// where C1 is.
void TestArchives::backupOpenAndCloseAnArchive()
{
    Window w;
    w.addClient(u"Avant"_s);
    w.backup(u"ARCHIVE"_s);
    QVERIFY2(w.errors().isEmpty(), qPrintable(w.errors().join(u'\n')));
    const QStringList files = QDir(w.folder()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().startsWith(u"ARCHIVE__"_s) && files.first().endsWith(u".zqbak"_s));

    // A change on the live database after the backup tells the two apart.
    w.addClient(u"Apres"_s);
    const QStringList offered = w.open();
    QCOMPARE(offered, QStringList({files.first().chopped(6)}));
    QVERIFY2(w.errors().isEmpty(), qPrintable(w.errors().join(u'\n')));
    QCOMPARE(w.f.d().C1.params().database, tulm::core::ArchiveDatabaseName());
    // "Apres" came after the backup, so its absence shows that C1 reads the archive and not the
    // live database.
    QCOMPARE(w.clientsOnC1(), u"Avant"_s);
    QVERIFY(w.main.Panel_ARCHIVE->isVisibleTo(&w.main));
    QCOMPARE(w.main.Panel_ARCHIVE->text(), u" Archive ---> "_s + files.first().chopped(6));
    QCOMPARE(w.logins, 1); // logged in again, against the archive's users
    // BASE must not follow C1 to the archive: the next backup has to save the live database.
    QCOMPARE(w.f.d().BASE, w.f.database().params().database);

    // A backup while the archive is open still saves the live database.
    w.backup(u"pendant"_s);
    const QStringList during = QDir(w.folder()).entryList({u"pendant__*"_s}, QDir::Files);
    QCOMPARE(during.size(), 1);

    w.button(u"B_Fermer_larchive"_s)->click();
    QVERIFY2(w.errors().isEmpty(), qPrintable(w.errors().join(u'\n')));
    // Closing brings C1 back to the live database and hides the banner, and the user logs in once
    // more.
    QCOMPARE(w.f.d().C1.params().database, w.f.database().params().database);
    QCOMPARE(w.clientsOnC1(), u"Apres,Avant"_s);
    QVERIFY(w.main.Panel_ARCHIVE->isHidden());
    QCOMPARE(w.main.Panel_ARCHIVE->text(), u" BASE "_s);
    QCOMPARE(w.logins, 2);

    // The archive written during the archive holds the live rows.
    w.open(during.first().chopped(6));
    QCOMPARE(w.clientsOnC1(), u"Apres,Avant"_s);
}

void TestArchives::typedNamesAreMadeSafe()
{
    Window w;
    // The slashes go first, then the two dots between them, so the name can't climb to the parent
    // folder and the Arabic part is kept.
    w.backup(u"l'archive/../أرشيف"_s);
    QVERIFY2(w.errors().isEmpty(), qPrintable(w.errors().join(u'\n')));
    const QStringList files = QDir(w.folder()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().startsWith(u"l'archiveأرشيف__"_s), qPrintable(files.first()));
    QCOMPARE(QDir(w.archives.path()).entryList(QDir::Files), QStringList()); // nothing written above it

    // Nothing is left of this name after cleaning, so the backup is refused and the file count
    // stays at 1.
    w.backup(u"/.."_s);
    QCOMPARE(w.errors(), QStringList({u"Le nom de l'archive est vide ou n'est pas valable."_s}));
    QCOMPARE(QDir(w.folder()).entryList(QDir::Files).size(), 1);
}

void TestArchives::missingFolderIsToldPlainly()
{
    Window w;
    // Undoes the folder made by the Window constructor.
    QVERIFY(QDir(w.folder()).removeRecursively());
    w.backup(u"ARCHIVE"_s);
    QCOMPARE(w.errors().size(), 1);
    QVERIFY2(w.errors().first().contains(u"n'existe pas"_s), qPrintable(w.errors().first()));
    QVERIFY(!QDir(w.folder()).exists()); // nothing creates it
}

void TestArchives::defaultFolderIsMadeForTheFirstBackup()
{
    // A new office: no archive folder set, nothing under the data folder yet.
    Window w;
    QTemporaryDir donnees;
    // An empty archive folder setting falls back to ARCHIVE inside the data folder, then the
    // database name. Unlike a configured folder that is missing, this default one is created by
    // the backup.
    tulm::sys::Settings().setValue(tulm::sys::keys::Dossier_Archive, QString());
    tulm::sys::Settings().setValue(tulm::sys::keys::Data_Folder, donnees.path());
    const QString folder = QDir(donnees.filePath(u"ARCHIVE"_s)).filePath(w.f.database().params().database);
    QCOMPARE(tulm::core::archiveFolder(w.f.database().params().database), folder);
    // Checked before the backup, so that its existence afterwards can only come from the backup
    // itself.
    QVERIFY(!QDir(folder).exists());
    w.backup(u"ARCHIVE"_s);
    QVERIFY2(w.errors().isEmpty(), qPrintable(w.errors().join(u'\n')));
    QCOMPARE(QDir(folder).entryList({u"ARCHIVE__*.zqbak"_s}, QDir::Files).size(), 1);
}

void TestArchives::failedRestoreStaysOnTheLiveDatabase()
{
    Window w;
    w.addClient(u"Vivant"_s);
    QFile bad(QDir(w.folder()).filePath(u"abime.zqbak"_s));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // 4096 letters x are not an archive for either engine, so the restore has to fail.
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    w.open(u"abime"_s);
    QCOMPARE(w.errors().size(), 1);
    // The message names the file, so the user knows which archive is damaged.
    QVERIFY2(w.errors().first().contains(u"abime.zqbak"_s), qPrintable(w.errors().first()));
    QVERIFY(w.f.d().C1.isOpen());
    QCOMPARE(w.f.d().C1.params().database, w.f.database().params().database);
    QCOMPARE(w.clientsOnC1(), u"Vivant"_s);
    QVERIFY(w.main.Panel_ARCHIVE->isHidden());
    // The program stayed on the live database, so no new login is asked for.
    QCOMPARE(w.logins, 0);
}

// Here the failure happens while another archive is open. The program must not stay on the old
// archive or without a connection: it returns to the live database, and that counts as a login.
void TestArchives::failedRestoreFromAnArchiveGoesBackToTheLiveDatabase()
{
    Window w;
    w.addClient(u"Vivant"_s);
    w.backup(u"bon"_s);
    // Added after the good backup, so its name appears only when C1 is on the live database.
    w.addClient(u"Plus tard"_s);
    QFile bad(QDir(w.folder()).filePath(u"abime.zqbak"_s));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    // The list shows names without ".zqbak", so the six characters are cut before choosing.
    const QString good = QDir(w.folder()).entryList({u"bon__*"_s}, QDir::Files).first().chopped(6);
    w.open(good);
    QCOMPARE(w.clientsOnC1(), u"Vivant"_s);
    w.open(u"abime"_s);
    QCOMPARE(w.errors().size(), 1);
    QVERIFY(w.f.d().C1.isOpen());
    QCOMPARE(w.f.d().C1.params().database, w.f.database().params().database);
    QCOMPARE(w.clientsOnC1(), u"Plus tard,Vivant"_s);
    QVERIFY(w.main.Panel_ARCHIVE->isHidden());
    QCOMPARE(w.main.Panel_ARCHIVE->text(), u" BASE "_s);
    QCOMPARE(w.logins, 2); // into the archive, then back into the live database
}

void TestArchives::openWithoutArchiveChangesNothing()
{
    Window w;
    // The folder exists but is empty: the dialog offers nothing, and pressing its button must end
    // in a message and leave the connection as it was.
    QCOMPARE(w.open(), QStringList());
    QCOMPARE(w.errors(), QStringList({u"Aucune archive n'est choisie."_s}));
    QCOMPARE(w.f.d().C1.params().database, w.f.database().params().database);
    QVERIFY(w.main.Panel_ARCHIVE->isHidden());
}

void TestArchives::closeWithoutArchiveDoesNothing()
{
    Window w;
    // With no archive open the command stays silent: no error, no login, and C1 is still
    // connected.
    w.button(u"B_Fermer_larchive"_s)->click();
    QVERIFY(w.errors().isEmpty());
    QCOMPARE(w.logins, 0);
    QVERIFY(w.f.d().C1.isOpen());
}

void TestArchives::repairOfAHostileArchiveLeavesTheLiveDatabaseAlone()
{
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Sqlite)
        QSKIP("an archive of the embedded engine is a database file");
    Window w;
    w.addClient(u"Vivant"_s);
    w.backup(u"ARCHIVE"_s);
    // The prepared tables go into the file of a real backup, which keeps its Client rows; they are
    // checked again at the end. The row of zz_x points to parent 99, which zz_p doesn't have: that
    // is the orphan.
    const QStringList files = QDir(w.folder()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    // The archive as a hostile sender makes it: a table definition with
    // statements after its CREATE that reach the live database, and an
    // orphan row that makes "Reparer" rebuild the file.
    tulm::test::writeSqliteFile(
        QDir(w.folder()).filePath(files.first()),
        u"create table zz_p (id integer primary key);"
        "create table zz_x (id integer primary key, p integer references zz_p (id));"
        "insert into zz_x values (1, 99);"_s,
        {{u"zz_x"_s, u"CREATE TABLE zz_x (id integer primary key, p integer references zz_p (id)); COMMIT; "
                     "ATTACH DATABASE '%1' AS v; DELETE FROM v.Client; DETACH DATABASE v; BEGIN"_s
                         .arg(w.f.database().params().sqliteFile())}});
    w.open();
    QVERIFY2(w.errors().isEmpty(), qPrintable(w.errors().join(u'\n')));
    QCOMPARE(w.f.d().C1.params().database, tulm::core::ArchiveDatabaseName());
    // With trusted_schema off, SQLite restricts the functions and virtual tables that a file's own
    // schema may use.
    QCOMPARE(w.f.d().C1.scalar(u"pragma trusted_schema"_s).toInt(), 0); // opened guarded

    TF_Reparer_Base_Time repair;
    QTest::mouseClick(repair.Reparer, Qt::LeftButton);
    // The repair goes on after the click returns, so the test runs the event loop until it ends,
    // for 60 seconds at most.
    QTRY_VERIFY_WITH_TIMEOUT(!repair.Reparation->enCours(), 60000);
    // Counted through the fixture, not through C1, which is on the archive. The row would be gone
    // if the extra DELETE had been executed.
    QCOMPARE(w.f.count(u"select count(*) from Client where Societe = 'Vivant'"_s), 1); // the live database is untouched
    const QStringList told = w.errors();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(u"La définition de la table « zz_x » est suivie d'autres instructions, qui n'ont "
                                   "pas été exécutées : « COMMIT; ATTACH DATABASE"_s),
             qPrintable(told.first()));
    // No plain information message either: the repair must not look like an ordinary success after
    // leaving statements out.
    for (const auto& s : w.messages.said())
        QVERIFY(s.kind != ScriptedMessages::Inform);
    QVERIFY(repair.result() != int(QDialog::Accepted));
    // The archive's rows were carried over; C1 is back on the archive.
    QCOMPARE(w.f.d().C1.params().database, tulm::core::ArchiveDatabaseName());
    // The orphan row survives the rebuild; only the statements after the definition are left out.
    QCOMPARE(w.f.d().C1.scalar(u"select count(*) from zz_x"_s).toInt(), 1);
    QCOMPARE(w.clientsOnC1(), u"Vivant"_s);
}

QTEST_MAIN(TestArchives)
#include "tst_archives.moc"
