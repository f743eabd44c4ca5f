// The two repair windows: "Réparer la base" (asks, repairs the live
// database) and "Reparer" (repairs the database in use, says when all went
// well). Both repair off the window's thread.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.

#include "tst_data1_fixture.h"

#include "core/U_Reparer_BASE.h"
#include "core/U_Reparer_Base_Time.h"
#include "db/Repair.h"
#include "support/DamagedSqlite.h"
#include "widgets/LoadingSplash.h"
#include "widgets/ModalRunner.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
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
    // With an index, the damaged file can still count the table's rows.
    void damage(bool indexed = false)
    {
        tulm::test::fillTable(f.setup(), u"zz"_s, 300);
        if (indexed)
            f.setup().exec(u"create index zz_nom on zz (nom)"_s);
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

// The window's repair runs on another thread: the test waits for its end.
void attendre(const tulm::core::ReparationEnArrierePlan* reparation)
{
    QTRY_VERIFY_WITH_TIMEOUT(!reparation->enCours(), 60000);
}

} // namespace

class TestReparer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void saidNoSendsNothing();
    void repairsTheLiveDatabaseAndKeepsTheDamagedFile();
    void repairsTheLiveDatabaseWhileAnArchiveIsOpen();
    void reparerRepairsTheDatabaseInUse();
    void reparerTellsTheRowsLost();
    void reparerSaysNothingOfSuccessWhenTheRepairFails();
    void repairEndsOtherSessionsWithoutBlockingTheWindow();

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
    QVERIFY(!w.Reparation->enCours());
    QCOMPARE(r.messages.said().size(), 1);
    QCOMPARE(r.messages.said().first().kind, ScriptedMessages::WarnConfirm);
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
    attendre(w.Reparation);
    QCOMPARE(r.kept().size(), 1);
    const QStringList warned = r.said(ScriptedMessages::Warn);
    QCOMPARE(warned.size(), 1);
    QVERIFY2(warned.first().contains(u"a trouvé"_s) && warned.first().contains(r.kept().first()) &&
                 warned.first().contains(u"« zz » : "_s),
             qPrintable(warned.first()));
    QVERIFY2(r.said(ScriptedMessages::Error).isEmpty(), qPrintable(r.said(ScriptedMessages::Error).join(u'\n')));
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
    attendre(w.Reparation);
    QVERIFY(r.said(ScriptedMessages::Error).isEmpty());
    QCOMPARE(r.kept().size(), 1);
    QVERIFY(r.kept().first().startsWith(r.f.d().BASE + u".db.abime-"_s));
    QCOMPARE(r.f.d().C1.params().database, u"archive"_s); // C1 stays on the archive
}

void TestReparer::reparerRepairsTheDatabaseInUse()
{
    Repair r;
    r.f.setup().exec(u"create table zz (id integer primary key, nom varchar(20))"_s);
    r.f.setup().exec(u"insert into zz values (1, 'un'), (2, 'deux')"_s);
    TF_Reparer_Base_Time w;
    QCOMPARE(w.windowTitle(), u"F_Reparer_Base_"_s);
    QTest::mouseClick(w.Reparer, Qt::LeftButton);
    attendre(w.Reparation);
    QVERIFY(r.said(ScriptedMessages::Error).isEmpty());
    QCOMPARE(r.said(ScriptedMessages::Inform), QStringList({Succes}));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(r.f.d().C1.isOpen());
    QCOMPARE(tulm::db::checkDatabase(r.f.d().C1), QStringList());
    QCOMPARE(r.f.d().C1.scalar(u"select count(*) from zz"_s).toInt(), 2);
}

void TestReparer::reparerTellsTheRowsLost()
{
    if (!sqlite())
        QSKIP("bytes of a file are damaged only on the embedded engine");
    Repair r;
    r.damage(true);
    TF_Reparer_Base_Time w;
    QTest::mouseClick(w.Reparer, Qt::LeftButton);
    attendre(w.Reparation);
    // The repair ran, lost the rows of the damaged page and says so: which
    // table, how many of how many, and where the damaged file is.
    QCOMPARE(r.f.d().C1.scalar(u"select count(*) from zz"_s).toInt(), 300 - r.lost);
    QVERIFY(r.said(ScriptedMessages::Inform).isEmpty());
    QVERIFY(w.result() != int(QDialog::Accepted));
    const QStringList warned = r.said(ScriptedMessages::Warn);
    QCOMPARE(warned.size(), 1);
    const QString loss = u"« zz » : %1 lignes perdues sur 300 (%2 lignes reprises)."_s.arg(r.lost).arg(300 - r.lost);
    QVERIFY2(warned.first().contains(loss), qPrintable(warned.first()));
    QCOMPARE(r.kept().size(), 1);
    QVERIFY2(warned.first().contains(r.kept().first()), qPrintable(warned.first()));
    QVERIFY(!warned.first().contains(u"succès"_s));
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
    attendre(w.Reparation);
    QCOMPARE(r.said(ScriptedMessages::Error).size(), 1);
    QVERIFY(r.said(ScriptedMessages::Inform).isEmpty());
    QVERIFY(w.result() != int(QDialog::Accepted));
    QCOMPARE(r.kept(), QStringList()); // the damaged file is still the database, nothing lost
    QVERIFY(r.f.d().C1.isOpen());
    QVERIFY(!tulm::db::checkDatabase(r.f.d().C1).isEmpty());
}

void TestReparer::repairEndsOtherSessionsWithoutBlockingTheWindow()
{
    Repair r;
    // Another workstation in the middle of its work: on PostgreSQL it holds
    // a lock the index rebuild waits for.
    std::unique_ptr<tulm::db::Connection> other = r.f.database().openAnother(u"autre_poste"_s);
    if (!sqlite()) {
        other->begin();
        other->exec(u"lock table utilisateur in row exclusive mode"_s);
    }
    TF_Reparer_BASE w;
    w.show();
    r.messages.answerConfirm(true);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // The click has returned while the repair runs: the window says it waits
    // and cannot be closed meanwhile.
    QVERIFY(w.Reparation->enCours());
    QVERIFY(!w.Button1->isEnabled());
    QVERIFY(tulm::widgets::frmLoading());
    QCOMPARE(tulm::widgets::frmLoading()->findChild<QLabel*>(u"cxLabel2"_s)->text(), u"Loading: Waiting..."_s);
    w.reject();
    QVERIFY(w.isVisible());
    attendre(w.Reparation);
    QVERIFY(!tulm::widgets::frmLoading());
    QVERIFY(w.Button1->isEnabled());
    QVERIFY2(r.said(ScriptedMessages::Error).isEmpty(), qPrintable(r.said(ScriptedMessages::Error).join(u'\n')));
    // C1 works on; the other workstation's session was ended (PostgreSQL;
    // SQLite has no sessions to end).
    QCOMPARE(r.f.d().C1.scalar(u"select count(*) from utilisateur"_s).toInt(), 1);
    if (!sqlite())
        QVERIFY_THROWS_EXCEPTION(tulm::db::Error, other->scalar(u"select 1"_s));
}

QTEST_MAIN(TestReparer)
#include "tst_reparer.moc"
