/*
 * Checks how the stored connection list is created, repaired, read and changed by looking at the
 * XML on disk after a call. Most tests build a Folder, a temporary directory with a ConnectionList
 * on it, write a chosen file, call the list and read the file back. Results are compared through
 * canon where the layout may change, and as raw bytes where the file must not be rewritten. In the
 * repair and the add, hide and delete tables, an empty expected text stands for an unchanged file.
 */
#include "core/ConnectionList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <stdexcept>

using namespace tulm::core;
using namespace Qt::StringLiterals;

namespace {

// LoadConfig leaves these three elements as they are, so a file built on this head can only be
// repaired in its SERVERS part.
const QString kHead = QStringLiteral(
    R"(<TULM><LASTIP IP="127.0.0.1"/><LASTDB DATABASE="TULM_DUDAREDUDIDO"/><LASTUSER USER=""/>)");

// A whole file around the given SERVERS content (none when empty).
QString withServers(const QString& servers)
{
    // The argument is pasted in as raw XML and must bring its own SERVERS element: "<SERVERS/>"
    // gives the default file, an empty string a file with no SERVERS at all.
    return kHead + servers + QStringLiteral("</TULM>");
}

// The document's elements without formatting, to compare files by content.
QString canon(const QByteArray& xml)
{
    QDomDocument doc;
    // setContent drops text made only of blanks, so an indented file and a one-line file give the
    // same result. A parse failure returns the source inside a marker, which puts the bad content
    // in the failure output of QCOMPARE.
    if (!doc.setContent(xml))
        return QStringLiteral("<not well-formed: %1>").arg(QString::fromUtf8(xml));
    QString out;
    QTextStream s(&out);
    // Saving the root element instead of the document leaves out the XML declaration, and an
    // indent of -1 adds no line breaks.
    doc.documentElement().save(s, -1);
    return out;
}
QString canon(const QString& xml)
{
    return canon(xml.toUtf8());
}

// dir must stay declared before list: members are built in declaration order, and the constructor
// passes dir.path() to list. The directory is deleted together with the object.
class Folder {
public:
    Folder() : list(dir.path()) {}
    QString path() const { return list.ConfigFileName(); }
    void write(const QByteArray& bytes) const
    {
        // A test writes its input before the list has saved anything, so the folder may not exist
        // yet. mkpath also succeeds when the folder is already there, as on a second write.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Adds the declaration and encodes as UTF-8. Tests that need exact control of the content,
    // such as an empty or cut file, use the byte overload instead.
    void write(const QString& xml) const { write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xml).toUtf8()); }
    QByteArray read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Finds the copies of refused files beside the connection file. The end of their name varies,
    // hence the wildcard.
    QStringList setAside() const
    {
        return QFileInfo(path()).dir().entryList({QStringLiteral("Connection.xml.bad-*")}, QDir::Files);
    }

    QTemporaryDir dir;
    ConnectionList list;
};

} // namespace

class TestConnectionList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newFileHasTheDefaults();
    void repairOnLoad_data();
    void repairOnLoad();
    void malformedFileKeptAside_data();
    void malformedFileKeptAside();
    void fileWithinTheBoundsIsKept();
    void unwritableFolderIsReported();
    void serverList_data();
    void serverList();
    void lastServerAndLogin();
    void mergeAddsOnlyNewNames();
    void addHideDelete_data();
    void addHideDelete();
};

void TestConnectionList::newFileHasTheDefaults()
{
    QTemporaryDir dir;
    // Neither folder exists, so LoadConfig has to create the whole path, TULM_DOC included, before
    // it can write the default file.
    const QString base = dir.filePath(QStringLiteral("missing/parents"));
    ConnectionList list(base);
    QCOMPARE(list.ConfigFileName(), base + QStringLiteral("/TULM_DOC/Connection.xml"));

    const QDomDocument doc = list.LoadConfig();
    QFile f(list.ConfigFileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
    QVERIFY2(bytes.contains("\n  <LASTIP"), "the file is not indented");
    QCOMPARE(canon(bytes), canon(withServers(QStringLiteral("<SERVERS/>"))));
    QCOMPARE(BuildServerList(doc), QStringList{QStringLiteral("127.0.0.1")});
    QCOMPARE(list.LastIP(), QStringLiteral("127.0.0.1"));
    QCOMPARE(list.LastDatabase(), QStringLiteral("TULM_DUDAREDUDIDO"));
    QCOMPARE(list.LastUser(), QString());
}

void TestConnectionList::repairOnLoad_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after"); // empty: the file is left byte for byte

    // Server b and the lower-case server c hold no DATABASE and are removed. Server d stays
    // although its only database is hidden: what counts here is that a DATABASE exists, not that
    // it is visible.
    QTest::newRow("servers without a database removed")
        << withServers(QStringLiteral(R"(<SERVERS><SERVER IP="a"><DATABASE>X_RECOUV</DATABASE></SERVER>)"
                                      R"(<SERVER IP="b"/><server IP="c"></server>)"
                                      R"(<SERVER IP="d"><DATABASE hidden="1">Y</DATABASE></SERVER></SERVERS>)"))
        << withServers(QStringLiteral(R"(<SERVERS><SERVER IP="a"><DATABASE>X_RECOUV</DATABASE></SERVER>)"
                                      R"(<SERVER IP="d"><DATABASE hidden="1">Y</DATABASE></SERVER></SERVERS>)"));
    QTest::newRow("LASTUSER right after LASTDB")
        << QStringLiteral(R"(<TULM><LASTIP IP="h"/><LASTDB DATABASE="X"/><SERVERS/></TULM>)")
        << QStringLiteral(R"(<TULM><LASTIP IP="h"/><LASTDB DATABASE="X"/><LASTUSER USER=""/><SERVERS/></TULM>)");
    // LASTUSER is the last of the three found, so LASTDB goes right behind it, even with SERVERS
    // standing in between. The existing elements keep their places.
    QTest::newRow("LASTDB after the last of the three present")
        << QStringLiteral(R"(<TULM><LASTIP IP="h"/><SERVERS/><LASTUSER USER="u"/></TULM>)")
        << QStringLiteral(
               R"(<TULM><LASTIP IP="h"/><SERVERS/><LASTUSER USER="u"/><LASTDB DATABASE="TULM_DUDAREDUDIDO"/></TULM>)");
    QTest::newRow("none of them: first, and LASTIP not added")
        << QStringLiteral(R"(<TULM><SERVERS/></TULM>)")
        << QStringLiteral(R"(<TULM><LASTDB DATABASE="TULM_DUDAREDUDIDO"/><LASTUSER USER=""/><SERVERS/></TULM>)");
    QTest::newRow("sound file untouched, element case ignored")
        << withServers(QStringLiteral(R"(<SERVERS><Server IP="a"><database>X</database></Server></SERVERS>)"))
        << QString();
    QTest::newRow("no SERVERS is no damage") << withServers(QString()) << QString();
}

void TestConnectionList::repairOnLoad()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    Folder f;
    f.write(before);
    // Read back instead of reusing before, because write adds the declaration: the later
    // comparison needs the bytes that are really on disk.
    const QByteArray original = f.read();
    const QDomDocument doc = f.list.LoadConfig();
    if (after.isEmpty()) {
        QCOMPARE(f.read(), original);
    } else {
        // The file and the returned document are checked separately. A repair that reached only
        // one of them would leave the caller working on a different list from the saved one.
        QCOMPARE(canon(f.read()), canon(after));
        QCOMPARE(canon(doc.toByteArray()), canon(after));
    }
}

void TestConnectionList::malformedFileKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not XML") << QByteArray("LASTIP=10.0.0.1\n");
    QTest::newRow("cut short") << QByteArray(R"(<?xml version="1.0"?><TULM><LASTIP IP="10.0.0.1"/><SERVERS>)");
    QTest::newRow("empty") << QByteArray();

    // Hostile or broken files: refused before any tree is built.
    const auto nested = [](int depth) -> QByteArray {
        // depth counts the a elements only and TULM adds one level, so nested(16) is 17 levels
        // deep, one more than fileWithinTheBoundsIsKept loads.
        return "<TULM>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) + "</TULM>";
    };
    // 5 000 levels make about 35 KB and 5 001 elements, so depth is the only bound crossed. 100
    // 000 levels also exceed the element count.
    QTest::newRow("nested 5 000 deep") << nested(5000);
    QTest::newRow("nested 100 000 deep") << nested(100000);
    QTest::newRow("nested 17 deep") << nested(16);
    QByteArray big = "<TULM><SERVERS><SERVER IP=\"10.0.0.1\">";
    // Stops at the first size above 1 048 576 bytes. At about 33 bytes an entry that is some 32
    // 000 elements, below 50 000, so the size alone gets the file refused.
    for (int n = 0; big.size() <= 1024 * 1024; ++n)
        big += "<DATABASE>RECOUV_" + QByteArray::number(n) + "</DATABASE>";
    QTest::newRow("bigger than 1 MiB") << QByteArray(big + "</SERVER></SERVERS></TULM>");
    // At four bytes each the elements take about 200 KB, far below 1 MiB, so their number alone
    // gets the file refused.
    QTest::newRow("more than 50 000 elements")
        << QByteArray("<TULM><SERVERS>" + QByteArray("<x/>").repeated(50001) + "</SERVERS></TULM>");
    // Fully expanded, c is only 10 x 10 x 10 = 1 000 characters, so the refusal comes from the
    // presence of entities and not from the size they would reach.
    QTest::newRow("entities to expand")
        << QByteArray(R"(<?xml version="1.0"?><!DOCTYPE TULM [<!ENTITY a "aaaaaaaaaa">)"
                      R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>)"
                      R"(<TULM><LASTUSER USER="&c;"/></TULM>)");
}

void TestConnectionList::malformedFileKeptAside()
{
    QFETCH(QByteArray, content);
    Folder f;
    f.write(content);
    const QDomDocument doc = f.list.LoadConfig();
    // The caller gets the default list and the same list is on disk, so the program can go on
    // after a damaged file.
    QCOMPARE(canon(doc.toByteArray()), canon(withServers(QStringLiteral("<SERVERS/>"))));
    QCOMPARE(canon(f.read()), canon(withServers(QStringLiteral("<SERVERS/>"))));
    QStringList aside = f.setAside();
    // Exactly one copy, with the original bytes unchanged, so the user's old content can still be
    // recovered by hand.
    QCOMPARE(aside.size(), 1);
    QFile kept(QFileInfo(f.path()).dir().filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);

    // A second damaged file within the same second keeps the first copy.
    f.write(QByteArray("again <"));
    f.list.LoadConfig();
    QCOMPARE(f.setAside().size(), 2);
}

void TestConnectionList::fileWithinTheBoundsIsKept()
{
    // Just inside every bound: 16 levels with the root, a server with
    // 20 000 databases (about 700 KB).
    Folder f;
    // N0 to N14 are opened in order and closed in reverse. They stand beside SERVERS, directly
    // under TULM, which makes 15 + 1 = 16 levels.
    QString deep;
    for (int i = 0; i < 15; ++i)
        deep += u"<N%1>"_s.arg(i);
    for (int i = 14; i >= 0; --i)
        deep += u"</N%1>"_s.arg(i);
    QString server = QStringLiteral("<SERVERS><SERVER IP=\"10.0.0.1\">");
    // An entry takes at most 33 bytes, so the total stays under 660 000 bytes, and 20 000 entries
    // stay well under 50 000 elements.
    for (int n = 0; n < 20000; ++n)
        server += u"<DATABASE>RECOUV_%1</DATABASE>"_s.arg(n);
    server += u"</SERVER></SERVERS>"_s;
    f.write(withServers(server + deep));
    const QDomDocument doc = f.list.LoadConfig();
    QVERIFY(f.setAside().isEmpty());
    // The count shows that the file's own tree came back: the default list put in place of a
    // refused file has no server.
    QCOMPARE(VisibleDatabases(FindServerNode(doc, QStringLiteral("10.0.0.1"))).size(), 20000);
    // A re-save keeps it about its size.
    f.list.SaveLastIP(QStringLiteral("10.0.0.1"));
    // The limit is 1 433 600 bytes, about twice the input, which leaves room for the line breaks
    // and indentation that saving adds.
    QVERIFY2(f.read().size() < 2 * 700 * 1024, QByteArray::number(f.read().size()).constData());
    QVERIFY(f.setAside().isEmpty());
}

void TestConnectionList::unwritableFolderIsReported()
{
    // TULM_DOC exists as a file: the folder cannot be made.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("TULM_DOC")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Built outside the try block: the constructor must accept such a folder, and the error is
    // expected from LoadConfig, the first call that has to write.
    ConnectionList list(dir.path());
    try {
        list.LoadConfig();
        QFAIL("no error for a connection list that cannot be written");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("liste des connexions")), e.what());
    }
}

void TestConnectionList::serverList_data()
{
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QStringList>("scanned");
    QTest::addColumn<QStringList>("expected");
    const auto server = [](const QString& ip, const QString& dbs) {
        // The two-argument form of arg fills both places in one pass, so a percent sign inside ip
        // cannot be taken for a placeholder.
        return QStringLiteral(R"(<SERVER IP="%1">%2</SERVER>)").arg(ip, dbs);
    };
    const QString db = QStringLiteral("<DATABASE>TULM_DUDAREDUDIDO</DATABASE>");

    QTest::newRow("127.0.0.1 first, then text order, case ignored")
        << "<SERVERS>" + server("srv-b", db) + server("Alpha", db) + server("192.168.1.9", db) +
               server("192.168.1.10", db) + "</SERVERS>"
        << QStringList()
        << QStringList{"127.0.0.1", "192.168.1.10", "192.168.1.9", "Alpha", "srv-b"};
    QTest::newRow("only hidden or empty databases: not listed")
        << "<SERVERS>" + server("10.0.0.1", R"(<DATABASE hidden="1">A_RECOUV</DATABASE><DATABASE>  </DATABASE>)") +
               server("10.0.0.2", R"(<DATABASE hidden="0">B_RECOUV</DATABASE>)") + "</SERVERS>"
        << QStringList() << QStringList{"127.0.0.1", "10.0.0.2"};
    QTest::newRow("scanned addresses added once, even hidden servers")
        << "<SERVERS>" + server("10.0.0.2", db) + server("10.0.0.1", R"(<DATABASE hidden="1">A</DATABASE>)") +
               "</SERVERS>"
        << QStringList{"10.0.0.3", "10.0.0.2", " 10.0.0.1 ", ""}
        << QStringList{"127.0.0.1", "10.0.0.1", "10.0.0.2", "10.0.0.3"};
    QTest::newRow("127.0.0.1 known and scanned: once")
        << "<SERVERS>" + server(" 127.0.0.1 ", db) + server("zeta", db) + "</SERVERS>"
        << QStringList{"127.0.0.1"} << QStringList{"127.0.0.1", "zeta"};
    // The first spelling met is kept: Host stands before HOST in the file, and the scanned host
    // does not replace it.
    QTest::newRow("same address in two cases: once")
        << "<SERVERS>" + server("Host", db) + server("HOST", db) + "</SERVERS>" << QStringList{"host"}
        << QStringList{"127.0.0.1", "Host"};
}

void TestConnectionList::serverList()
{
    QFETCH(QString, servers);
    QFETCH(QStringList, scanned);
    QFETCH(QStringList, expected);
    Folder f;
    f.write(withServers(servers));
    // The rows pass through the repair in LoadConfig first. Their servers all hold at least one
    // DATABASE, so none is removed before the list is built.
    QCOMPARE(BuildServerList(f.list.LoadConfig(), scanned), expected);
}

void TestConnectionList::lastServerAndLogin()
{
    Folder f;
    f.write(QStringLiteral(R"(<TULM><LASTDB DATABASE="X"/><LASTUSER USER="u"/><SERVERS/></TULM>)"));
    QCOMPARE(f.list.LastIP(), QStringLiteral("127.0.0.1"));
    f.list.SaveLastIP(QStringLiteral("   "));
    QVERIFY(!f.read().contains("LASTIP"));
    f.list.SaveLastIP(QStringLiteral(" 10.1.1.1 "));
    // Added at the end of the root when missing.
    QCOMPARE(canon(f.read()),
             canon(QStringLiteral(
                 R"(<TULM><LASTDB DATABASE="X"/><LASTUSER USER="u"/><SERVERS/><LASTIP IP="10.1.1.1"/></TULM>)")));
    // A new object on the same folder shows that the address was read from disk and not remembered
    // by f.list.
    QCOMPARE(ConnectionList(f.dir.path()).LastIP(), QStringLiteral("10.1.1.1"));

    f.list.SaveLastLogin(QStringLiteral(" CABINET_RECOUV "), QStringLiteral(" Amél "));
    // In UTF-8 the accented letter is the two bytes C3 A9. Reading the value back would not show
    // this, since any encoding that matches its declaration would pass.
    QVERIFY2(f.read().contains("USER=\"Am\xc3\xa9l\""), "the file is not written in UTF-8");
    const ConnectionList again(f.dir.path());
    QCOMPARE(again.LastDatabase(), QStringLiteral("CABINET_RECOUV"));
    QCOMPARE(again.LastUser(), QStringLiteral("Amél"));

    // A LASTIP that is present but blank gives the same fallback as a missing one.
    f.write(withServers(QString()).replace(QStringLiteral(R"(IP="127.0.0.1")"), QStringLiteral(R"(IP="  ")")));
    QCOMPARE(f.list.LastIP(), QStringLiteral("127.0.0.1"));
}

// Merging must not show a hidden database again, whereas AddDatabase does: a merge reports what a
// server holds, and must not undo an earlier HideDatabase.
void TestConnectionList::mergeAddsOnlyNewNames()
{
    Folder f;
    f.write(withServers(QStringLiteral(R"(<SERVERS><SERVER IP="10.0.0.5"><DATABASE>TULM_DUDAREDUDIDO</DATABASE>)"
                                       R"(<DATABASE hidden="1">OLD_RECOUV</DATABASE></SERVER></SERVERS>)")));
    const QByteArray before = f.read();
    // These three calls have nothing to add: no names, a blank server, then a known name in
    // another case beside an empty one. The file must not be rewritten, so the bytes are compared.
    f.list.MergeServerDatabases(QStringLiteral("10.0.0.5"), {});
    f.list.MergeServerDatabases(QStringLiteral("  "), {QStringLiteral("NEW_RECOUV")});
    f.list.MergeServerDatabases(QStringLiteral("10.0.0.5"), {QStringLiteral("tulm_dudaredudido"), QStringLiteral("")});
    QCOMPARE(f.read(), before);

    // A hidden database found again stays hidden; new names are added once.
    f.list.MergeServerDatabases(QStringLiteral(" 10.0.0.5 "),
                                {QStringLiteral("tulm_dudaredudido"), QStringLiteral(" OLD_RECOUV "),
                                 QStringLiteral(" NEW_RECOUV "), QStringLiteral("new_recouv")});
    f.list.MergeServerDatabases(QStringLiteral("Other"), {QStringLiteral("B_RECOUV")});
    // NEW_RECOUV and new_recouv count as one name, kept in the first spelling without its blanks.
    // Other was unknown and gets its own SERVER after the existing one.
    QCOMPARE(canon(f.read()),
             canon(withServers(QStringLiteral(
                 R"(<SERVERS><SERVER IP="10.0.0.5"><DATABASE>TULM_DUDAREDUDIDO</DATABASE>)"
                 R"(<DATABASE hidden="1">OLD_RECOUV</DATABASE><DATABASE>NEW_RECOUV</DATABASE></SERVER>)"
                 R"(<SERVER IP="Other"><DATABASE>B_RECOUV</DATABASE></SERVER></SERVERS>)"))));
}

void TestConnectionList::addHideDelete_data()
{
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("expected"); // SERVERS afterwards; empty: file unchanged

    const QString start = QStringLiteral(R"(<SERVERS><SERVER IP="10.0.0.5"><DATABASE>TULM_DUDAREDUDIDO</DATABASE>)"
                                         R"(<DATABASE hidden="1">OLD_RECOUV</DATABASE></SERVER></SERVERS>)");
    const auto with = [](const QString& databases) {
        return QStringLiteral(R"(<SERVERS><SERVER IP="10.0.0.5">%1</SERVER></SERVERS>)").arg(databases);
    };

    QTest::newRow("add a new name")
        << start << "add" << "10.0.0.5" << "  NEW_RECOUV " << true
        << with(R"(<DATABASE>TULM_DUDAREDUDIDO</DATABASE><DATABASE hidden="1">OLD_RECOUV</DATABASE>)"
                R"(<DATABASE>NEW_RECOUV</DATABASE>)");
    // The attribute is set to 0 and not removed, and the stored spelling OLD_RECOUV is kept over
    // the one passed in.
    QTest::newRow("add a hidden name shows it again")
        << start << "add" << " 10.0.0.5 " << "old_recouv" << true
        << with(R"(<DATABASE>TULM_DUDAREDUDIDO</DATABASE><DATABASE hidden="0">OLD_RECOUV</DATABASE>)");
    // chopped(10) cuts off "</SERVERS>", which is ten characters long, so that the new SERVER can
    // follow the existing one.
    QTest::newRow("add on a new server") << start << "add" << "srv" << "A_RECOUV" << true
                                         << start.chopped(10) +
                                                R"(<SERVER IP="srv"><DATABASE>A_RECOUV</DATABASE></SERVER></SERVERS>)";
    QTest::newRow("add creates SERVERS") << QString() << "add" << "srv" << "A_RECOUV" << true
                                         << R"(<SERVERS><SERVER IP="srv"><DATABASE>A_RECOUV</DATABASE></SERVER></SERVERS>)";
    QTest::newRow("add an empty name") << start << "add" << "10.0.0.5" << "  " << false << QString();
    QTest::newRow("add without a server") << start << "add" << " " << "A_RECOUV" << false << QString();
    // Only the attribute is added. The stored spelling stays, and the database that was already
    // hidden is not touched.
    QTest::newRow("hide, case and blanks ignored")
        << start << "hide" << "10.0.0.5" << " tulm_dudaredudido " << true
        << with(R"(<DATABASE hidden="1">TULM_DUDAREDUDIDO</DATABASE><DATABASE hidden="1">OLD_RECOUV</DATABASE>)");
    // Hiding never creates anything, unlike adding: an unknown server gives false and leaves the
    // file alone.
    QTest::newRow("hide on an unknown server") << start << "hide" << "srv" << "TULM_DUDAREDUDIDO" << false
                                               << QString();
    QTest::newRow("hide an empty name") << start << "hide" << "10.0.0.5" << "" << false << QString();
    // SERVERS itself stays behind, empty, after its last server is gone. The name column plays no
    // part in a delete.
    QTest::newRow("delete a server, case ignored") << start << "delete" << " 10.0.0.5 " << "" << true
                                                   << QStringLiteral("<SERVERS/>");
    QTest::newRow("delete an unknown server") << start << "delete" << "10.0.0.6" << "" << false << QString();
    QTest::newRow("delete nothing") << start << "delete" << "" << "" << false << QString();
}

void TestConnectionList::addHideDelete()
{
    QFETCH(QString, servers);
    QFETCH(QString, op);
    QFETCH(QString, server);
    QFETCH(QString, name);
    QFETCH(bool, done);
    QFETCH(QString, expected);
    Folder f;
    f.write(withServers(servers));
    const QByteArray before = f.read();
    bool result = false;
    if (op == u"add")
        result = f.list.AddDatabase(server, name);
    else if (op == u"hide")
        result = f.list.HideDatabase(server, name);
    else
        result = f.list.DeleteIP(server);
    // The return value tells whether the call had an effect: in these rows false goes with an
    // unchanged file.
    QCOMPARE(result, done);
    if (expected.isEmpty())
        QCOMPARE(f.read(), before);
    else
        QCOMPARE(canon(f.read()), canon(withServers(expected)));
}

// The test needs no display. Because the Q_OBJECT class is declared in this source, the output of
// moc has to be included after it.
QTEST_GUILESS_MAIN(TestConnectionList)
#include "tst_connectionlist.moc"
