// Backups into one archive file and their restore, on the engine's own tools.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/Archive.h"
#include "db/Connection.h"
#include "support/TestDatabase.h"

#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;

// Checks that a backup holds the committed rows of its moment and that a restore brings back
// exactly those. Each test makes its own source database and a temporary folder. The two that
// succeed carry rows through one archive file into a second database, then compare the names read
// there. The other two expect a db::Error, for an archive that can't be read and for a folder that
// doesn't exist.
class TestArchive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backupReplacesAndRestoresWhatWasSaved();
    void backupWhileAnotherConnectionWrites();
    void unreadableArchiveIsRefused();
    void missingFolderIsRefused();

private:
    // The order by makes the list comparable as a whole: a missing, extra or misplaced row fails
    // the QCOMPARE.
    static QStringList names(db::Connection& c)
    {
        QStringList out;
        QSqlQuery q = c.exec(u"select nom from t order by id"_s);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

namespace {
// A database made for the restore, dropped with the test.
struct Target {
    test::ExtraDatabases extra;
    db::ConnectionParams params;
    explicit Target(const test::TestDatabase& source) : extra(source.params())
    {
        // Everything but the database name comes from the source, so the restore runs on the same
        // engine.
        params = source.params();
        params.database = extra.name(u"restaure"_s);
        extra.create({u"restaure"_s}); // dropped at the end, whatever the restore did
    }
};
} // namespace

void TestArchive::backupReplacesAndRestoresWhatWasSaved()
{
    test::TestDatabase source;
    db::Connection& c = source.connection();
    c.exec(u"create table t (id integer primary key, nom varchar(40))"_s);
    c.exec(u"insert into t values (1, 'premier')"_s);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"A__2026-01-01__10-00.zqbak"_s);
    db::backupDatabase(source.params(), file);
    // The same name again: the second backup replaces the first.
    c.exec(u"insert into t values (2, 'deuxième أرشيف')"_s);
    db::backupDatabase(source.params(), file);
    // Added after the last backup, so it must be absent below: the restored rows come from the
    // archive, not from the live source.
    c.exec(u"insert into t values (3, 'après')"_s);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({u"A__2026-01-01__10-00.zqbak"_s}));

    Target target(source);
    db::restoreDatabase(target.params, file);
    // Declared after target, so destroyed before it: this connection goes away before its database
    // is dropped.
    db::Connection restored(u"restored"_s);
    restored.open(target.params);
    QCOMPARE(names(restored), QStringList({u"premier"_s, u"deuxième أرشيف"_s}));
    // Restoring again over the database in use by another connection.
    db::restoreDatabase(target.params, file);
    restored.open(target.params);
    QCOMPARE(names(restored), QStringList({u"premier"_s, u"deuxième أرشيف"_s}));
}

void TestArchive::backupWhileAnotherConnectionWrites()
{
    test::TestDatabase source;
    db::Connection& c = source.connection();
    c.exec(u"create table t (id integer primary key, nom varchar(40))"_s);
    c.exec(u"insert into t values (1, 'engagé')"_s);
    c.begin();
    c.exec(u"insert into t values (2, 'en cours')"_s);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"B.zqbak"_s);
    db::backupDatabase(source.params(), file); // does not wait for, nor take, the open work
    // Row 2 is committed before the restore, yet only row 1 is expected: what counts is what was
    // committed when the backup ran.
    c.commit();

    Target target(source);
    db::restoreDatabase(target.params, file);
    db::Connection restored(u"restored"_s);
    restored.open(target.params);
    QCOMPARE(names(restored), QStringList({u"engagé"_s}));
}

void TestArchive::unreadableArchiveIsRefused()
{
    test::TestDatabase source;
    source.connection().exec(u"create table t (id integer primary key, nom varchar(40))"_s);
    QTemporaryDir dir;
    QFile bad(dir.filePath(u"abime.zqbak"_s));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(8192, 'x'));
    // Closing flushes QFile's buffer, so the restore, which gets only the name, finds all 8192
    // bytes on disk.
    bad.close();
    Target target(source);
    try {
        db::restoreDatabase(target.params, bad.fileName());
        QFAIL("an unreadable archive was restored");
    } catch (const db::Error& e) {
        // Only the start is compared, up to the file name without its folder; the detail that
        // follows is left free.
        QVERIFY2(e.message().startsWith(u"La restauration de l'archive « abime.zqbak » a échoué"_s),
                 qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(db::Error, db::restoreDatabase(target.params, dir.filePath(u"absente.zqbak"_s)));
}

void TestArchive::missingFolderIsRefused()
{
    test::TestDatabase source;
    QTemporaryDir dir;
    const QString file = dir.filePath(u"manque/A.zqbak"_s);
    try {
        db::backupDatabase(source.params(), file);
        QFAIL("a backup went to a missing folder");
    } catch (const db::Error& e) {
        QVERIFY2(e.message().contains(u"n'existe pas"_s), qPrintable(e.message()));
    }
    // The refusal must leave no trace: the backup may not create the folder itself.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"manque"_s)));
}

QTEST_MAIN(TestArchive)
#include "tst_archive.moc"
