// The two repair windows: "Réparer la base" (asks, repairs the live
// database) and "Reparer" (repairs the database in use, says when all went well).
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.

#include "tst_data1_fixture.h"

#include "core/U_Reparer_BASE.h"
#include "core/U_Reparer_Base_Time.h"
#include "db/Repair.h"
#include "support/DamagedSqlite.h"
#include "widgets/ModalRunner.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::widgets::ScopedMessages;
using tulm::widgets::ScriptedMessages;

namespace {

bool sqlite()
{
    return tulm::test::TestDatabase::engine() == tulm::db::Engine::Sqlite;
}

struct Repair {
    Fixture f;
    ScriptedMessages messages;
    ScopedMessages scoped{messages};
    int lost = 0;

    Repair() { f.d().BASE = f.database().params().database; }

    // The live database with its table zz damaged (SQLite), C1 on it again.
    void damage()
    {
        tulm::test::fillTable(f.setup(), u"zz"_s, 300);
        f.d().C1.close();
        lost = tulm::test::damageLeafPage(f.setup(), u"zz"_s);
        f.d().connectTo(f.database().params());
    }
    QStringList kept()
    {
        // The damaged file; its journal files, when there are any, are kept beside it.
        QStringList out;
        for (const QString& name : QDir(f.database().params().dataFolder).entryList({u"*.abime-*"_s}, QDir::Files))
            if (!name.endsWith(u"-wal"_s) && !name.endsWith(u"-shm"_s))
                out << name;
        return out;
    }
    QStringList said(ScriptedMessages::Kind kind) const
    {
        QStringList out;
        for (const auto& s : messages.said())
            if (s.kind == kind)
                out << s.text;
        return out;
    }
};

const QString Succes = u"T E R M I N E R Avec succès"_s;

} // namespace

class TestReparer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void saidNoSendsNothing();
    void repairsTheLiveDatabaseAndKeepsTheDamagedFile();
    void repairsTheLiveDatabaseWhileAnArchiveIsOpen();
    void reparerRepairsTheDatabaseInUse();
    void reparerSaysNothingOfSuccessWhenTheRepairFails();

private:
    QTemporaryDir m_config;
};

void TestReparer::initTestCase()
{
    data1test::isolateWorkstation(m_config);
}

void TestReparer::saidNoSendsNothing()
{
    Repair r;
    if (sqlite())
        r.damage();
    TF_Reparer_BASE w;
    QCOMPARE(w.windowTitle(), u"F_Reparer_BASE"_s);
    r.messages.answerConfirm(false);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(r.messages.said().size(), 1);
    QCOMPARE(r.messages.said().first().text,
             u"Réparer la base "_s + r.f.d().BASE +
                 u" ?\n\nLa réparation peut supprimer des données abîmées : faites d'abord une sauvegarde."_s);
    if (sqlite()) {
        QCOMPARE(r.kept(), QStringList());
        QVERIFY(!tulm::db::checkDatabase(r.f.d().C1).isEmpty());
    }
}

void TestReparer::repairsTheLiveDatabaseAndKeepsTheDamagedFile()
{
    if (!sqlite())
        QSKIP("bytes of a file are damaged only on the embedded engine");
    Repair r;
    r.damage();
    TF_Reparer_BASE w;
    r.messages.answerConfirm(true);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(r.kept().size(), 1);
    const QStringList warned = r.said(ScriptedMessages::Warn);
    QCOMPARE(warned.size(), 1);
    QVERIFY2(warned.first().contains(u"a trouvé"_s) && warned.first().contains(r.kept().first()),
             qPrintable(warned.first()));
    QVERIFY(r.said(ScriptedMessages::Error).isEmpty());
    QVERIFY(r.f.d().C1.isOpen());
    QCOMPARE(tulm::db::checkDatabase(r.f.d().C1), QStringList());
    QCOMPARE(r.f.d().C1.scalar(u"select count(*) from zz"_s).toInt(), 300 - r.lost);
    QCOMPARE(r.f.d().C1.scalar(u"select count(*) from utilisateur"_s).toInt(), 1);
}

void TestReparer::repairsTheLiveDatabaseWhileAnArchiveIsOpen()
{
    if (!sqlite())
        QSKIP("bytes of a file are damaged only on the embedded engine");
    Repair r;
    r.damage();
    // C1 on another database, as while an archive is open.
    tulm::test::ExtraDatabases extra(r.f.database().params());
    tulm::db::ConnectionParams archive = r.f.database().params();
    archive.database = u"archive"_s;
    {
        tulm::db::Connection c(u"archive"_s);
        tulm::db::Connection::createDatabase(archive);
        c.open(archive);
        tulm::core::appSchema().create(c);
    }
    r.f.d().C1.open(archive);
    TF_Reparer_BASE w;
    r.messages.answerConfirm(true);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QVERIFY(r.said(ScriptedMessages::Error).isEmpty());
    QCOMPARE(r.kept().size(), 1);
    QVERIFY(r.kept().first().startsWith(r.f.d().BASE + u".db.abime-"_s));
    QCOMPARE(r.f.d().C1.params().database, u"archive"_s); // C1 stays on the archive
}

void TestReparer::reparerRepairsTheDatabaseInUse()
{
    Repair r;
    if (sqlite())
        r.damage();
    TF_Reparer_Base_Time w;
    QCOMPARE(w.windowTitle(), u"F_Reparer_Base_"_s);
    QTest::mouseClick(w.Reparer, Qt::LeftButton);
    QVERIFY(r.said(ScriptedMessages::Error).isEmpty());
    QCOMPARE(r.said(ScriptedMessages::Inform), QStringList({Succes}));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(r.f.d().C1.isOpen());
    QCOMPARE(tulm::db::checkDatabase(r.f.d().C1), QStringList());
    if (sqlite()) {
        QCOMPARE(r.kept().size(), 1);
        QCOMPARE(r.f.d().C1.scalar(u"select count(*) from zz"_s).toInt(), 300 - r.lost);
    }
}

void TestReparer::reparerSaysNothingOfSuccessWhenTheRepairFails()
{
    if (!sqlite())
        QSKIP("the rebuild of a damaged file is made to fail on the embedded engine");
    Repair r;
    r.damage();
    // The rebuilt file cannot be written: a folder stands in its place.
    QVERIFY(QDir().mkpath(r.f.database().params().sqliteFile() + u".rebuild"_s));
    TF_Reparer_Base_Time w;
    QTest::mouseClick(w.Reparer, Qt::LeftButton);
    QCOMPARE(r.said(ScriptedMessages::Error).size(), 1);
    QVERIFY(r.said(ScriptedMessages::Inform).isEmpty());
    QVERIFY(w.result() != int(QDialog::Accepted));
    QCOMPARE(r.kept(), QStringList()); // the damaged file is still the database, nothing lost
    QVERIFY(r.f.d().C1.isOpen());
    QVERIFY(!tulm::db::checkDatabase(r.f.d().C1).isEmpty());
}

QTEST_MAIN(TestReparer)
#include "tst_reparer.moc"
