/*
 * Exercises Settings against an INI file in a temporary directory, chosen through TULM_CONFIG_DIR.
 * The tests write through the object or put raw text into the file, then compare typed values,
 * defaults and the file's bytes. Bad values are handled differently by direction: setValue throws
 * and leaves the file as it was, while reading falls back to the default. init() deletes the file
 * before each test function and data row, so no case sees another's settings.
 */
#include "sys/Settings.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace tulm::sys;

class TestSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString iniPath() const { return m_dir.filePath(QStringLiteral("TULM_DUDAREDUDIDO.ini")); }
    QByteArray iniText() const
    {
        // A file that is absent or unreadable gives empty bytes, so "does not contain" checks also
        // hold before anything is written.
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeIni(const QByteArray& text)
    {
        QFile file(iniPath());
        // On failure QVERIFY leaves this helper only; the calling test goes on but is already
        // marked as failed.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Sends QStandardPaths to Qt's test locations, so that the tests which unset the variables
        // do not point at the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("TULM_CONFIG_DIR", m_dir.path().toUtf8());
        qputenv("TULM_DATA_DIR", m_dir.filePath(QStringLiteral("data")).toUtf8());
    }

    void init() { QFile::remove(iniPath()); }

    void filePathFollowsTheEnvironment()
    {
        QCOMPARE(Settings::defaultFilePath(), iniPath());
        QCOMPARE(Settings().fileName(), iniPath());

        // The path is taken while the variable is unset, and the variable is put back before the
        // comparison. A failed QCOMPARE leaves the function, and later tests would otherwise lose
        // their directory.
        qunsetenv("TULM_CONFIG_DIR");
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/TULM_DUDAREDUDIDO/TULM_DUDAREDUDIDO.ini");
        const QString path = Settings::defaultFilePath();
        qputenv("TULM_CONFIG_DIR", m_dir.path().toUtf8());
        QCOMPARE(path, expected);
    }

    void defaultsOfAnEmptyFile()
    {
        const Settings settings;
        QCOMPARE(settings.value(keys::Engine), QStringLiteral("sqlite"));
        QCOMPARE(settings.value(keys::Server_Port), 5432);
        QCOMPARE(settings.value(keys::Data_Folder), m_dir.filePath(QStringLiteral("data")));
        QCOMPARE(settings.value(keys::Db_User), QStringLiteral("tulm"));
        QCOMPARE(settings.value(keys::Update_Site), QString());
        QCOMPARE(settings.value(keys::Server_LAN_Defaut), QStringLiteral("127.0.0.1"));
        QCOMPARE(settings.value(keys::Utilisateur_FTP), QString());
        // An unknown text key returns the default given by the caller.
        QCOMPARE(settings.value(QStringLiteral("Inconnu"), 7).toInt(), 7);
        QVERIFY(!QFile::exists(iniPath())); // reading writes nothing

        // The same object answers differently once the variable is gone, so the default folder is
        // worked out at each read and not kept from construction.
        qunsetenv("TULM_DATA_DIR");
        const QString dataFolder = settings.value(keys::Data_Folder);
        qputenv("TULM_DATA_DIR", m_dir.filePath(QStringLiteral("data")).toUtf8());
        QCOMPARE(dataFolder, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                 + QStringLiteral("/TULM_DUDAREDUDIDO"));
    }

    void writtenValuesReachTheFileAtOnce()
    {
        {
            Settings settings;
            settings.setValue(keys::Engine, QStringLiteral("postgresql"));
            settings.setValue(keys::Server_Port, 55433);
            settings.setValue(keys::Server_LAN_Defaut, QStringLiteral("127.0.0.2"));
            // A list of one entry is a special case in INI files, where it can look like a plain
            // string; it must still read back as a list.
            settings.setValue(QStringLiteral("Pairs_SMS"), QStringList{QStringLiteral("127.0.0.3")});
            // Visible in the file before the object is gone.
            QVERIFY(iniText().contains("Engine=postgresql"));
        }
        // A second object, made after the first is destroyed, must find the same values.
        const Settings again;
        QCOMPARE(again.value(keys::Engine), QStringLiteral("postgresql"));
        QCOMPARE(again.value(keys::Server_Port), 55433);
        QCOMPARE(again.value(keys::Server_LAN_Defaut), QStringLiteral("127.0.0.2"));
        QCOMPARE(again.value(QStringLiteral("Pairs_SMS")).toStringList(), QStringList{QStringLiteral("127.0.0.3")});
    }

    void secretsNeverReachTheFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("database password") << keys::Db_Password;
        QTest::newRow("FTP password") << keys::Mot_de_Passe_FTP;
        QTest::newRow("SIM PIN") << keys::Code_PIN_SIM;
        // Secret keys are recognised whatever their case, so a different spelling cannot slip past
        // the check.
        QTest::newRow("other case") << QStringLiteral("db_password");
        // This key and the next have no constant in keys, so they are recognised by their wording;
        // in "Proxy/Password" the group prefix must not hide it.
        QTest::newRow("new password key") << QStringLiteral("Mot_de_Passe_SMTP");
        QTest::newRow("in a group") << QStringLiteral("Proxy/Password");
    }
    void secretsNeverReachTheFile()
    {
        QFETCH(QString, key);
        QVERIFY(isSecret(key));
        Settings settings;
        // An accepted write first, so the file exists and the search for the secret runs over real
        // content.
        settings.setValue(keys::Db_User, QStringLiteral("agent"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, settings.setValue(key, QStringLiteral("s3cret")));
        QVERIFY(!iniText().contains("s3cret"));
        // An invalid QVariant means the key is absent, which is stricter than reading an empty
        // string.
        QVERIFY(!Settings().value(key).isValid());
        // The FTP user name belongs with the FTP password but is not itself secret, so the rule
        // must not be too wide.
        QVERIFY(!isSecret(keys::Utilisateur_FTP.name));
    }

    void refusedValuesChangeNothing()
    {
        Settings settings;
        settings.setValue(keys::Engine, QStringLiteral("postgresql"));
        settings.setValue(keys::Server_Port, 5433);
        // Taken after two good writes, so comparing the bytes shows that a refused value changed
        // nothing, not even another key.
        const QByteArray before = iniText();
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, settings.setValue(keys::Engine, QStringLiteral("mssql")));
        // 0 and 65536 are the nearest values outside the valid ports 1 to 65535.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, settings.setValue(keys::Server_Port, 0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, settings.setValue(keys::Server_Port, 65536));
        QCOMPARE(iniText(), before);
        QCOMPARE(settings.value(keys::Engine), QStringLiteral("postgresql"));
        QCOMPARE(settings.value(keys::Server_Port), 5433);
    }

    // A file edited by hand: what makes no sense reads as the default.
    void handEditedFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("port");
        QTest::newRow("valid") << QByteArray("Engine=postgresql\nServer_Port=5433\n") << "postgresql" << 5433;
        // Blanks around "=" and at the end of the line do not count as part of the value.
        QTest::newRow("blanks around") << QByteArray("Engine = postgresql \nServer_Port = 5433 \n") << "postgresql" << 5433;
        QTest::newRow("unknown engine") << QByteArray("Engine=oracle\n") << "sqlite" << 5432;
        // Engine names are compared with their exact case, so "PostgreSQL" is unknown and reads as
        // "sqlite".
        QTest::newRow("engine in capitals") << QByteArray("Engine=PostgreSQL\n") << "sqlite" << 5432;
        QTest::newRow("port not a number") << QByteArray("Server_Port=abc\n") << "sqlite" << 5432;
        QTest::newRow("port zero") << QByteArray("Server_Port=0\n") << "sqlite" << 5432;
        // A number above 65535 is replaced by the default 5432, not cut down to the nearest valid
        // port.
        QTest::newRow("port too large") << QByteArray("Server_Port=70000\n") << "sqlite" << 5432;
        QTest::newRow("empty values") << QByteArray("Engine=\nServer_Port=\n") << "sqlite" << 5432;
    }
    void handEditedFile()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, engine);
        QFETCH(int, port);
        // QSettings keeps keys without a group under [General], so the rows need to give just the
        // keys.
        writeIni("[General]\n" + ini);
        const Settings settings;
        QCOMPARE(settings.value(keys::Engine), engine);
        QCOMPARE(settings.value(keys::Server_Port), port);
    }

    void unwritableFileIsReported()
    {
        // A folder that cannot exist: its parent is a plain file.
        writeIni("[General]\n");
        // Building the object on an impossible path does not throw; the error appears at the first
        // write. A file used as a folder fails whatever the user's rights, unlike a read-only
        // directory, which root can write to.
        Settings settings(iniPath() + QStringLiteral("/sub/TULM_DUDAREDUDIDO.ini"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, settings.setValue(keys::Db_User, QStringLiteral("agent")));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
