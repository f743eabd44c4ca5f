// Bringing the new program file in, replacing the program, restarting it,
// and the update window with its automatic check.
#include "support/UpdateTestSite.h"
#include "sys/VersionStamp.h"
#include "update/Installation.h"
#include "update/U_MiseAJour.h"
#include "widgets/ModalRunner.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QLabel>
#include <QtTest>

using namespace tulm::update;
using namespace Qt::StringLiterals;
using tulm::test::HttpsTestSite;

// Lets tueEnCours_data() put the installer's steps in a QTest column, which stores its values
// through Qt's meta-type system.
Q_DECLARE_METATYPE(EtapeInstallation)

namespace {

// Gives empty bytes when the file cannot be opened, so an absent file and an empty one compare
// equal. Where the difference matters, a test also checks QFile::exists().
QByteArray contenu(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test runs against a small installation in m_dir (app/TULM_APP with its Updates folder) and,
// where a download is wanted, against a site served from m_root. Most tests call the update code
// in this process with actions() in place of the real launch and exit, then read m_lance and
// m_quitte. tueEnCours() and redemarrageReel() start the installed fixture as a process of its
// own, because a kill and a real restart cannot be observed from inside the test process.
class TstInstallation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first init(). The certificates are shared by all tests, since they
    // depend on neither directory.
    void initTestCase()
    {
        // Requests to the local site must not go through a proxy set in the environment. Both
        // spellings are set because readers of this variable differ in the case they look for.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        // The expected texts, such as "600.0 KB", use a decimal point, which the machine's own
        // locale might not give.
        QLocale::setDefault(QLocale::c());
        m_certs = std::make_unique<tulm::test::UpdateCertificates>();
    }

    // Runs before every test function and again before every data row, so no row sees files or
    // recorded calls of the one before.
    void init()
    {
        ArretMiseAJour() = false;
        // Replacing the pointer destroys the previous QTemporaryDir, which deletes its tree from
        // disk.
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_dir->filePath(u"app/Updates"_s));
        QDir().mkpath(m_root->filePath(u"LOGICIEL"_s));
        m_programme = m_dir->filePath(u"app/TULM_APP"_s);
        // The installed program is unsigned: signatures matter for the file brought in, not for
        // the one being replaced.
        programme(m_programme, u"1.0.0.5"_s, false);
        // The execute right is needed because some tests start this file. Others get no rights at
        // all, so installer() and tueEnCours() compare against a particular mode when they check
        // that the rights survive the replacement.
        QFile::setPermissions(m_programme, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        m_lance.clear();
        m_quitte = false;
    }
    // Runs after a failed test too. The check is stopped first, and only then is the stop flag
    // lowered for the next test and the window deleted. Deleting a null pointer does nothing, so
    // tests that opened no window need no special case.
    void cleanup()
    {
        ArreterMiseAJour();
        ArretMiseAJour() = false;
        delete FicheMiseAJour;
    }

    // An empty erreur means that the preparation must succeed. Each refused row has a single
    // defect, so the message can only come from the check it is meant for.
    void preparer_data()
    {
        QTest::addColumn<QString>("versionSite"); // announced in Version.txt
        QTest::addColumn<QString>("versionFichier");
        QTest::addColumn<bool>("signe");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("good") << "1.0.0.7" << "1.0.0.7" << true << "";
        QTest::newRow("same version written shorter") << "1.0.7" << "1.0.7.0" << true << "";
        QTest::newRow("another version than announced") << "1.0.0.7" << "1.0.0.8" << true
                                                        << "Le fichier reçu n'est pas la version annoncée.";
        QTest::newRow("unsigned") << "1.0.0.7" << "1.0.0.7" << false << "La signature du fichier n'est pas valide.";
    }
    // Publishes a program file and its Version.txt, lets CalculerPlan() choose the site, then has
    // PreparerMiseAJour() bring the file into Updates. The announced version and the version
    // inside the file are set separately, which is how a row makes them disagree.
    void preparer()
    {
        QFETCH(QString, versionSite);
        QFETCH(QString, versionFichier);
        QFETCH(bool, signe);
        QFETCH(QString, erreur);
        programme(m_root->filePath(u"LOGICIEL/TULM_APP"_s), versionFichier, signe);
        versionTxt(u"TULM_APP 17/12/2026 "_s + versionSite);
        HttpsTestSite site(*m_certs, m_root->path());
        const Config c = config(site);
        // With an empty server name and nothing in Updates, the site is the one source that can
        // offer a version.
        const TPlan plan = CalculerPlan(QString(), c);
        QCOMPARE(plan.Origine, TOrigine::oSite);
        QString obtenue;
        const bool ok = PreparerMiseAJour(plan, c, {}, &obtenue);
        // The message is compared before the result, so a failing row shows the reason and not
        // just a wrong bool.
        QCOMPARE(obtenue, erreur);
        QCOMPARE(ok, erreur.isEmpty());
        // The file may stand under its final name only after a success, because a later plan reads
        // whatever is in Updates. The temporary file must be gone in both cases.
        QCOMPARE(QFile::exists(plan.CheminUpdates), ok);
        QVERIFY(!QFile::exists(plan.CheminUpdates + u".tmp"_s));
    }

    void preparerDepuisLePartage()
    {
        Config c = config();
        // The first placeholder takes the server's host and the second the program's file name, so
        // the file is looked for at SRV/TULM_APP_Updates/TULM_APP below m_dir.
        c.partage = m_dir->filePath(u"%1/%2_Updates"_s);
        TPlan plan = CalculerPlan(u"SRV"_s, c);
        // The share does not exist yet, so the plan would not choose it. Origin and version are
        // forced by hand to reach the copy itself and its error message.
        plan.Origine = TOrigine::oServeur;
        plan.Applicable = u"1.0.0.7"_s;
        QString erreur;
        QVERIFY(!PreparerMiseAJour(plan, c, {}, &erreur));
        QCOMPARE(erreur, u"Copie depuis le serveur impossible."_s);

        QDir().mkpath(QFileInfo(plan.CheminServeur).absolutePath());
        programme(plan.CheminServeur, u"1.0.0.7"_s, true);
        // With the file now present, the plan is computed again and has to find the share without
        // help.
        plan = CalculerPlan(u"SRV"_s, c);
        QCOMPARE(plan.Origine, TOrigine::oServeur);
        QVERIFY2(PreparerMiseAJour(plan, c, {}, &erreur), qPrintable(erreur));
        QCOMPARE(contenu(plan.CheminUpdates), contenu(plan.CheminServeur));
    }

    // The normal course: a signed file in Updates replaces the program, the old one is kept as
    // .bak, and the launch and exit are recorded. The second half plays the next start.
    void installer()
    {
        // Read before Installer() runs, since afterwards these bytes exist only in the .bak file.
        const QByteArray ancien = contenu(m_programme);
        const QString nouveau = m_dir->filePath(u"app/Updates/TULM_APP"_s);
        programme(nouveau, u"1.0.0.7"_s, true);
        ActionsInstallation a = actions();
        a.arguments = {u"d"_s};
        // An empty string is the installer's success value. It can be seen here only because the
        // recorded quitter returns instead of ending the process.
        QCOMPARE(Installer(nouveau, config(), a), QString());
        QVERIFY(m_quitte);
        QCOMPARE(m_lance, (QStringList{m_programme, u"d"_s}));
        QCOMPARE(contenu(m_programme), contenu(nouveau));
        QCOMPARE(contenu(m_programme + u".bak"_s), ancien);
        QVERIFY(!QFile::exists(m_programme + u".new"_s));
        // The replacement must carry the rights of the program it replaces, whatever rights the
        // file in Updates was created with.
        QCOMPARE(QFileInfo(m_programme).permissions(), QFileInfo(m_programme + u".bak"_s).permissions());
        // The next start removes the old program file, and what a fetch cut
        // short left in Updates; the fetched file stays.
        for (const QString& reste : {u"TULM_APP.tmp"_s, u"TULM_APP.tmp.part0"_s, u"TULM_APP.tmp.part7"_s}) {
            // Opening for writing is enough to create each leftover. The parts 0 and 7 stand
            // without the ones between them, so the cleanup cannot count upwards and stop at the
            // first gap.
            QFile f(m_dir->filePath(u"app/Updates/"_s + reste));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        SupprimerAncienProgramme(m_programme);
        QVERIFY(!QFile::exists(m_programme + u".bak"_s));
        QCOMPARE(QDir(m_dir->filePath(u"app/Updates"_s)).entryList(QDir::Files), QStringList{u"TULM_APP"_s});
    }

    // Every failure leaves the previous program file in place and says so.
    void installerEchoue_data()
    {
        // The value of panne selects the fault that installerEchoue() injects; message is the text
        // Installer() must return for it.
        QTest::addColumn<QString>("panne");
        QTest::addColumn<QString>("message");
        QTest::newRow("unsigned file in Updates") << "unsigned" << "La signature du fichier n'est pas valide.";
        QTest::newRow("rename over the program fails") << "rename" << TexteRemplacementImpossible();
        QTest::newRow("previous program not kept") << "garder" << TexteRemplacementImpossible();
        QTest::newRow("new program does not start") << "start" << TexteDemarrageImpossible();
    }
    void installerEchoue()
    {
        QFETCH(QString, panne);
        QFETCH(QString, message);
        const QByteArray ancien = contenu(m_programme);
        const QString nouveau = m_dir->filePath(u"app/Updates/TULM_APP"_s);
        programme(nouveau, u"1.0.0.7"_s, panne != u"unsigned");
        ActionsInstallation a = actions();
        // Copied before the member is replaced: the new lambda calls this copy, and calling
        // a.renommer from inside it would recurse without end.
        const auto renommer = a.renommer;
        a.renommer = [&](const QString& de, const QString& vers) {
            // Just the final rename, from .new over the program, fails. Other renames still go
            // through, so the installer can do its cleaning up.
            if (panne == u"rename" && de.endsWith(u".new") && vers == m_programme)
                return false;
            return renommer(de, vers);
        };
        if (panne == u"garder")
            a.garder = [](const QString&, const QString&) { return false; };
        bool repris = false;
        // Records whether the installer takes the instance back after giving up.
        a.reprendreInstance = [&] { repris = true; };
        if (panne == u"start")
            a.lancer = [](const QString&, const QStringList&) { return false; };
        QCOMPARE(Installer(nouveau, config(), a), message);
        QVERIFY(!m_quitte);
        QCOMPARE(contenu(m_programme), ancien);
        QVERIFY(!QFile::exists(m_programme + u".new"_s));
        QVERIFY(!QFile::exists(m_programme + u".bak"_s));
        // Taking the instance back is expected only when the launch failed. The three other faults
        // must return without that call.
        QCOMPARE(repris, panne == u"start");
    }

    // The new program does not start and the previous one cannot be put
    // back: the new one stays whole under the program's name, and the
    // message says where the previous one is.
    void retourImpossible()
    {
        // Both contents are kept aside because this test ends with two program files on disk and
        // has to tell which is which.
        const QByteArray ancien = contenu(m_programme);
        const QString nouveau = m_dir->filePath(u"app/Updates/TULM_APP"_s);
        programme(nouveau, u"1.0.0.7"_s, true);
        ActionsInstallation a = actions();
        const auto renommer = a.renommer;
        // Refusing every rename that starts from a .bak file blocks the way back, while the rename
        // of .new over the program still works. Together with the failing launch below, this
        // leaves the installer unable to undo its replacement.
        a.renommer = [&](const QString& de, const QString& vers) {
            return !de.endsWith(u".bak") && renommer(de, vers);
        };
        a.lancer = [](const QString&, const QStringList&) { return false; };
        const QString message = Installer(nouveau, config(), a);
        QVERIFY2(message.contains(m_programme + u".bak"_s), qPrintable(message));
        QCOMPARE(contenu(m_programme), contenu(nouveau));
        QCOMPARE(contenu(m_programme + u".bak"_s), ancien);
    }

    // Killed after any step of the installer, the program file is whole and
    // runnable under its name (the previous one or the new one), and the
    // next start leaves no .bak or .new behind.
    void tueEnCours_data()
    {
        QTest::addColumn<EtapeInstallation>("etape");
        QTest::addColumn<bool>("nouveauEnPlace");
        QTest::newRow("copy started") << EtapeInstallation::CopieCommencee << false;
        QTest::newRow("copy written") << EtapeInstallation::CopieEcrite << false;
        QTest::newRow("previous kept") << EtapeInstallation::AncienGarde << false;
        QTest::newRow("replaced") << EtapeInstallation::Remplace << true;
    }
    void tueEnCours()
    {
        QFETCH(EtapeInstallation, etape);
        QFETCH(bool, nouveauEnPlace);
        const QByteArray ancien = contenu(m_programme);
        const QFileDevice::Permissions droits = QFileInfo(m_programme).permissions();
        const QString nouveau = m_dir->filePath(u"app/Updates/TULM_APP"_s);
        programme(nouveau, u"1.0.0.7"_s, true);
        const QString marque = m_dir->filePath(u"marque.txt"_s);

        QProcess p;
        // The step travels as its number; the fixture compares it with the step reported by
        // apresEtape.
        p.setProcessEnvironment(environnementFixture(marque, {{u"TULM_FIXTURE_KILL"_s, QString::number(int(etape))}}));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(m_programme, {u"installer"_s});
        QVERIFY(p.waitForFinished(30000));
        // A process ended by SIGKILL is reported as CrashExit. A normal exit would mean that the
        // step was never reached and that the row tested nothing.
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);

        QVERIFY2(QFile::exists(m_programme), "no program file under its name");
        // The change from old to new happens in a single step, so the row's flag alone decides
        // which whole content is expected.
        QCOMPARE(contenu(m_programme), nouveauEnPlace ? contenu(nouveau) : ancien);
        QCOMPARE(QFileInfo(m_programme).permissions(), droits);

        // The next start runs that file and cleans up.
        p.start(m_programme, {u"demarrer"_s});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // The marker already holds the line of the killed run, so only its end is compared. The
        // version there is read by the started program from its own file, which proves which one
        // ran.
        QVERIFY(QString::fromUtf8(contenu(marque))
                    .endsWith((nouveauEnPlace ? u"1.0.0.7"_s : u"1.0.0.5"_s) + u" demarrer\n"_s));
        // Only files directly in app are listed, so the fetched file in Updates does not count.
        QCOMPARE(QDir(m_dir->filePath(u"app"_s)).entryList(QDir::Files), QStringList{u"TULM_APP"_s});
    }

    // The whole road: the running 1.0.0.5 fixture fetches 1.0.0.7 from the
    // site, installs it and restarts it with the same arguments.
    void redemarrageReel()
    {
        programme(m_root->filePath(u"LOGICIEL/TULM_APP"_s), u"1.0.0.7"_s, true);
        versionTxt(u"TULM_APP 17/12/2026 1.0.0.7"_s);
        HttpsTestSite site(*m_certs, m_root->path());
        const QString marque = m_dir->filePath(u"marque.txt"_s);
        QProcess p;
        // The restarted program inherits this environment, which is how its line reaches the same
        // marker file.
        p.setProcessEnvironment(environnementFixture(marque, {{u"TULM_FIXTURE_SITE"_s, site.url()}}));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(m_programme, {u"installer"_s, u"d"_s});
        QVERIFY(p.waitForFinished(60000));
        // The fixture returns 3 if Installer() comes back, so 0 excludes a failed installation. It
        // would also be 0 with nothing to install, which the two marker lines below exclude.
        QCOMPARE(p.exitCode(), 0);
        // The restarted program is not the process p waits for, so its line is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(contenu(marque)).count(u'\n'), 2, 20000);
        QCOMPARE(QString::fromUtf8(contenu(marque)), u"1.0.0.5 installer d\n1.0.0.7 installer d\n"_s);
        QCOMPARE(tulm::sys::VersionFichier(m_programme), u"1.0.0.7"_s);
        // The .bak file is still there because neither run was given "demarrer", the argument that
        // triggers the cleanup.
        QCOMPARE(tulm::sys::VersionFichier(m_programme + u".bak"_s), u"1.0.0.5"_s);
    }

    // An empty site version stands for a site that gave no answer.
    void fenetreAJour_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("etat");
        QTest::addColumn<QColor>("couleur");
        QTest::newRow("up to date") << "1.0.0.5" << "Le logiciel est à jour." << TFicheMiseAJour::Vert;
        QTest::newRow("site silent") << "" << "Impossible de joindre le site TULM SOFT." << TFicheMiseAJour::Rouge;
    }
    // Feeds a hand-made plan to the window, so no network and no thread are involved and the
    // result can be checked right after Appliquer().
    void fenetreAJour()
    {
        QFETCH(QString, site);
        QFETCH(QString, etat);
        QFETCH(QColor, couleur);
        // Must be set before the window is built, because the version and program name are checked
        // straight after construction.
        ConfigMiseAJour() = config();
        TFicheMiseAJour f;
        QCOMPARE(f.windowTitle(), u"Télécharger Mise a Jour"_s);
        QCOMPARE(f.FApplication->text(), u"1.0.0.5"_s);
        QCOMPARE(f.FLogiciel->text(), u"TULM_APP"_s);
        TPlan plan;
        plan.Locale = u"1.0.0.5"_s;
        plan.Site = site;
        plan.DateSite = u"17/12/2026"_s;
        ChoisirVersion(plan);
        f.Appliquer(plan);
        QCOMPARE(f.FEtat->text(), etat);
        QCOMPARE(f.FEtat->palette().color(QPalette::WindowText), couleur);
        QCOMPARE(f.FDateSite->text(), u"17/12/2026"_s);
        QVERIFY(!f.FOccupe);
        // Shown versions: red when older than the applicable one.
        QCOMPARE(f.FApplication->palette().color(QPalette::Text), TFicheMiseAJour::Vert);
        // Updates holds no version here, and an empty version counts as older than the applicable
        // 1.0.0.5.
        QCOMPARE(f.FUpdates->palette().color(QPalette::Text), TFicheMiseAJour::Rouge);
    }

    // Drives the progress display with a clock set by hand, so the speed can be checked exactly
    // and without waiting.
    void progression()
    {
        ConfigMiseAJour() = config();
        TFicheMiseAJour f;
        qint64 maintenant = 0;
        f.Horloge = [&] { return maintenant; };
        // Puts the time of the last display on the same scale as the fake clock, which starts at
        // 0.
        f.FDernier = 0;
        f.AfficherProgression({10, 20, 30}, 3 * 1048576, 600 * 1024);
        QCOMPARE(f.FBarres.size(), 3);
        QCOMPARE(f.FNbFils->text(), u"3 threads"_s);
        QCOMPARE(f.FBarres[1]->value(), 20);
        QCOMPARE(f.FTelecharge->text(), u"600.0 KB"_s);
        QCOMPARE(f.FTaille->text(), u"3.00 MB"_s);
        // 614400 of 3145728 bytes is 19.53 percent; the bar shows the whole part.
        QCOMPARE(f.FBarre->value(), 19);
        QCOMPARE(f.FVitesse->text(), u"0.0 KB/s"_s); // under 500 ms: not refreshed
        maintenant = 500;
        f.AfficherProgression({50, 60, 70, 80}, 3 * 1048576, 1024 * 1024);
        QCOMPARE(f.FBarres.size(), 4);
        QCOMPARE(f.FNbFils->text(), u"4 threads"_s);
        QCOMPARE(f.findChildren<QProgressBar*>().size(), 5); // four ranges and the whole
        // The first call did not refresh the speed, so it did not move the reference either: the
        // count still runs from 0 bytes at 0 ms. Measured from the first call's 600 KB, the result
        // would be 848 KB/s.
        QCOMPARE(f.FVitesse->text(), u"2.00 MB/s"_s); // 1 MiB in 0.5 s
        maintenant = 900;                               // 400 ms later: kept
        f.AfficherProgression({60, 60, 70, 80}, 3 * 1048576, 2 * 1024 * 1024);
        QCOMPARE(f.FVitesse->text(), u"2.00 MB/s"_s);
        maintenant = 1400;                              // 1.5 MiB since the last display, 0.9 s ago
        f.AfficherProgression({60, 60, 70, 80}, 3 * 1048576, 2 * 1024 * 1024 + 512 * 1024);
        // Shows that the call at 900 ms left the reference at 500 ms. Had it moved, 0.5 MiB in 0.5
        // s would give 1.00 MB/s.
        QCOMPARE(f.FVitesse->text(), u"1.67 MB/s"_s);
    }

    // From the site to the installer, in the window: one bar per range, then
    // the installation; closing is refused while busy. A file of another
    // version than announced is refused and replaces nothing.
    void fenetreTelecharge_data()
    {
        QTest::addColumn<QString>("versionFichier");
        QTest::addColumn<QString>("etat");
        QTest::newRow("installed") << "1.0.0.7" << "Installation... le programme va redémarrer.";
        QTest::newRow("another version") << "1.0.0.6" << "Le fichier reçu n'est pas la version annoncée.";
    }
    void fenetreTelecharge()
    {
        QFETCH(QString, versionFichier);
        QFETCH(QString, etat);
        const bool installe = versionFichier == u"1.0.0.7";
        programme(m_root->filePath(u"LOGICIEL/TULM_APP"_s), versionFichier, true);
        versionTxt(u"TULM_APP 17/12/2026 1.0.0.7"_s);
        HttpsTestSite site(*m_certs, m_root->path());
        ConfigMiseAJour() = config(site);
        // The window installs with these actions, so the launch and exit are recorded and the test
        // process goes on.
        ActionsMiseAJour() = actions();
        TFicheMiseAJour f;
        f.show();
        // Applying a plan with a newer version starts the download by itself, which is why the
        // window is busy on the next line.
        f.Appliquer(CalculerPlan(QString(), ConfigMiseAJour()));
        QVERIFY(f.FOccupe);
        QCOMPARE(f.FEtat->text(), u"Téléchargement de la version 1.0.0.7..."_s);
        QVERIFY(!f.close());
        // Escape reaches a QDialog through reject() and not through close(), so it needs a check
        // of its own.
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(f.isVisible());
        // The polling runs the event loop, without which the window could not receive progress or
        // the end of the download.
        QTRY_COMPARE_WITH_TIMEOUT(f.FEtat->text(), etat, 20000);
        QCOMPARE(m_quitte, installe);
        // After an installation the window stays busy, since the program is about to end; after a
        // refusal it is released and can be closed.
        QCOMPARE(f.FOccupe, installe);
        QCOMPARE(f.FEtat->palette().color(QPalette::WindowText),
                 installe ? TFicheMiseAJour::Vert : TFicheMiseAJour::Rouge);
        QCOMPARE(f.FNbFils->text(), u"%1 threads"_s.arg(f.FBarres.size()));
        QVERIFY(!f.FBarres.isEmpty());
        QCOMPARE(tulm::sys::VersionFichier(m_programme), installe ? u"1.0.0.7"_s : u"1.0.0.5"_s);
        if (installe) {
            QCOMPARE(f.FBarre->value(), 100);
            f.FOccupe = false; // the process would have ended
        } else {
            QVERIFY(f.close());
        }
    }

    // A newer signed version in Updates at start: the automatic check opens
    // the window at once and installs without fetching; the manual check
    // meanwhile only brings that window to the front.
    void verificationAutomatique()
    {
        programme(m_dir->filePath(u"app/Updates/TULM_APP"_s), u"1.0.0.7"_s, true);
        Config c = config();
        // One hour between checks, so only the first one falls within the test.
        c.periodeVerificationMs = 3600000;
        ConfigMiseAJour() = c;
        ActionsMiseAJour() = actions();
        QFile::remove(m_programme + u".bak"_s);
        // An empty .bak file stands for the one left by an earlier installation.
        QFile bak(m_programme + u".bak"_s);
        QVERIFY(bak.open(QIODevice::WriteOnly));
        bak.close();

        tulm::widgets::ScriptedModalRunner runner;
        tulm::widgets::ScopedModalRunner installe(runner);
        // Starts as true, so the check at the end also fails if the script stops before reaching
        // FenetreVerification().
        bool secondeFenetre = true;
        runner.on(u"FicheMiseAJour"_s, [&](QDialog& d) {
            auto& f = static_cast<TFicheMiseAJour&>(d);
            // QCOMPARE and its kin leave the function with a plain return, which the outer lambda,
            // returning an int, does not allow. This inner one returns nothing.
            [&] {
                QCOMPARE(f.FUpdates->text(), u"1.0.0.7"_s);
                QCOMPARE(f.FUpdates->palette().color(QPalette::Text), TFicheMiseAJour::Vert);
                QCOMPARE(f.FApplication->palette().color(QPalette::Text), TFicheMiseAJour::Rouge);
                secondeFenetre = FenetreVerification() != nullptr;
                QTRY_VERIFY_WITH_TIMEOUT(m_quitte, 20000);
            }();
            return int(QDialog::Accepted);
        });
        // The server "." has no share to look at, so only Updates can supply the version.
        DemarrerMiseAJourAuto(u"."_s);
        // The second condition is needed because the installation makes a new .bak file of its
        // own; once it has run, the file's presence says nothing about the earlier cleanup.
        QVERIFY(!QFile::exists(m_programme + u".bak"_s) || m_quitte); // removed at the start of the check
        QTRY_VERIFY_WITH_TIMEOUT(m_quitte, 20000);
        QTRY_COMPARE(runner.ran(), QStringList{u"FicheMiseAJour"_s});
        QVERIFY(!secondeFenetre);
        QCOMPARE(tulm::sys::VersionFichier(m_programme), u"1.0.0.7"_s);
        // Nothing was fetched.
        QCOMPARE(ServeurMiseAJour, u"."_s);
        QTRY_VERIFY(FicheMiseAJour == nullptr);
        // The check thread sleeps an hour; the program's exit ends it at once.
        QElapsedTimer t;
        t.start();
        ArreterMiseAJour();
        QVERIFY(t.elapsed() < 2000);
    }

private:
    // The site stays empty, so a test that uses this configuration alone makes no download. The
    // delays are short to keep retries and progress reports from slowing the tests.
    Config config() const
    {
        Config c;
        c.programme = m_programme;
        c.http.caFile = m_certs->ca();
        // The publisher's name must match the signing certificate exactly, including its case.
        c.signature = {m_certs->ca(), u"TULM SOFT"_s};
        c.delaiTentativeMs = 10;
        c.periodeProgressionMs = 50;
        return c;
    }
    Config config(const HttpsTestSite& site) const
    {
        Config c = config();
        c.site = site.url();
        return c;
    }
    // Starts from the real actions, so files are truly copied and renamed. Only what would touch
    // the test process is replaced: the instance is left alone, and the launch and exit are
    // recorded.
    ActionsInstallation actions()
    {
        ActionsInstallation a = ActionsInstallation::parDefaut();
        a.libererInstance = nullptr;
        a.reprendreInstance = nullptr;
        // Drops the arguments supplied by parDefaut(), so that m_lance shows just those a test
        // sets.
        a.arguments.clear();
        a.lancer = [this](const QString& p, const QStringList& args) {
            m_lance = QStringList{p} + args;
            return true;
        };
        a.quitter = [this] { m_quitte = true; };
        return a;
    }
    // Makes a runnable program from the fixture with the given version. Signing comes last,
    // because a signature no longer matches once the file's bytes change.
    void programme(const QString& chemin, const QString& version, bool signe)
    {
        tulm::test::writeWithVersion(QStringLiteral(TULM_UPDATE_FIXTURE), chemin, version);
        if (signe)
            tulm::test::signFile(*m_certs, u"editeur", chemin);
    }
    // Tells the fixture through its environment what the tests otherwise pass in a Config. The
    // extra variables are inserted last, so they win over the common ones.
    QProcessEnvironment environnementFixture(const QString& marque, const QList<std::pair<QString, QString>>& plus) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TULM_FIXTURE_MARKER"_s, marque);
        env.insert(u"TULM_FIXTURE_CA"_s, m_certs->ca());
        env.insert(u"TULM_FIXTURE_EDITEUR"_s, u"TULM SOFT"_s);
        env.insert(u"no_proxy"_s, u"127.0.0.1"_s);
        for (const auto& [nom, valeur] : plus)
            env.insert(nom, valeur);
        return env;
    }
    // Writes the one line the site announces: program name, date and version separated by blanks.
    // Truncating drops the line of an earlier call.
    void versionTxt(const QString& ligne)
    {
        QFile f(m_root->filePath(u"LOGICIEL/Version.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ligne.toLatin1() + "\r\n");
    }

    std::unique_ptr<tulm::test::UpdateCertificates> m_certs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_programme;
    // The launched program's path, followed by its arguments; empty as long as nothing was
    // launched.
    QStringList m_lance;
    bool m_quitte = false;
};

// Creates a full QApplication, which the tests of the update window need.
QTEST_MAIN(TstInstallation)
#include "tst_installation.moc"
