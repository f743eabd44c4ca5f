// The update site over HTTPS on 127.0.0.1: the size probe, the version file,
// the plan from every source and the ranged download.
#include "support/UpdateTestSite.h"
#include "update/Telechargement.h"
#include "update/Versions.h"

#include <QDir>
#include <QLocale>
#include <QRandomGenerator>
#include <QtTest>

#include <thread>

using namespace tulm::update;
using namespace Qt::StringLiterals;
using tulm::test::HttpsTestSite;

// The tests run against a local site whose mode string picks the way it answers: with ranges,
// without them, cut, slow or endless. Each test starts its own HttpsTestSite over m_root, builds a
// Config from it with config(), then checks both the result and the requests the site recorded.
// Certificates, served files and the work folder are shared by all the tests, so each download
// test writes under its own subfolder of m_work.
class TstSite : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Both spellings are set because variable names are case-sensitive on some platforms. They
        // keep a proxy set in the environment from taking the loopback requests.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        m_certs = std::make_unique<tulm::test::UpdateCertificates>();
        QVERIFY(m_root.isValid() && m_work.isValid());
        QDir(m_root.path()).mkpath(u"LOGICIEL"_s);
        // The two sizes choose the two download paths. The 500000 bytes of petit.bin are asked for
        // as one range, while the 3670016 bytes of moyen.bin are split into three.
        ecrire(u"LOGICIEL/petit.bin"_s, 500000);
        ecrire(u"LOGICIEL/moyen.bin"_s, 3 * 1048576 + 524288);
    }
    // The stop flag is global to the process and arretEnCours() leaves it set. Qt Test calls
    // cleanup() after each test and data row, so the next download starts with the flag down.
    void cleanup() { ArretMiseAJour() = false; }

    void tailleDistante_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<qint64>("taille");
        QTest::addColumn<bool>("plages");
        // QFETCH needs the exact column type, hence the qint64 casts. Plain string literals are
        // stored as QString by Qt Test.
        QTest::newRow("ranges") << "normal" << "/LOGICIEL/moyen.bin" << qint64(3 * 1048576 + 524288) << true;
        QTest::newRow("ranges ignored") << "none" << "/LOGICIEL/moyen.bin" << qint64(3 * 1048576 + 524288) << false;
        QTest::newRow("star total") << "star" << "/LOGICIEL/moyen.bin" << qint64(-1) << false;
        QTest::newRow("absent") << "normal" << "/LOGICIEL/absent.bin" << qint64(-1) << false;
        QTest::newRow("redirect followed") << "normal" << "/redirect/LOGICIEL/petit.bin" << qint64(500000) << true;
    }
    void tailleDistante()
    {
        QFETCH(QString, mode);
        QFETCH(QString, chemin);
        QFETCH(qint64, taille);
        QFETCH(bool, plages);
        HttpsTestSite site(*m_certs, m_root.path(), mode);
        // Starting from the opposite of the expected value proves that the call wrote its answer:
        // if it left the variable alone, the comparison below would fail.
        bool acceptees = !plages;
        QCOMPARE(TailleDistante(site.url() + chemin, config(site).http, &acceptees), taille);
        QCOMPARE(acceptees, plages);
        // The last request is read, not the first, because following a redirect can take more than
        // one. The probe asks for the single byte 0-0, so the size has to come from the headers
        // and not from the length of the body.
        const QJsonObject r = site.requests().last();
        QCOMPARE(r.value(u"ua"_s).toString(), u"TULM-SOFT"_s);
        QCOMPARE(r.value(u"pragma"_s).toString(), u"no-cache"_s);
        QCOMPARE(r.value(u"range"_s).toString(), u"bytes=0-0"_s);
    }

    // The peer is always checked: a site whose certificate is not trusted
    // is not reached, and neither is plain HTTP.
    void siteNonApprouve()
    {
        HttpsTestSite site(*m_certs, m_root.path());
        Config c = config(site);
        // Only the client's CA file changes; the site keeps its own certificate. The failure can
        // then come only from the check of the peer.
        c.http.caFile = m_certs->cert(u"autre_ca");
        bool acceptees = false;
        QCOMPARE(TailleDistante(site.url() + u"/LOGICIEL/petit.bin"_s, c.http, &acceptees), qint64(-1));
        // This call goes back to the right CA file, so the http scheme is the one thing left that
        // can make it fail.
        QCOMPARE(TailleDistante(u"http://127.0.0.1:%1/LOGICIEL/petit.bin"_s.arg(site.port()), config(site).http,
                                &acceptees),
                 qint64(-1));
        QVERIFY(site.requests().isEmpty());
    }

    // The stages build on one another: files written for one stage are still there in the next,
    // and p carries the paths to write to. Moving a stage changes what the later ones see.
    // Together they fix the order on equal versions: Updates first, then the share, then the site.
    void plan()
    {
        HttpsTestSite site(*m_certs, m_root.path());
        QTemporaryDir dir;
        const QString app = dir.filePath(u"app/TULM_APP"_s);
        QDir().mkpath(dir.filePath(u"app/Updates"_s));
        // The folder follows the pattern given to c.partage: %1 becomes the host and %2 the file
        // name of the program, which gives SRV/TULM_APP_Updates.
        QDir().mkpath(dir.filePath(u"SRV/TULM_APP_Updates"_s));
        tulm::test::writeWithVersion(QStringLiteral(TULM_UPDATE_FIXTURE), app, u"1.0.0.5"_s);
        Config c = config(site);
        c.programme = app;
        c.partage = dir.filePath(u"%1/%2_Updates"_s);
        // m_root is shared by all the tests, so a version file left there would give the first
        // stage a site line.
        QFile::remove(m_root.filePath(u"LOGICIEL/Version.txt"_s));

        // Nothing anywhere: the site gave no line.
        TPlan p = CalculerPlan(u"SRV\\SQLEXPRESS"_s, c);
        QCOMPARE(p.Locale, u"1.0.0.5"_s);
        // With no source to update from, the applicable version is the installed one.
        QCOMPARE(p.Applicable, u"1.0.0.5"_s);
        QCOMPARE(p.Origine, TOrigine::oAucune);
        QCOMPARE(p.Site, QString());
        // The instance name after the backslash is dropped from the host. The next stages do the
        // same with a port, "SRV,1433", and with the bare name, and all three lead to the same
        // share folder.
        QCOMPARE(p.CheminServeur, dir.filePath(u"SRV/TULM_APP_Updates/TULM_APP"_s));
        QCOMPARE(p.CheminUpdates, dir.filePath(u"app/Updates/TULM_APP"_s));

        // Updates 1.0.0.7, share 1.0.0.7, site 1.0.0.6 (line in lower case).
        tulm::test::writeWithVersion(QStringLiteral(TULM_UPDATE_FIXTURE), p.CheminUpdates, u"1.0.0.7"_s);
        tulm::test::writeWithVersion(QStringLiteral(TULM_UPDATE_FIXTURE), p.CheminServeur, u"1.0.0.7"_s);
        versionSite("tulm_app 16/12/2026 1.0.0.6\n");
        p = CalculerPlan(u"SRV,1433"_s, c);
        QCOMPARE(p.Updates, u"1.0.0.7"_s);
        QCOMPARE(p.Serveur, u"1.0.0.7"_s);
        QCOMPARE(p.Site, u"1.0.0.6"_s);
        QCOMPARE(p.DateSite, u"16/12/2026"_s);
        // Updates and the share both hold 1.0.0.7. The tie goes to the file already in Updates.
        QCOMPARE(p.Origine, TOrigine::oUpdates);

        // Nothing in Updates; share and site at 1.0.0.7: the share.
        QFile::remove(p.CheminUpdates);
        versionSite("TULM_APP 17/12/2026 1.0.0.7\n");
        p = CalculerPlan(u"SRV"_s, c);
        QCOMPARE(p.Origine, TOrigine::oServeur);

        // Share 1.0.0.6, site 1.0.0.8: the site.
        tulm::test::writeWithVersion(QStringLiteral(TULM_UPDATE_FIXTURE), p.CheminServeur, u"1.0.0.6"_s);
        versionSite("TULM_APP 18/12/2026 1.0.0.8\n");
        p = CalculerPlan(u"SRV"_s, c);
        QCOMPARE(p.Applicable, u"1.0.0.8"_s);
        QCOMPARE(p.Origine, TOrigine::oSite);

        // Server ".": no share looked at; a host that would climb folders neither.
        for (const QString& serveur : {u"."_s, u"..\\x"_s, u""_s}) {
            p = CalculerPlan(serveur, c);
            QCOMPARE(p.CheminServeur, QString());
            QCOMPARE(p.Serveur, QString());
        }
    }

    void telechargerEnPlages()
    {
        HttpsTestSite site(*m_certs, m_root.path());
        // The folders a/b do not exist yet; the download has to create them.
        const QString cible = m_work.filePath(u"a/b/moyen.bin"_s);
        QList<QList<int>> rapports;
        QString erreur;
        QVERIFY2(TelechargerFichier(site.url() + u"/LOGICIEL/moyen.bin"_s, cible,
                                    [&](const QList<int>& p, qint64 taille, qint64 recu) {
                                        rapports.append(p);
                                        // A failed check here leaves only the lambda. The test is
                                        // marked as failed, but the download runs on to its end.
                                        QCOMPARE(taille, qint64(3 * 1048576 + 524288));
                                        QVERIFY(recu <= taille);
                                    },
                                    &erreur, config(site)),
                 qPrintable(erreur));
        QVERIFY(erreur.isEmpty());
        QCOMPARE(contenu(cible), contenu(m_root.filePath(u"LOGICIEL/moyen.bin"_s)));
        QVERIFY(!rapports.isEmpty());
        QCOMPARE(rapports.last(), (QList<int>{100, 100, 100}));
        // The integer division gives 1223338 and leaves 2 bytes over. The last range takes them:
        // it runs from 2446676 to 3670015, which is 1223340 bytes against 1223338 for the other
        // two.
        const qint64 l = (3 * 1048576 + 524288) / 3;
        QStringList attendu{u"bytes=0-0"_s};
        QStringList obtenu = site.ranges(u"/LOGICIEL/moyen.bin"_s);
        // The probe comes first, but the three ranges are asked for in parallel and may be
        // recorded in any order. Only the entries after the probe are sorted, as text, like the
        // expected list below.
        std::sort(obtenu.begin() + 1, obtenu.end());
        QStringList plages{u"bytes=0-%1"_s.arg(l - 1), u"bytes=%1-%2"_s.arg(l).arg(2 * l - 1),
                           u"bytes=%1-%2"_s.arg(2 * l).arg(3 * 1048576 + 524288 - 1)};
        std::sort(plages.begin(), plages.end());
        // Equality of the whole lists also shows that no range was asked for twice.
        QCOMPARE(obtenu, attendu + plages);
        QVERIFY(sansParties(cible));
    }

    void sansPlagesRecommenceDuDebut()
    {
        HttpsTestSite site(*m_certs, m_root.path(), u"none"_s);
        const QString cible = m_work.filePath(u"none/petit.bin"_s);
        QList<QList<int>> rapports;
        QString erreur;
        QVERIFY2(TelechargerFichier(site.url() + u"/LOGICIEL/petit.bin"_s, cible,
                                    [&](const QList<int>& p, qint64, qint64) { rapports.append(p); }, &erreur,
                                    config(site)),
                 qPrintable(erreur));
        // One percentage instead of three: without ranges the file comes as a single stream.
        QCOMPARE(rapports.last(), QList<int>{100});
        // The probe, then the whole file without a range header.
        QCOMPARE(site.ranges(u"/LOGICIEL/petit.bin"_s), (QStringList{u"bytes=0-0"_s, QString()}));
        QCOMPARE(contenu(cible), contenu(m_root.filePath(u"LOGICIEL/petit.bin"_s)));
        QVERIFY(sansParties(cible));
    }

    // A range cut after 40 %: the next attempt asks from the next byte on.
    void repriseApresCoupure()
    {
        HttpsTestSite site(*m_certs, m_root.path(), u"cut"_s);
        const QString cible = m_work.filePath(u"cut/petit.bin"_s);
        QString erreur;
        QVERIFY2(TelechargerFichier(site.url() + u"/LOGICIEL/petit.bin"_s, cible, {}, &erreur, config(site)),
                 qPrintable(erreur));
        // The cut at 40 % leaves 200000 of the 500000 bytes, numbered 0 to 199999, so the second
        // attempt starts at 200000. The bytes already received are kept between attempts.
        QCOMPARE(site.ranges(u"/LOGICIEL/petit.bin"_s),
                 (QStringList{u"bytes=0-0"_s, u"bytes=0-499999"_s, u"bytes=200000-499999"_s}));
        QCOMPARE(contenu(cible), contenu(m_root.filePath(u"LOGICIEL/petit.bin"_s)));
        QVERIFY(sansParties(cible));
    }

    // One range refused ten times in a row: the download fails with its
    // error once the other ranges have ended; nothing stays behind.
    void plageEnEchec()
    {
        const qint64 l = (3 * 1048576 + 524288) / 3;
        // The mode carries the first byte of the range to refuse, here 1223338, the start of the
        // second one. It has to follow the split checked in telechargerEnPlages(), or no range
        // would be refused.
        HttpsTestSite site(*m_certs, m_root.path(), u"fail:%1"_s.arg(l));
        const QString cible = m_work.filePath(u"fail/moyen.bin"_s);
        QString erreur;
        QVERIFY(!TelechargerFichier(site.url() + u"/LOGICIEL/moyen.bin"_s, cible, {}, &erreur, config(site)));
        QCOMPARE(erreur, u"Réponse du site : HTTP 500."_s);
        QCOMPARE(site.ranges(u"/LOGICIEL/moyen.bin"_s).count(u"bytes=%1-%2"_s.arg(l).arg(2 * l - 1)), 10);
        QVERIFY(!QFile::exists(cible));
        QVERIFY(sansParties(cible));
    }

    // The end of the last range wakes the loop: no wait for the next report.
    void finSansAttendreLeRapport()
    {
        HttpsTestSite site(*m_certs, m_root.path());
        Config c = config(site);
        // With a report due only every 60 s, a loop that slept until the next one would break the
        // 20 s limit below.
        c.periodeProgressionMs = 60000;
        int rapports = 0;
        QString erreur;
        QElapsedTimer t;
        t.start();
        QVERIFY2(TelechargerFichier(site.url() + u"/LOGICIEL/petit.bin"_s, m_work.filePath(u"vite/petit.bin"_s),
                                    [&](const QList<int>&, qint64, qint64) { ++rapports; }, &erreur, c),
                 qPrintable(erreur));
        QVERIFY2(t.elapsed() < 20000, "the loop waited for its next report");
        // No periodic report can fall due in so short a run, and yet the callback must be called
        // once for the finished file.
        QCOMPARE(rapports, 1);
    }

    void siteMuet()
    {
        const QString cible = m_work.filePath(u"muet/x.bin"_s);
        QString erreur;
        // config() is not used because no site is alive to build it from. No CA file is needed
        // either, since the connection fails before any certificate is exchanged.
        Config c;
        c.http.connectTimeoutMs = 2000;
        // A port nobody listens on (the site is started and stopped to find one).
        int port = 0;
        {
            HttpsTestSite site(*m_certs, m_root.path());
            port = site.port();
        }
        QVERIFY(!TelechargerFichier(u"https://127.0.0.1:%1/LOGICIEL/petit.bin"_s.arg(port), cible, {}, &erreur, c));
        QCOMPARE(erreur, u"Le site TULM SOFT ne répond pas."_s);
        // The target folder is not created while the site has not answered, so a failed probe
        // leaves no empty folder.
        QVERIFY(!QDir(m_work.filePath(u"muet"_s)).exists());
    }

    // The stop flag of the program's exit ends a slow transfer at once.
    void arretEnCours()
    {
        // The transfer has to last well beyond the 800 ms of the thread below; if it ended sooner,
        // the flag would come too late to interrupt anything.
        HttpsTestSite site(*m_certs, m_root.path(), u"slow:20000"_s);
        const QString cible = m_work.filePath(u"slow/petit.bin"_s);
        QString erreur;
        // TelechargerFichier() blocks the test's thread, so the flag must be raised from another
        // one.
        std::thread arret([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            ArretMiseAJour() = true;
        });
        QElapsedTimer t;
        t.start();
        const bool ok = TelechargerFichier(site.url() + u"/LOGICIEL/petit.bin"_s, cible, {}, &erreur, config(site));
        // The join comes before the checks because a failing QVERIFY returns from the test, and
        // destroying a thread that is still joinable ends the process.
        arret.join();
        QVERIFY(!ok);
        QCOMPARE(erreur, u"Le téléchargement a été interrompu."_s);
        QVERIFY2(t.elapsed() < 5000, "the transfer did not watch the stop flag");
        QVERIFY(sansParties(cible));
    }

    // A size announced beyond the bound is refused before anything is
    // written; the bound itself is accepted.
    void tailleAnnoncee_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("tailleMax");
        QTest::addColumn<QString>("erreur");
        // The announced 1 TiB is 1099511627776 bytes, which divided by 1048576 gives the
        // 1048576.00 MB of the message.
        const QString teraOctet = u"Le site annonce un fichier de 1048576.00 MB, plus que la taille permise "
                                  u"(256.00 MB) : le téléchargement est refusé."_s;
        QTest::newRow("1 TiB in the range answer") << "huge" << qint64(256) * 1048576 << teraOctet;
        QTest::newRow("1 TiB, ranges ignored") << "huge-none" << qint64(256) * 1048576 << teraOctet;
        // The file has 500000 bytes and the bound is 499999. Both come to 488.28 KB, so the
        // message shows 488.3 KB twice although the sizes differ.
        QTest::newRow("one byte above the bound")
            << "normal" << qint64(499999)
            << u"Le site annonce un fichier de 488.3 KB, plus que la taille permise (488.3 KB) : le "
               u"téléchargement est refusé."_s;
        // An empty error marks the row that must succeed; the test derives the expected return
        // value from it.
        QTest::newRow("at the bound") << "normal" << qint64(500000) << QString();
    }
    void tailleAnnoncee()
    {
        QFETCH(QString, mode);
        QFETCH(qint64, tailleMax);
        QFETCH(QString, erreur);
        HttpsTestSite site(*m_certs, m_root.path(), mode);
        Config c = config(site);
        c.tailleMax = tailleMax;
        // m_work outlives the data rows, so each row gets its own folder. The check that the
        // folder does not exist would otherwise depend on the rows run before.
        const QString dossier = m_work.filePath(u"taille-"_s + QTest::currentDataTag());
        QString obtenue;
        const bool ok = TelechargerFichier(site.url() + u"/LOGICIEL/petit.bin"_s, dossier + u"/petit.bin"_s, {},
                                           &obtenue, c);
        QCOMPARE(obtenue, erreur);
        QCOMPARE(ok, erreur.isEmpty());
        if (!ok) {
            QVERIFY(!QDir(dossier).exists());
            QCOMPARE(site.requests().size(), 1); // the size probe only
        }
    }

    // A body past the size announced ends the download at once, whole-file
    // fetches too, with no retry and nothing kept.
    void corpsSansFin_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("taille");
        // The size in the message is the one announced for the whole file, even when a single
        // range overruns: 3670016 / 1048576 = 3.50 MB.
        QTest::newRow("ranges") << "endless" << "moyen.bin" << "3.50 MB";
        QTest::newRow("whole file") << "endless-none" << "petit.bin" << "488.3 KB";
    }
    void corpsSansFin()
    {
        QFETCH(QString, mode);
        QFETCH(QString, fichier);
        QFETCH(QString, taille);
        HttpsTestSite site(*m_certs, m_root.path(), mode);
        const QString cible = m_work.filePath(mode + u'/' + fichier);
        QString erreur;
        QElapsedTimer t;
        t.start();
        QVERIFY(!TelechargerFichier(site.url() + u"/LOGICIEL/"_s + fichier, cible, {}, &erreur, config(site)));
        QCOMPARE(erreur, u"Le site a envoyé plus de données que la taille annoncée (%1) : le téléchargement a été "
                         u"arrêté et rien n'a été gardé."_s.arg(taille));
        QVERIFY2(t.elapsed() < 10000, "the body was read on");
        // No range asked twice: no retry (a range may end before it asks).
        const QStringList demandes = site.ranges(u"/LOGICIEL/"_s + fichier);
        // Turning the list into a set drops duplicates, so equal sizes mean distinct requests. In
        // the whole-file row the entries are the probe's "bytes=0-0" and an empty string for the
        // request without a range.
        QCOMPARE(QSet<QString>(demandes.begin(), demandes.end()).size(), demandes.size());
        QVERIFY(!QFile::exists(cible));
        QVERIFY(sansParties(cible));
    }

    // A slow site, one that answers nothing, a download longer than allowed:
    // each ends within its bound with its own message, nothing kept.
    void tropLentOuTropLong_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("dureeMaxMs");
        QTest::addColumn<qint64>("vitesseMin");
        QTest::addColumn<QString>("erreur");
        // The limits of 400 ms set for these rows appear as 1 s in the messages, not as 0 s.
        const QString tropLong = u"Le téléchargement a dépassé la durée permise (1 s) : il a été arrêté et rien n'a "
                                 u"été gardé. Réessayez plus tard."_s;
        // The deadline of 60 s is far away, so only the speed check can end this row. Its bound of
        // 10240 bytes per second is the 10.0 KB/s of the message.
        QTest::newRow("too slow") << "slow:20" << 60000 << qint64(10240)
                                  << u"Le site envoie trop lentement (moins de 10.0 KB/s pendant 1 s) : le "
                                     u"téléchargement a été arrêté et rien n'a été gardé. Réessayez plus tard."_s;
        // A minimum of 1 byte per second keeps the speed check out of the way of a moving transfer
        // and leaves the 400 ms deadline to end it.
        QTest::newRow("over the deadline") << "slow:40000" << 400 << qint64(1) << tropLong;
        QTest::newRow("no answer at all") << "mute" << 400 << qint64(1) << tropLong;
    }
    void tropLentOuTropLong()
    {
        QFETCH(QString, mode);
        QFETCH(int, dureeMaxMs);
        QFETCH(qint64, vitesseMin);
        QFETCH(QString, erreur);
        HttpsTestSite site(*m_certs, m_root.path(), mode);
        Config c = config(site);
        c.dureeMaxMs = dureeMaxMs;
        c.vitesseMin = vitesseMin;
        // The window over which the speed is measured is cut to 400 ms so that the slow row ends
        // quickly.
        c.fenetreVitesseMs = 400;
        const QString cible = m_work.filePath(u"lent/"_s + QTest::currentDataTag() + u"/petit.bin"_s);
        QString obtenue;
        QElapsedTimer t;
        t.start();
        QVERIFY(!TelechargerFichier(site.url() + u"/LOGICIEL/petit.bin"_s, cible, {}, &obtenue, c));
        QCOMPARE(obtenue, erreur);
        // The receive timeout from config() is 5000 ms, so ending sooner shows that the download's
        // own limits stopped it.
        QVERIFY2(t.elapsed() < 5000, qPrintable(u"ended after %1 ms"_s.arg(t.elapsed())));
        QVERIFY(!QFile::exists(cible));
        QVERIFY(sansParties(cible));
    }

private:
    // The configuration must be built again for each site, since the URL changes with it. The 10
    // ms between attempts keep the ten tries of plageEnEchec() short, and the 50 ms period lets
    // reports come during a transfer.
    Config config(const HttpsTestSite& site) const
    {
        Config c;
        c.site = site.url();
        c.http.caFile = m_certs->ca();
        c.http.receiveTimeoutMs = 5000;
        c.delaiTentativeMs = 10;
        c.periodeProgressionMs = 50;
        return c;
    }
    void ecrire(const QString& chemin, qint64 taille)
    {
        QByteArray b(taille, Qt::Uninitialized);
        // The fixed seed gives the same bytes at each run. Varied content matters: a range written
        // at the wrong offset would go unnoticed in a file of equal bytes.
        QRandomGenerator gen(42);
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char(gen.generate());
        QFile f(m_root.filePath(chemin));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    // The former line is truncated away, and the file is closed when f goes out of scope, so the
    // text is on disk before the next CalculerPlan() reads it.
    void versionSite(const QByteArray& texte)
    {
        QFile f(m_root.filePath(u"LOGICIEL/Version.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texte);
    }
    // An unreadable file gives an empty array. Compared with a served file, which is not empty, a
    // missing download therefore still fails the test.
    static QByteArray contenu(const QString& chemin)
    {
        QFile f(chemin);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Partial files lie beside the target under its name plus ".part" and a suffix, such as
    // moyen.bin.part*. A folder that does not exist lists nothing, so this is also true when the
    // download never created it.
    static bool sansParties(const QString& cible)
    {
        const QFileInfo i(cible);
        return QDir(i.absolutePath()).entryList({i.fileName() + u".part*"_s}, QDir::Files).isEmpty();
    }

    std::unique_ptr<tulm::test::UpdateCertificates> m_certs;
    // m_root is the folder the sites serve and m_work receives the downloads. Both are deleted
    // with the test object.
    QTemporaryDir m_root;
    QTemporaryDir m_work;
};

// The guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TstSite)
#include "tst_site.moc"
