// Versions, the plan's choice, the ranges, sizes as text, the version note
// and the code signature.
#include "support/UpdateTestSite.h"
#include "sys/CodeSignature.h"
#include "sys/Settings.h"
#include "sys/VersionStamp.h"
#include "update/Telechargement.h"
#include "update/Versions.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace tulm::update;
using namespace Qt::StringLiterals;
using tulm::sys::PolitiqueSignature;
using tulm::sys::VerifierSignature;
using tulm::sys::VersionFichier;

// Lets choisirVersion_data() keep the expected origin in a QTest column.
Q_DECLARE_METATYPE(TOrigine)

class TstRegles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The C locale fixes the decimal point expected by formaterTaille(). The certificates are made
    // once and serve every test that signs a file.
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        m_certs = std::make_unique<tulm::test::UpdateCertificates>();
    }

    // The order is strict: versions that are equal part by part are not newer, in either
    // direction.
    void estPlusRecente_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        // Compared as text, "10" would come before "9"; the parts must be compared as numbers.
        QTest::newRow("last part as number") << "1.0.0.10" << "1.0.0.9" << true;
        QTest::newRow("older") << "1.0.0.9" << "1.0.0.10" << false;
        QTest::newRow("missing parts are 0") << "1.0" << "1.0.0.0" << false;
        QTest::newRow("missing parts are 0, reverse") << "1.0.0.0" << "1.0" << false;
        QTest::newRow("short but newer") << "1.1" << "1.0.9.9" << true;
        QTest::newRow("anything beats empty") << "0.0.0.1" << "" << true;
        QTest::newRow("all zero does not") << "0.0.0.0" << "" << false;
        QTest::newRow("empty never newer") << "" << "0.0.0.1" << false;
        QTest::newRow("both empty") << "" << "" << false;
        QTest::newRow("non-numeric part is 0") << "1.x.0.1" << "1.0.0.0" << true;
        QTest::newRow("major wins") << "2.0.0.0" << "1.9.9.9" << true;
    }
    void estPlusRecente()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        QCOMPARE(EstPlusRecente(a, b), newer);
    }

    // A database server can be written with an instance after a backslash or a port after a comma.
    // Only the host part is of use for finding the share.
    void hoteServeur_data()
    {
        QTest::addColumn<QString>("serveur");
        QTest::addColumn<QString>("hote");
        QTest::newRow("instance") << "SRV\\SQLEXPRESS" << "SRV";
        QTest::newRow("port") << "SRV,1433" << "SRV";
        QTest::newRow("plain") << "10.0.0.5" << "10.0.0.5";
        QTest::newRow("dot") << "." << ".";
    }
    void hoteServeur()
    {
        QFETCH(QString, serveur);
        QFETCH(QString, hote);
        QCOMPARE(HoteServeur(serveur), hote);
    }

    // The download's bounds from the workstation's settings: units converted,
    // a value out of its range read as the default.
    void limitesDesReglages_data()
    {
        // Lines placed under [General] in the settings file; an empty value leaves all settings at
        // their defaults.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<qint64>("tailleMax");
        QTest::addColumn<int>("dureeMaxMs");
        QTest::addColumn<qint64>("vitesseMin");
        QTest::addColumn<int>("refusees"); // values ignored, each with a warning
        QTest::newRow("defaults") << QByteArray() << qint64(256) * 1048576 << 3600000 << qint64(1024) << 0;
        // The settings are in MiB, minutes and KiB per second: 5 minutes become 300000 ms and a
        // speed of 8 becomes 8192 bytes per second.
        QTest::newRow("set") << QByteArray("Taille_Max_Mise_a_Jour=300\nDuree_Max_Mise_a_Jour=5\n"
                                           "Vitesse_Min_Mise_a_Jour=8\n")
                             << qint64(300) * 1048576 << 300000 << qint64(8192) << 0;
        // Three ways to be unusable: below the range, above it, and not a number. Each gives the
        // same result as a missing setting, plus one warning.
        QTest::newRow("out of range") << QByteArray("Taille_Max_Mise_a_Jour=0\nDuree_Max_Mise_a_Jour=99999\n"
                                                    "Vitesse_Min_Mise_a_Jour=abc\n")
                                      << qint64(256) * 1048576 << 3600000 << qint64(1024) << 3;
    }
    void limitesDesReglages()
    {
        QFETCH(QByteArray, ini);
        QFETCH(qint64, tailleMax);
        QFETCH(int, dureeMaxMs);
        QFETCH(qint64, vitesseMin);
        QFETCH(int, refusees);
        // Each call accounts for a single warning, and QTest fails the row if an announced warning
        // does not come. The loop therefore checks the number of refused values as well as hiding
        // the messages.
        for (int i = 0; i < refusees; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"ignoring the unusable value"_s));
        QTemporaryDir dir;
        const QByteArray avant = qgetenv("TULM_CONFIG_DIR");
        // Set before defaultFilePath() is asked for, so that the settings are written to and read
        // from the temporary directory and not the user's own.
        qputenv("TULM_CONFIG_DIR", dir.path().toLocal8Bit());
        // A failing QCOMPARE returns early; the guard puts the variable back on that path too.
        const auto remettre = qScopeGuard([&] { qputenv("TULM_CONFIG_DIR", avant); });
        QFile f(tulm::sys::Settings::defaultFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\n" + ini);
        // Closing flushes the text to disk before depuisReglages() reads it.
        f.close();
        const Config c = Config::depuisReglages();
        QCOMPARE(c.tailleMax, tailleMax);
        QCOMPARE(c.dureeMaxMs, dureeMaxMs);
        QCOMPARE(c.vitesseMin, vitesseMin);
    }

    // An empty version means that no line may be found. The texts are given as bytes, since
    // decoding them is part of what is tested.
    void ligneVersion_data()
    {
        QTest::addColumn<QByteArray>("texte");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("version");
        // The first line belongs to another program and is skipped despite its higher version. The
        // second matches in lower case, with several blanks between its fields and a note after
        // them, and ends the search before 1.0.0.8.
        QTest::newRow("first matching line") << QByteArray("AUTRE 01/01/2026 9.9.9.9\r\n"
                                                           "  tulm_app   17/12/2026  1.0.0.7  notes\r\n"
                                                           "TULM_APP 18/12/2026 1.0.0.8\r\n")
                                             << "17/12/2026" << "1.0.0.7";
        QTest::newRow("tab after the name does not match") << QByteArray("TULM_APP\t17/12/2026 1.0.0.7\n")
                                                           << "" << "";
        // Fields are split at blanks only: a tab inside the line is part of a field.
        QTest::newRow("tab between date and version: two fields")
            << QByteArray("TULM_APP 17/12/2026\t1.0.0.7\n") << "" << "";
        QTest::newRow("tab in the date field") << QByteArray("TULM_APP 17\t12/2026  1.0.0.7\n") << "17\t12/2026"
                                               << "1.0.0.7";
        // Tabs do not separate fields, but they are removed at both ends of the line, before the
        // name is compared.
        QTest::newRow("ends trimmed") << QByteArray("\t TULM_APP 17/12/2026 1.0.0.7 \t\n") << "17/12/2026"
                                      << "1.0.0.7";
        // The search stops at the first line with the right name, even if that line has no
        // version.
        QTest::newRow("first match too short: later lines not read")
            << QByteArray("TULM_APP 17/12/2026\nTULM_APP 18/12/2026 1.0.0.8\n") << "" << "";
        QTest::newRow("longer name is another program") << QByteArray("TULM_APP2 17/12/2026 1.0.0.7\n") << ""
                                                        << "";
        // The literal is split after the escape because a hexadecimal escape takes in every hex
        // digit that follows, and the c would be one of them.
        QTest::newRow("Latin-1 date") << QByteArray("TULM_APP d\xe9" "c.2026 1.0.0.7\n") << u"déc.2026"_s
                                      << "1.0.0.7";
        // The same date as in the previous row, here as two bytes: both encodings must give the
        // same text.
        QTest::newRow("UTF-8 date") << QByteArray("TULM_APP d\xc3\xa9" "c.2026 1.0.0.7\n") << u"déc.2026"_s
                                    << "1.0.0.7";
    }
    // The host becomes part of a path, so the last rows list names that must give no path at all,
    // such as those that could lead out of the share's folder.
    void cheminServeur_data()
    {
        QTest::addColumn<QString>("serveur");
        QTest::addColumn<QString>("chemin"); // empty: the share is not looked at
        // The instance is cut off before the host is placed in the pattern; the program's file
        // name is used both for the folder and for the file.
        QTest::newRow("instance") << "SRV\\SQLEXPRESS" << "/mnt/SRV/TULM_APP_Updates/TULM_APP";
        QTest::newRow("port") << "SRV,1433" << "/mnt/SRV/TULM_APP_Updates/TULM_APP";
        QTest::newRow("underscore") << "SRV_01" << "/mnt/SRV_01/TULM_APP_Updates/TULM_APP";
        QTest::newRow("underscore and instance") << "SRV_01\\SQL" << "/mnt/SRV_01/TULM_APP_Updates/TULM_APP";
        QTest::newRow("dotted name") << "srv-1.office.local" << "/mnt/srv-1.office.local/TULM_APP_Updates/TULM_APP";
        QTest::newRow("address") << "10.0.0.5,1433" << "/mnt/10.0.0.5/TULM_APP_Updates/TULM_APP";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("empty") << "" << "";
        // Once the instance is removed the host is "..", which would climb a level in the path.
        QTest::newRow("climbs folders") << "..\\x" << "";
        QTest::newRow("dots inside") << "a..b" << "";
        QTest::newRow("slash") << "a/b" << "";
        QTest::newRow("blank") << "SRV 01" << "";
        QTest::newRow("starts with a dot") << ".SRV" << "";
    }
    // The paths need not exist, because only the text of the result is compared. Every row is then
    // repeated with an empty pattern, which must switch the share off for valid servers too.
    void cheminServeur()
    {
        QFETCH(QString, serveur);
        QFETCH(QString, chemin);
        Config c;
        c.programme = u"/opt/app/TULM_APP"_s;
        c.partage = u"/mnt/%1/%2_Updates"_s;
        QCOMPARE(CheminServeur(serveur, c), chemin);
        c.partage.clear();
        QCOMPARE(CheminServeur(serveur, c), QString());
    }

    void ligneVersion()
    {
        QFETCH(QByteArray, texte);
        QFETCH(QString, date);
        QFETCH(QString, version);
        const auto ligne = LireLigneVersion(texte, QStringLiteral("TULM_APP"));
        // A result exists exactly when the row expects a version, so a line that is too short must
        // give nothing at all and not a half-filled result.
        QCOMPARE(ligne.has_value(), !version.isEmpty());
        if (ligne) {
            QCOMPARE(ligne->date, date);
            QCOMPARE(ligne->version, version);
        }
    }

    void choisirVersion_data()
    {
        QTest::addColumn<QString>("updates");
        QTest::addColumn<QString>("serveur");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("applicable");
        QTest::addColumn<TOrigine>("origine");
        QTest::newRow("Updates first on a tie") << "1.0.0.7" << "1.0.0.7" << "1.0.0.6" << "1.0.0.7"
                                                << TOrigine::oUpdates;
        QTest::newRow("share before site on a tie") << "" << "1.0.0.7" << "1.0.0.7" << "1.0.0.7"
                                                    << TOrigine::oServeur;
        QTest::newRow("site newest") << "" << "1.0.0.6" << "1.0.0.8" << "1.0.0.8" << TOrigine::oSite;
        // When nothing is newer, Applicable is the local version itself and the origin is oAucune.
        QTest::newRow("nothing newer") << "1.0.0.5" << "1.0.0.4" << "" << "1.0.0.5" << TOrigine::oAucune;
        // 1.0.0.5.0 equals the local version, so Updates is passed over. 1.0.5 is newer, as its
        // third part is 5 against 0, and it is kept as written, not padded to four parts.
        QTest::newRow("equal as versions is not newer") << "1.0.0.5.0" << "" << "1.0.5" << "1.0.5"
                                                        << TOrigine::oSite;
    }
    void choisirVersion()
    {
        QFETCH(QString, updates);
        QFETCH(QString, serveur);
        QFETCH(QString, site);
        QFETCH(QString, applicable);
        QFETCH(TOrigine, origine);
        TPlan plan;
        plan.Locale = QStringLiteral("1.0.0.5");
        plan.Updates = updates;
        plan.Serveur = serveur;
        plan.Site = site;
        ChoisirVersion(plan);
        QCOMPARE(plan.Applicable, applicable);
        QCOMPARE(plan.Origine, origine);
    }

    // Both bounds are inclusive, so the last fin is the size minus one.
    void plages_data()
    {
        QTest::addColumn<qint64>("taille");
        QTest::addColumn<bool>("acceptees");
        QTest::addColumn<QList<qint64>>("bornes"); // debut, fin, debut, fin...
        QTest::newRow("500 KB: one range with a header") << qint64(500000) << true << QList<qint64>{0, 499999};
        const qint64 t = 3 * 1048576 + 524288; // 3.5 MiB: three ranges
        // 3670016 / 3 gives 1223338 with 2 bytes over. The last range takes them: it runs from
        // 2446676 to 3670015 and is 1223340 bytes long.
        const qint64 l = t / 3;
        QTest::newRow("3.5 MiB") << t << true << QList<qint64>{0, l - 1, l, 2 * l - 1, 2 * l, t - 1};
        // Without range support the file stays in one piece, and -1 stands in place of an end.
        QTest::newRow("no ranges") << qint64(5000000) << false << QList<qint64>{0, -1};
        // One byte short of 2 MiB the file is still not split.
        QTest::newRow("just under 2 MiB") << qint64(2 * 1048576 - 1) << true << QList<qint64>{0, 2 * 1048576 - 2};
    }
    // Flattens the ranges into one list of bounds, so that a wrong number of ranges shows up as
    // well as a wrong bound.
    void plages()
    {
        QFETCH(qint64, taille);
        QFETCH(bool, acceptees);
        QFETCH(QList<qint64>, bornes);
        QList<qint64> obtenu;
        for (const Plage& p : DecouperPlages(taille, acceptees))
            obtenu << p.debut << p.fin;
        QCOMPARE(obtenu, bornes);
    }
    void plagesCentMio()
    {
        // The 7 extra bytes keep the size from dividing evenly by the 8 expected ranges, so losing
        // the remainder would show in the last bound.
        const qint64 t = 100 * 1048576 + 7;
        const QList<Plage> p = DecouperPlages(t, true);
        QCOMPARE(p.size(), 8);
        QCOMPARE(p.last().fin, t - 1);
        // Each range must begin right after the one before: a gap would leave bytes unfetched, an
        // overlap would fetch some twice.
        for (qsizetype i = 1; i < p.size(); ++i)
            QCOMPARE(p[i].debut, p[i - 1].fin + 1);
    }

    void formaterTaille_data()
    {
        QTest::addColumn<qint64>("octets");
        QTest::addColumn<QString>("texte");
        QTest::newRow("0") << qint64(0) << "0.0 KB";
        // 256 / 1024 is 0.25, which rounds up to 0.3 and not to the even 0.2.
        QTest::newRow("half rounds away from zero") << qint64(256) << "0.3 KB";
        QTest::newRow("under a half") << qint64(51) << "0.0 KB";
        // The unit is chosen from the byte count before rounding, so the last value below 1 MiB
        // reads 1024.0 KB and not 1.00 MB.
        QTest::newRow("last KB value") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("first MB value") << qint64(1048576) << "1.00 MB";
        // 5243 / 1048576 is just over 0.005, enough to round 1.005 up to 1.01.
        QTest::newRow("MB half") << qint64(1048576 + 5243) << "1.01 MB";
        QTest::newRow("100 MiB") << qint64(100) * 1048576 << "100.00 MB";
    }
    void formaterTaille()
    {
        QFETCH(qint64, octets);
        QFETCH(QString, texte);
        QCOMPARE(FormaterTaille(octets), texte);
    }
    void formaterTailleSuitLaVirgule()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        const QString t = FormaterTaille(1048576);
        // Put back before the comparison, since a failing QCOMPARE would return and leave the
        // French locale to the tests that follow.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(t, u"1,00 MB"_s);
    }

    // Reads the version from the fixture, from a restamped copy, and from files that must give an
    // empty string instead of an error.
    void versionFichier()
    {
        QTemporaryDir dir;
        QCOMPARE(VersionFichier(QStringLiteral(TULM_UPDATE_FIXTURE)), u"1.0.0.5"_s);
        const QString copie = dir.filePath(u"p"_s);
        // 65535 is the largest value that 16 bits can hold, so a part cut to a smaller or signed
        // type would show.
        tulm::test::writeWithVersion(QStringLiteral(TULM_UPDATE_FIXTURE), copie, u"2.3.4.65535"_s);
        QCOMPARE(VersionFichier(copie), u"2.3.4.65535"_s);
        // Survives strip and a signature appended.
        tulm::test::runTool(u"strip"_s, {copie});
        // Signed after strip, which rewrites the file and would not keep bytes appended behind the
        // ELF data.
        tulm::test::signFile(*m_certs, u"editeur", copie);
        QCOMPARE(VersionFichier(copie), u"2.3.4.65535"_s);
        // Another word size or processor, no note, not ELF, absent: empty.
        QFile f(copie);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        b[4] = 1; // ELFCLASS32
        // Reading left the position at the end, hence the seek. The length is unchanged, so
        // writing over the old bytes is enough.
        QVERIFY(f.seek(0) && f.write(b) == b.size());
        f.close();
        QCOMPARE(VersionFichier(copie), QString());
        // The 64-bit class is put back so that the machine field, changed next, is the only reason
        // for refusal.
        b[4] = 2;
        b[18] = char(b[18] ^ 0x7f); // another machine
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(b) == b.size());
        f.close();
        QCOMPARE(VersionFichier(copie), QString());
        QCOMPARE(VersionFichier(u"/bin/sh"_s), QString());
        QCOMPARE(VersionFichier(dir.filePath(u"absent"_s)), QString());
        QCOMPARE(VersionFichier(QStringLiteral(TULM_TEST_SUPPORT_DIR "/httpsite.py")), QString());
    }

    // Apart from the first row, each row spoils one thing: the content, the signer, the trailer or
    // the expected publisher.
    void signature_data()
    {
        QTest::addColumn<QString>("signataire"); // empty: not signed
        QTest::addColumn<QString>("abimer");     // "", "octet", "trailer", "tronque"
        QTest::addColumn<QString>("editeur");
        QTest::addColumn<bool>("valide");
        QTest::newRow("publisher") << "editeur" << "" << "TULM SOFT" << true;
        QTest::newRow("tampered byte") << "editeur" << "octet" << "TULM SOFT" << false;
        QTest::newRow("wrong name") << "autre_nom" << "" << "TULM SOFT" << false;
        QTest::newRow("name differs in case") << "editeur" << "" << "tulm soft" << false;
        QTest::newRow("unknown authority") << "inconnu" << "" << "TULM SOFT" << false;
        // The name matches, so this row can only be refused for the missing code-signing usage.
        QTest::newRow("no code-signing usage") << "sans_usage" << "" << "TULM SOFT" << false;
        QTest::newRow("no trailer") << "" << "" << "TULM SOFT" << false;
        QTest::newRow("trailer cut off") << "editeur" << "trailer" << "TULM SOFT" << false;
        QTest::newRow("signature truncated") << "editeur" << "tronque" << "TULM SOFT" << false;
        // The file is correctly signed, but an empty publisher must refuse it and not accept any
        // signer.
        QTest::newRow("no publisher set") << "editeur" << "" << "" << false;
    }
    // Signs a fresh file if the row asks for it, damages its bytes, writes it back and compares
    // the verdict.
    void signature()
    {
        QFETCH(QString, signataire);
        QFETCH(QString, abimer);
        QFETCH(QString, editeur);
        QFETCH(bool, valide);
        QTemporaryDir dir;
        const QString f = dir.filePath(u"TULM_APP"_s);
        tulm::test::writeWithVersion(QStringLiteral(TULM_UPDATE_FIXTURE), f, u"1.0.0.7"_s);
        if (!signataire.isEmpty())
            tulm::test::signFile(*m_certs, signataire, f);
        QFile file(f);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray b = file.readAll();
        if (abimer == u"octet")
            b[1000] = char(b[1000] ^ 1);
        else if (abimer == u"trailer")
            b.chop(3);
        else if (abimer == u"tronque") {
            // The trailer kept, 40 bytes of the signature gone.
            const QByteArray trailer = b.right(16);
            // 56 is the 16 bytes of the trailer plus 40 of the signature before it. Putting the
            // trailer back leaves it intact at the end of a file that is now too short.
            b.chop(56);
            b += trailer;
        }
        // The damaged content can be shorter than the original. Without emptying the file first,
        // the old end would stay and bring back the bytes just removed.
        file.resize(0);
        QVERIFY(file.seek(0) && file.write(b) == b.size());
        file.close();
        QString raison;
        QCOMPARE(VerifierSignature(f, PolitiqueSignature{m_certs->ca(), editeur}, &raison), valide);
        QVERIFY2(valide || !raison.isEmpty(), "a refusal says why");
    }

    // Signing twice must throw and leave the file as it was: the final check shows that the first
    // signature is still valid.
    void signeurDejaSigne()
    {
        QTemporaryDir dir;
        const QString f = dir.filePath(u"TULM_APP"_s);
        tulm::test::writeWithVersion(QStringLiteral(TULM_UPDATE_FIXTURE), f, u"1.0.0.7"_s);
        tulm::test::signFile(*m_certs, u"editeur", f);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, tulm::test::signFile(*m_certs, u"editeur", f));
        QVERIFY(VerifierSignature(f, PolitiqueSignature{m_certs->ca(), u"TULM SOFT"_s}));
    }

private:
    std::unique_ptr<tulm::test::UpdateCertificates> m_certs;
};

// No test here opens a window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TstRegles)
#include "tst_regles.moc"
