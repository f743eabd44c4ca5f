#include "net/FtpClient.h"
#include "support/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace tulm::net;

namespace {

const QString kUser = QStringLiteral("agence");
const QString kPassword = QStringLiteral("S3cret#Mot");

// The test server with the client's account.
class FtpServer : public tulm::test::FtpTestServer {
public:
    // With `mlsd` false the server process gets the extra argument `--no-mlsd`; otherwise it gets
    // none.
    explicit FtpServer(bool mlsd = true)
        : FtpTestServer(kUser, kPassword, mlsd ? QStringList() : QStringList{QStringLiteral("--no-mlsd")})
    {
    }
    // Reads `port` at the moment of the call. Passing another password yields an account that
    // differs from the valid one in nothing else.
    FtpAccount account(const QString& password = kPassword) const
    {
        return {QStringLiteral("127.0.0.1"), port, kUser, password};
    }
};

// The buffer starts uninitialized, which is fine because the loop overwrites each byte. Values run
// from 0 to 255, so the data also holds line-end and zero bytes, which a text-mode transfer could
// alter.
QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    return data;
}

// A failed QVERIFY returns from this helper only: the test is marked as failed, but the calling
// slot carries on. The file is closed when `f` goes out of scope, so callers can read it at once.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that cannot be opened gives an empty array, just like an empty file. Compare the result
// with non-empty data to prove that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sorted, so that comparisons do not depend on the order in which the server lists entries.
// Expected lists have to be written in the same order.
QStringList names(const QList<FtpEntry>& entries)
{
    QStringList out;
    for (const FtpEntry& e : entries)
        out << e.name;
    out.sort();
    return out;
}

// Returns the message of a thrown std::runtime_error, or an empty string when `f` ends normally.
// Exceptions of other types pass through and fail the test.
template<typename F>
QString errorOf(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestFtpClient : public QObject {
    Q_OBJECT
    std::unique_ptr<FtpServer> server;
    QTemporaryDir work;

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<FtpServer>();
        // The port stays 0 when the server is not up. A failure here makes Qt Test skip the test
        // slots, so they can rely on `server`.
        QVERIFY2(server->port != 0, "the pyftpdlib server did not start");
    }
    void cleanupTestCase() { server.reset(); }

    void cleanComponent_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("climb") << "../x" << "..x";
        QTest::newRow("slash") << "a/b" << "ab";
        QTest::newRow("backslash") << "a\\b" << "ab";
        QTest::newRow("dotdot") << ".." << "_";
        QTest::newRow("dot") << "." << "_";
        QTest::newRow("empty") << "" << "_";
        QTest::newRow("newline") << "\n" << "_";
        QTest::newRow("blanks") << "  Dupont Ali  " << "Dupont Ali";
        // The two slashes go first and leave "..", which then becomes "_". Testing for ".." before
        // removing separators would let this input through.
        QTest::newRow("dotdot hidden by slashes") << "/../" << "_";
        // Only the line end is dropped and the inner blank stays. Without a line end the text
        // cannot start a second FTP command.
        QTest::newRow("control inside") << "a\r\nDELE b" << "aDELE b";
        QTest::newRow("arabic") << "محمد" << "محمد";
    }
    void cleanComponent()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(FtpClient::cleanComponent(input), expected);
    }

    void joinPathNeverClimbs()
    {
        // Each argument becomes exactly one level: "../../etc" loses its two slashes and gives
        // "....etc", "a\\b/c" gives "abc", and both ".." and "" give "_". Six arguments therefore
        // make six levels.
        const QString path = FtpClient::joinPath({"BASE", "Client", "../../etc", "a\\b/c", "..", ""});
        QCOMPARE(path, QStringLiteral("BASE/Client/....etc/abc/_/_"));
        const QStringList levels = path.split('/');
        QCOMPARE(levels.size(), 6);
        QVERIFY(!levels.contains(".."));
    }

    void unsafePathsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        // Whole paths are rejected, not repaired as `cleanComponent` does with a single name,
        // since "/" is a legitimate separator here.
        QTest::newRow("climb") << "BASE/../etc";
        QTest::newRow("dot") << "BASE/./x";
        QTest::newRow("backslash") << "BASE/a\\b";
        QTest::newRow("command injection") << "BASE/x\r\nDELE y";
    }
    void unsafePathsAreRefused()
    {
        QFETCH(QString, path);
        const FtpClient client(server->account());
        QVERIFY(errorOf([&] { client.makePath(path); }).contains("n'est pas valide"));
        QVERIFY(errorOf([&] { client.remove(path); }).contains("n'est pas valide"));
        // The refusal has to come before the first level is created. This check needs BASE to be
        // absent beforehand, so no slot may leave it on the server.
        QVERIFY(!QDir(server->local("BASE")).exists());
    }

    void fullCycle()
    {
        const FtpClient client(server->account());
        const QString folder = QStringLiteral("BASE/Client/Dupont_Ali_12");
        client.makePath(folder);
        QVERIFY(QDir(server->local(folder)).exists());
        client.makePath(folder); // a second visit finds the folder already there

        const QByteArray data = randomBytes(700 * 1024);
        const QString source = work.filePath("source.bin");
        writeFile(source, data);
        QList<QPair<qint64, qint64>> steps;
        // Returning true lets the transfer go on; returning false cancels it, as
        // `cancelledTransfersLeaveNothing` shows.
        client.upload(source, folder, "contrat.pdf", [&](qint64 done, qint64 total) {
            steps.append({done, total});
            return true;
        });
        // Must precede `steps.last()`, which needs a non-empty list. The final step has to report
        // 716800 of 716800 bytes, and the count may never go backwards.
        QVERIFY(!steps.isEmpty());
        QCOMPARE(steps.last(), qMakePair(qint64(data.size()), qint64(data.size())));
        for (int i = 1; i < steps.size(); ++i)
            QVERIFY(steps[i].first >= steps[i - 1].first);

        const QList<FtpEntry> files = client.list(folder);
        QCOMPARE(names(files), QStringList{"contrat.pdf"}); // no temporary name left behind
        QCOMPARE(files.first().size, qint64(data.size()));
        QVERIFY(!files.first().isFolder);
        // The server shares this machine's clock, so two minutes leave room for a slow run only.
        // `secsTo` compares instants, so a time read in the wrong zone would show.
        QVERIFY(qAbs(files.first().modified.secsTo(QDateTime::currentDateTimeUtc())) < 120);
        const QList<FtpEntry> parent = client.list("BASE/Client");
        QCOMPARE(parent.size(), 1);
        QVERIFY(parent.first().isFolder);

        const QString copy = work.filePath("copy.bin");
        qint64 lastDone = -1;
        client.download(folder + "/contrat.pdf", copy, [&](qint64 done, qint64) {
            lastDone = done;
            return true;
        });
        QCOMPARE(readFile(copy), data);
        QCOMPARE(lastDone, qint64(data.size()));

        client.rename(folder + "/contrat.pdf", folder + "/contrat signé.pdf");
        QCOMPARE(names(client.list(folder)), QStringList{"contrat signé.pdf"});

        // A folder that still holds a file is not removed.
        QVERIFY(errorOf([&] { client.removeFolder(folder); }).contains("Impossible de supprimer le dossier"));
        QVERIFY(QDir(server->local(folder)).exists());

        // Removal goes from the inside out, because a folder that still has content is refused.
        client.remove(folder + "/contrat signé.pdf");
        QVERIFY(client.list(folder).isEmpty());
        client.removeFolder(folder);
        QVERIFY(client.list("BASE/Client").isEmpty());
        client.removeFolder("BASE/Client");
        client.removeFolder("BASE");
        QVERIFY(!QDir(server->local("BASE")).exists());
    }

    void namesAreKeptExactly_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        // "#", "?", "&" and "%" have a meaning in URLs: an unescaped "#1" in the folder name, for
        // example, would be cut off as a fragment.
        QTest::newRow("spaces and signs") << "Ben Salah #1" << "pièce ?2 & 100%.txt";
        QTest::newRow("accents") << "Éléonore Ça" << "relevé d'écrou.pdf";
        QTest::newRow("arabic") << "محمد العربي_7" << "عقد.pdf";
    }
    void namesAreKeptExactly()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const FtpClient client(server->account());
        const QString path = "Noms/" + folder;
        client.makePath(path);
        const QByteArray data = randomBytes(5000);
        writeFile(work.filePath("n.bin"), data);
        client.upload(work.filePath("n.bin"), path, name);
        // Read from the server's disk, because a name altered the same way in upload and download
        // would survive a round trip through the client.
        QCOMPARE(readFile(server->local(path + "/" + name)), data); // the exact name on the server
        QCOMPARE(names(client.list(path)), QStringList{name});
        // Tests for membership, not equality, since "Noms" itself is not removed between the data
        // rows.
        QVERIFY(names(client.list("Noms")).contains(folder));
        client.download(path + "/" + name, work.filePath("back.bin"));
        QCOMPARE(readFile(work.filePath("back.bin")), data);
        client.remove(path + "/" + name);
        client.removeFolder(path);
    }

    void connectionFailures_data()
    {
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << false << "mot de passe refusé";
        QTest::newRow("nobody listening") << true << "refuse la connexion";
    }
    void connectionFailures()
    {
        QFETCH(bool, closedPort);
        QFETCH(QString, reason);
        const QString password = QStringLiteral("Faux-Secret-42");
        FtpAccount account = server->account(password);
        // The system picks a free port for `probe`, which closes at the end of this block. It must
        // be gone before `list()` connects, or the connection would be accepted.
        if (closedPort) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            account.port = probe.serverPort();
        }
        const FtpClient client(account);
        // The client is built outside `errorOf`, so the connection error has to come from the
        // first operation and not from the constructor.
        const QString message = errorOf([&] { client.list(""); });
        QVERIFY2(message.startsWith("Connexion FTP impossible à « 127.0.0.1 » : "), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        // The message may be shown or logged, so the password must not appear in it.
        QVERIFY(!message.contains(password));
    }

    void missingRemoteItems()
    {
        const FtpClient client(server->account());
        QCOMPARE(errorOf([&] { client.list("Absent/Dossier"); }),
                 QStringLiteral("Le dossier « Absent/Dossier » est introuvable."));

        // A failed download creates no file and leaves an existing one intact.
        const QString fresh = work.filePath("never.bin");
        QCOMPARE(errorOf([&] { client.download("absent.pdf", fresh); }),
                 QStringLiteral("Le fichier « absent.pdf » est introuvable."));
        QVERIFY(!QFile::exists(fresh));
        const QString existing = work.filePath("existing.bin");
        writeFile(existing, "ancien contenu");
        QVERIFY(!errorOf([&] { client.download("absent.pdf", existing); }).isEmpty());
        QCOMPARE(readFile(existing), QByteArray("ancien contenu"));
        // The wildcard and the Hidden flag also catch a partial file named after the target; only
        // the original may match.
        QCOMPARE(QDir(work.path()).entryList({"existing.bin*"}, QDir::Files | QDir::Hidden).size(), 1);

        // `upload` does not create its target folder: callers run `makePath` first.
        QVERIFY(errorOf([&] { client.upload(work.filePath("existing.bin"), "Absent", "x.txt"); })
                    .contains("« Absent » est introuvable"));
        QVERIFY(errorOf([&] { client.remove("absent.pdf"); }).startsWith("Impossible de supprimer le fichier"));
        QVERIFY(errorOf([&] { client.rename("absent.pdf", "b.pdf"); }).startsWith("Impossible de renommer"));
    }

    void cancelledTransfersLeaveNothing()
    {
        const FtpClient client(server->account());
        client.makePath("Annule");
        const QByteArray data = randomBytes(4 * 1024 * 1024);
        writeFile(work.filePath("big.bin"), data);
        // Continues while nothing has been transferred and cancels at the first non-zero count, so
        // the 4 MiB file is interrupted partway and not before it starts.
        auto stopMidway = [](qint64 done, qint64) { return done == 0; };
        QCOMPARE(errorOf([&] { client.upload(work.filePath("big.bin"), "Annule", "gros.bin", stopMidway); }),
                 QStringLiteral("Transfert annulé."));
        // Listed from disk with hidden files included, so that a leftover temporary name would
        // show up as well.
        QCOMPARE(QDir(server->local("Annule")).entryList(QDir::Files | QDir::Hidden), QStringList{});

        // Put in place directly, because the cancelled upload left nothing to download.
        writeFile(server->local("Annule/gros.bin"), data);
        const QString local = work.filePath("gros.bin");
        QCOMPARE(errorOf([&] { client.download("Annule/gros.bin", local, stopMidway); }),
                 QStringLiteral("Transfert annulé."));
        QVERIFY(!QFile::exists(local));
    }

    void listWithoutMlsd()
    {
        // A second server with its own root, so the listing holds just the two entries created
        // here.
        FtpServer plain(false);
        QVERIFY(plain.port != 0);
        QVERIFY(QDir(plain.root.path()).mkpath("Dossier A"));
        writeFile(plain.local("note é.txt"), "12345");
        const QList<FtpEntry> entries = FtpClient(plain.account()).list("");
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(names(entries), (QStringList{"Dossier A", "note é.txt"}));
        for (const FtpEntry& e : entries) {
            QCOMPARE(e.isFolder, e.name == "Dossier A");
            if (!e.isFolder)
                QCOMPARE(e.size, qint64(5));
        }
    }

    void parseUnixList()
    {
        // A fixed reference time keeps the year deduction repeatable. "Dec 24 17:05" would lie
        // after 10 March in 2024 and so gets 2023, while "Mar 09 08:30" stays in 2024.
        const QDateTime now(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC);
        const QByteArray text = "total 12\r\n"
                                "drwxr-xr-x   2 ftp ftp      4096 Mar 09 08:30 Mon dossier\r\n"
                                "-rw-r--r--   1 ftp ftp     12345 Dec 24 17:05 facture.pdf\r\n"
                                "-rw-r--r--+  1 ftp ftp         7 Jan  2  2019 vieux.txt\r\n"
                                "lrwxrwxrwx   1 ftp ftp         3 Mar 01 10:00 lien -> cible\r\n"
                                "drwxr-xr-x   2 ftp ftp      4096 Mar 09 08:30 ..\r\n";
        const QList<FtpEntry> e = FtpClient::parseUnixList(text, now);
        // Six lines give four entries: the "total" line and ".." are skipped.
        QCOMPARE(e.size(), 4);
        QCOMPARE(e[0].name, QStringLiteral("Mon dossier"));
        QVERIFY(e[0].isFolder);
        QCOMPARE(e[0].modified, QDateTime(QDate(2024, 3, 9), QTime(8, 30), Qt::UTC));
        QCOMPARE(e[1].size, qint64(12345));
        QCOMPARE(e[1].modified.date(), QDate(2023, 12, 24)); // a time without year is never in the future
        QCOMPARE(e[2].modified.date(), QDate(2019, 1, 2));
        // The link's target, from " -> " on, is not part of the name.
        QCOMPARE(e[3].name, QStringLiteral("lien"));
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
