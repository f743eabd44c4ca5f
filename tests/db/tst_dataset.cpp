// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/Dataset.h"
#include "db/Money.h"
#include "db/PgRows.h"
#include "db/SqliteRows.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"

#include <QSignalSpy>
#include <QSqlRecord>
#include <QtTest>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Dataset;
using db::FieldDef;
using db::Money;
using db::RowView;
using db::Type;

namespace {

// Puts together the three things a dataset needs here: its name, which the messages quote, the
// schema declaration of its table, and its SELECT. The dataset works on the connection it is
// given, so the connection has to outlive it. The tests get this by declaring their Env, or the
// second connection, before the datasets, since locals are destroyed in reverse order.
std::unique_ptr<Dataset> datasetOn(db::Connection& c, const char* table, const QString& sql)
{
    auto ds = std::make_unique<Dataset>(c, QString::fromUtf8(table));
    // The schema is what makes the dataset writable and typed. The "Liste" dataset in refusals()
    // is built without this call, and its append() and edit() are refused as read-only.
    ds->setTable(&test::testTable(table));
    ds->setSql(sql);
    return ds;
}

std::unique_ptr<Dataset> clientsOn(db::Connection& c)
{
    return datasetOn(c, "Client", u"select * from Client order by Num_Client"_s);
}

// A fresh database holding the test data, and datasets over it.
struct Env {
    // The member is constructed before the constructor's body runs, so createTestData() already
    // has an open connection to fill. Each test, and each row of a data-driven test, builds its
    // own Env, so what one test writes is not met by the next.
    test::TestDatabase db;
    Env() { test::createTestData(db.connection()); }
    db::Connection& c() { return db.connection(); }
    // Reads straight from the database, past the datasets. The tests use it to tell what was
    // really stored from what a dataset merely shows. The value comes back in the engine's own
    // form, so an amount has to go through dialect().fromDb() before it is compared with a Money.
    QVariant scalar(const QString& sql, const QVariantMap& params = {}) { return c().scalar(sql, params); }

    std::unique_ptr<Dataset> dataset(const char* table, const QString& sql) { return datasetOn(c(), table, sql); }
    std::unique_ptr<Dataset> clients() { return clientsOn(c()); }
    // The clients with their number of debtors read alongside (a read-only field).
    std::unique_ptr<Dataset> clientsWithCount(const QString& moreColumns = {})
    {
        // moreColumns is pasted right after the last selected column, so it must be empty or begin
        // with a comma, as ", upper(c.Nom) as Nom_Majuscule" does.
        auto ds = dataset("Client", u"select c.*, (select count(*) from Debiteur d where d.Num_Client = "
                                    "c.Num_Client) as Nb_Debiteurs"_s
                                        + moreColumns + u" from Client c order by c.Num_Client"_s);
        // The count is no column of Client, so the schema says nothing of it. Declaring it gives
        // it the type and the read-only flag that openReadsTypedFields() and refusals() check. It
        // must be declared before open(), since the callers open the dataset as soon as they have
        // it.
        FieldDef count;
        count.name = u"Nb_Debiteurs"_s;
        count.type = Type::Integer;
        count.readOnly = true;
        ds->declareField(count);
        return ds;
    }
};

// Turns a refusal into its message so that a test can compare it. An empty string means that
// nothing was thrown. Just db::Error is caught: another exception goes through and fails the test,
// which is why failedPostKeepsEditAndRollsBack() checks its std::runtime_error with another macro.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const db::Error& e) {
        return e.message();
    }
    return {};
}

// Debtors numbered 1 to `rows` in one statement: `values` gives each row's
// columns from its number i.
void insertNumbered(db::Connection& c, int rows, const QString& columns, const QString& values)
{
    // The recursive query starts at 1 and adds one while i is below rows: for rows = 3 it gives 1,
    // 2, 3. The first row comes from the part before "union all", so rows must be at least 1.
    // Columns and values are pasted into the text as they are and must match in number and order.
    c.exec(u"insert into Debiteur ("_s + columns
           + u") with recursive n(i) as (select 1 union all select i + 1 from n where i < "_s + QString::number(rows)
           + u") select "_s + values + u" from n"_s);
}

int fieldOf(const Dataset& ds, const char* name)
{
    return ds.fieldIndex(QString::fromUtf8(name));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test: it fills the table for the slot of the same name without the suffix, which
// then runs once per row. A new test has to be declared here to be run.
class TestDataset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openReadsTypedFields();
    void insertSetsDefaultsAndReadsIdentityBack();
    void updateWritesOnlyChangedColumns();
    void concurrentEditsNeverLoseAChange_data();
    void concurrentEditsNeverLoseAChange();
    void keyChangeUpdatesTheOriginalRow();
    void removeMovesToNextThenPrevious();
    void cancelDropsInsertAndRestoresEdit();
    void refusals_data();
    void refusals();
    void failedPostKeepsEditAndRollsBack();
    void conflictsMetInsideAPost_data();
    void conflictsMetInsideAPost();
    void navigationPostsAndSetsEofBof();
    void masterDetailCascade();
    void filterAndLocate();
    void refreshKeepsCursor();
    void postRetriesWhenNumberTaken();
    void duplicateThatPersistsIsRefused();
    void concurrentPostsNeverDuplicate();
    void followCurrentRowOncePerChange_data();
    void followCurrentRowOncePerChange();
    void followCurrentRowOfADetail();
    void largeReadEqualsBareRead();
    void readWithoutParameters();
    void directReadGivesTheDriversValues_data();
    void directReadGivesTheDriversValues();
    void failedReadLeavesTheRows();
    void rereadsReuseTheirStatements();
    void abandonedReadLeavesTheConnectionReady();
    void listReadAgainComesByCopy();
    void repeatedTextsAreKeptOnce();
};

// Checks what a freshly opened dataset shows: the order of its events, where its cursor is, and
// the type and value of each kind of field. The schema's columns, a declared extra column, an
// undeclared one and a calculated one are mixed in one dataset so that their handling can be
// compared.
void TestDataset::openReadsTypedFields()
{
    Env e;
    auto ds = e.clientsWithCount(u", upper(c.Nom) as Nom_Majuscule"_s);
    FieldDef twice;
    twice.name = u"Solde_Double"_s;
    twice.type = Type::Money;
    twice.calculated = true;
    ds->declareField(twice);
    // The handler is given the row to work out, which need not be the current one. It therefore
    // reads through RowView(d, row) instead of d.value(), which would give the cursor's row. For
    // the first client, 10050 cents times 2 gives the 20100 checked below.
    ds->onCalc([](Dataset& d, int row) {
        d.setCalc(row, u"Solde_Double"_s, QVariant::fromValue(RowView(d, row).value(u"Solde"_s).value<Money>() * 2));
    });
    // Both handlers add to one list, so the comparison also fixes their order: afterOpen runs
    // first, then one afterScroll with the cursor already on row 0.
    QStringList events;
    ds->afterOpen([&](Dataset&) { events << u"open"_s; });
    ds->afterScroll([&](Dataset& d) { events << u"scroll %1"_s.arg(d.recNo()); });
    ds->open();

    QCOMPARE(events, (QStringList{u"open"_s, u"scroll 0"_s}));
    QCOMPARE(ds->recordCount(), 3);
    QVERIFY(ds->bof());
    QVERIFY(!ds->eof());
    // Names are the schema's whatever case the engine reports; types follow the declaration.
    QCOMPARE(ds->fields()[size_t(fieldOf(*ds, "NUM_CLIENT"))].name, u"Num_Client"_s);
    QCOMPARE(ds->fields()[size_t(fieldOf(*ds, "nb_debiteurs"))].name, u"Nb_Debiteurs"_s);
    // The calculated field is not in the query's result and comes after the columns that are.
    QCOMPARE(ds->fields().back().name, u"Solde_Double"_s);
    // The type is checked on its own because QVariant compares numbers by value: an int 1 equals a
    // 64-bit 1, so a comparison of values would not notice the wrong type.
    QCOMPARE(ds->value(u"Num_Client"_s).metaType().id(), int(QMetaType::Int));
    QCOMPARE(ds->value(u"Nom"_s), QVariant(u"Alpha"_s));
    QCOMPARE(ds->value(u"Date_Contrat"_s), QVariant(QDate(2024, 1, 1)));
    QCOMPARE(ds->value(u"Solde"_s).metaType(), QMetaType::fromType<Money>());
    QCOMPARE(ds->value(u"Solde"_s).value<Money>(), Money::fromCents(10050));
    QCOMPARE(ds->value(u"Actif"_s), QVariant(true));
    QCOMPARE(ds->value(u"Heure"_s), QVariant(QTime(8, 30, 1)));
    QCOMPARE(ds->value(u"Modifie"_s).toDateTime(), QDateTime(QDate(2024, 2, 1), QTime(9, 15, 0, 250)));
    // A NULL in the database reads as an invalid QVariant, not as an empty text. Later tests rely
    // on the difference.
    QVERIFY(!ds->value(u"Note"_s).isValid());
    QCOMPARE(ds->value(u"Nb_Debiteurs"_s), QVariant(2));
    QVERIFY(ds->fields()[size_t(fieldOf(*ds, "Nb_Debiteurs"))].readOnly);
    QCOMPARE(ds->value(u"Solde_Double"_s).value<Money>(), Money::fromCents(20100));
    // A column nobody declared keeps the query's name and value.
    QCOMPARE(ds->value(u"nom_majuscule"_s).toString(), u"ALPHA"_s);
    // Reads row 2 while the cursor stays on row 0: value(row, field) does not move it. Gamma, the
    // third client, has no debtors, so its count is 0 and not null.
    QCOMPARE(ds->value(2, fieldOf(*ds, "Nom")), QVariant(u"Gamma"_s));
    QCOMPARE(ds->value(2, fieldOf(*ds, "Nb_Debiteurs")), QVariant(0));

    // A table without a key: its surrogate key is read but not shown.
    test::insertRow(e.c(), "Remarque", {{u"Texte"_s, u"une remarque"_s}});
    auto notes = e.dataset("Remarque", u"select * from Remarque"_s);
    notes->open();
    const FieldDef& surrogate = notes->fields()[size_t(fieldOf(*notes, "Id_Ligne"))];
    QVERIFY(!surrogate.visible);
    QVERIFY(surrogate.identity);
    QVERIFY(notes->fields()[size_t(fieldOf(*notes, "Texte"))].visible);
    QVERIFY(notes->value(u"Id_Ligne"_s).toLongLong() > 0);
}

// Follows a new row from its defaults to the stored record, in a table whose number the database
// gives and in one whose key is typed. In the first case the dataset has to learn the new Id from
// the insert itself, since nothing reads the table again here.
void TestDataset::insertSetsDefaultsAndReadsIdentityBack()
{
    Env e;
    auto journal = e.dataset("Journal", u"select * from Journal order by Id"_s);
    // The handler runs inside append(), before any typing, so what it sets is a default that the
    // user can still replace.
    journal->afterInsert([](Dataset& d) {
        d[u"Libelle"_s] = u"défaut"_s;
        d[u"Jour"_s] = QDate(2024, 5, 6);
    });
    journal->open();
    QSignalSpy inserted(journal.get(), &Dataset::rowInserted);
    journal->append();
    QCOMPARE(journal->state(), Dataset::Insert);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(journal->value(u"Libelle"_s), QVariant(u"défaut"_s));
    journal->post();
    QCOMPARE(journal->state(), Dataset::Browse);
    // The Id was never set by the test. A positive value here, found again by the query below,
    // shows that post() brought the database's number back into the row.
    const int first = journal->value(u"Id"_s).toInt();
    QVERIFY(first > 0);
    QCOMPARE(e.scalar(u"select Libelle from Journal where Id = :id"_s, {{u"id"_s, first}}).toString(), u"défaut"_s);
    journal->append();
    journal->post();
    QVERIFY(journal->value(u"Id"_s).toInt() > first);
    QCOMPARE(journal->recordCount(), 2);

    // Editing an empty dataset starts a new row.
    auto empty = e.dataset("Journal", u"select * from Journal where Id < 0"_s);
    // No Id is below zero, so this dataset is empty though Journal now holds two rows.
    empty->open();
    empty->edit();
    QCOMPARE(empty->state(), Dataset::Insert);
    QCOMPARE(empty->recordCount(), 1);
    // Drops the row that edit() started, so that nothing is left pending when the dataset goes
    // away.
    empty->cancel();

    // A keyed table: the columns left NULL are not written.
    auto clients = e.clients();
    clients->afterInsert([](Dataset& d) { d[u"Actif"_s] = true; });
    clients->open();
    clients->append();
    // The three clients have rows 0 to 2, so the appended one is row 3 and becomes the current
    // row.
    QCOMPARE(clients->recNo(), 3);
    clients->setValue(u"Num_Client"_s, 4);
    clients->setValue(u"Nom"_s, u"Delta"_s);
    clients->post();
    // Ville was never set and must have stayed NULL. The flag is bound instead of written in the
    // text, so the same SQL serves both engines.
    QCOMPARE(e.scalar(u"select count(*) from Client where Num_Client = 4 and Actif = :a and Ville is null"_s,
                      {{u"a"_s, true}})
                 .toInt(),
             1);
}

// Shows that a post writes just the columns whose value changed. The proof is each time a second
// connection that changes another column of the same row between edit() and post(): a post that
// wrote the whole row would put the old value back.
void TestDataset::updateWritesOnlyChangedColumns()
{
    Env e;
    auto other = e.db.openAnother(u"other"_s);
    auto clients = e.clients();
    bool stamp = false;
    int beforePosts = 0;
    clients->beforePost([&](Dataset& d) {
        ++beforePosts;
        if (stamp)
            d[u"Note"_s] = u"vu"_s;
    });
    clients->open();
    clients->edit();
    clients->setValue(u"Ville"_s, u"Blida"_s);
    QVERIFY(clients->isModified(u"Ville"_s));
    QVERIFY(!clients->isModified(u"Solde"_s));
    // Another workstation changes another column meanwhile: the post keeps it.
    db::Query(*other, u"update Client set Solde = :s where Num_Client = 1"_s)
        .bind(u"s"_s, QVariant::fromValue(Money::fromUnits(999)))
        .exec();
    clients->post();
    // Both changes have to be in the row: Blida from this dataset and 999 from the other
    // connection. Had Solde been written too, the 100.50 read at the start would have replaced the
    // 999.
    QCOMPARE(e.scalar(u"select Ville from Client where Num_Client = 1"_s).toString(), u"Blida"_s);
    QCOMPARE(e.c().dialect().fromDb(e.scalar(u"select Solde from Client where Num_Client = 1"_s), Type::Money),
             QVariant::fromValue(Money::fromUnits(999)));

    // A re-post without changes runs the handlers but writes nothing...
    clients->edit();
    // The dataset posted Blida and the other connection now stores Tipaza. If the post without
    // changes wrote Ville after all, the row would go back to Blida.
    other->exec(u"update Client set Ville = 'Tipaza' where Num_Client = 1"_s);
    clients->post();
    QCOMPARE(beforePosts, 2);
    QCOMPARE(e.scalar(u"select Ville from Client where Num_Client = 1"_s).toString(), u"Tipaza"_s);
    // ...and what beforePost changes is written, alone.
    stamp = true;
    // This edit changes nothing itself, so Note, which beforePost sets, is the single changed
    // column. Ville must still be Tipaza afterwards. The changed columns therefore have to be
    // worked out after beforePost has run.
    clients->edit();
    clients->post();
    QCOMPARE(e.scalar(u"select Ville || '/' || Note from Client where Num_Client = 1"_s).toString(), u"Tipaza/vu"_s);
}

void TestDataset::concurrentEditsNeverLoseAChange_data()
{
    // What workstation B changes and posts (no field: B deletes the row),
    // then what A, which read the row before, changes and posts.
    QTest::addColumn<QString>("otherField");
    QTest::addColumn<QVariant>("otherValue");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("refused");
    const QVariant oran(u"Oran"_s);
    QTest::newRow("same column") << u"Ville"_s << oran << u"Ville"_s << true;
    QTest::newRow("same column emptied") << u"Ville"_s << QVariant() << u"Ville"_s << true;
    // A read NULL in Note. In SQL, "Note = NULL" is never true, so NULL needs its own comparison
    // for a change from NULL to a value to be noticed.
    QTest::newRow("same column, was NULL") << u"Note"_s << QVariant(u"de B"_s) << u"Note"_s << true;
    QTest::newRow("same amount") << u"Solde"_s << QVariant::fromValue(Money::fromUnits(7)) << u"Solde"_s << true;
    QTest::newRow("other column") << u"Solde"_s << QVariant::fromValue(Money::fromUnits(999)) << u"Ville"_s << false;
    // The counterpart of the row above. Nobody touched Note, which A read as NULL, so A's post has
    // to pass. A plain "=" against the old NULL would match no row and raise a conflict that does
    // not exist.
    QTest::newRow("other column, A's was NULL") << u"Ville"_s << oran << u"Note"_s << false;
    // The empty field name is what the test takes as "B deletes the row". The empty value beside
    // it is not used.
    QTest::newRow("deleted") << QString() << QVariant() << u"Ville"_s << true;
}

// Two datasets on two connections read the same client before either changes it, then B posts
// first and A second. If A changes a column that B left alone, both changes must be kept. If both
// changed the same one, or B deleted the row, A's post must be refused and A left in a state from
// which it can go on.
void TestDataset::concurrentEditsNeverLoseAChange()
{
    QFETCH(QString, otherField);
    QFETCH(QVariant, otherValue);
    QFETCH(QString, field);
    QFETCH(bool, refused);
    Env e;
    auto otherConnection = e.db.openAnother(u"B"_s);
    auto a = e.clients();
    auto b = clientsOn(*otherConnection);
    // Both must be open before B changes anything. Otherwise A would read B's value as its
    // starting point and there would be no conflict to find.
    a->open();
    b->open();
    const bool deleted = otherField.isEmpty();
    if (deleted) {
        b->remove();
    } else {
        b->edit();
        b->setValue(otherField, otherValue);
        b->post();
    }
    // The new value has to suit the field and differ from B's: 5 units against B's 7 for the
    // amount, and a text for the other columns.
    const QVariant mine = field == u"Solde"_s ? QVariant::fromValue(Money::fromUnits(5)) : QVariant(u"de A"_s);
    a->edit();
    a->setValue(field, mine);
    // Reads through a new dataset, so the value comes from the database and not from A's memory,
    // and comes typed as mine and otherValue are. When client 1 no longer exists it gives a marker
    // text, which cannot be mistaken for a NULL column.
    const auto stored = [&](const QString& name) {
        auto check = e.clients();
        check->open();
        return check->locate(u"Num_Client"_s, 1) ? check->value(name) : QVariant(u"(supprimé)"_s);
    };
    if (!refused) {
        a->post();
        QCOMPARE(stored(field), mine);
        QCOMPARE(stored(otherField), otherValue); // B's change is kept
        return;
    }
    try {
        a->post();
        // Reached only if the post went through. QFAIL leaves the test function at once, so the
        // checks after the try block run just when the post was refused.
        QFAIL("a change made meanwhile by another workstation was overwritten");
    } catch (const db::Error& error) {
        QVERIFY(error.isConflict());
        QCOMPARE(error.message(),
                 deleted ? u"Un autre poste a supprimé cet enregistrement (« Client ») pendant votre modification : "
                           "vos changements n'ont pas été enregistrés."_s
                         : u"Un autre poste a modifié cet enregistrement (« Client ») pendant votre modification : "
                           "vos changements n'ont pas été enregistrés. L'enregistrement affiche maintenant les "
                           "valeurs de la base."_s);
    }
    // A conflict ends the edit, unlike a refusal by a rule, which keeps it. The depth of 0 shows
    // that the transaction of the failed post was closed as well.
    QCOMPARE(a->state(), Dataset::Browse);
    QCOMPARE(e.c().transactionDepth(), 0);
    if (deleted) {
        // The row leaves A's list; nothing was written back.
        QCOMPARE(a->recordCount(), 2);
        // A's cursor was on the deleted row 0. Client 2 takes that place.
        QCOMPARE(a->value(u"Num_Client"_s), QVariant(2));
        QCOMPARE(stored(field), QVariant(u"(supprimé)"_s));
        return;
    }
    // A now shows B's value, which the database kept; A can start again from it.
    QCOMPARE(a->value(otherField), otherValue);
    QCOMPARE(stored(otherField), otherValue);
    QCOMPARE(a->recordCount(), 3);
    QCOMPARE(a->recNo(), 0);
    // The same change is typed again. It passes this time because the row now holds B's values as
    // the ones to compare with.
    a->edit();
    a->setValue(field, mine);
    a->post();
    QCOMPARE(stored(field), mine);
}

// The UPDATE has to look for the row by the key it was read with, here 3, while it writes 7.
// Looking for 7 would match nothing. After the post the remembered key must become 7, which the
// second post checks.
void TestDataset::keyChangeUpdatesTheOriginalRow()
{
    Env e;
    auto clients = e.clients();
    clients->open();
    QVERIFY(clients->locate(u"Num_Client"_s, 3));
    clients->edit();
    clients->setValue(u"Num_Client"_s, 7);
    clients->post();
    QCOMPARE(e.scalar(u"select count(*) from Client where Num_Client = 3"_s).toInt(), 0);
    QCOMPARE(e.scalar(u"select Nom from Client where Num_Client = 7"_s).toString(), u"Gamma"_s);
    // The next post goes by the new key.
    clients->edit();
    clients->setValue(u"Ville"_s, u"Annaba"_s);
    clients->post();
    QCOMPARE(e.scalar(u"select Ville from Client where Num_Client = 7"_s).toString(), u"Annaba"_s);
}

// Deletes the middle row, then the last, then the only one left, to cover each place the cursor
// can go. beforeDelete still sees the row about to go, while afterDelete sees the row that has
// become current.
void TestDataset::removeMovesToNextThenPrevious()
{
    Env e;
    auto clients = e.clients();
    QStringList events;
    clients->beforeDelete([&](Dataset& d) { events << u"before %1"_s.arg(d.value(u"Num_Client"_s).toInt()); });
    clients->afterDelete([&](Dataset& d) { events << u"after %1"_s.arg(d.value(u"Num_Client"_s).toInt()); });
    clients->open();
    QSignalSpy removed(clients.get(), &Dataset::rowRemoved);
    // Rows count from 0, so this is client 2. Once it is deleted, client 3 moves into row 1, and
    // that is why the record number does not change.
    clients->moveTo(1);
    clients->remove();
    QCOMPARE(clients->recNo(), 1);
    QCOMPARE(clients->value(u"Num_Client"_s), QVariant(3));
    clients->remove(); // the last row: the cursor goes back
    QCOMPARE(clients->value(u"Num_Client"_s), QVariant(1));
    // Read in pairs: deleting client 2 ends on client 3, and deleting client 3 ends on client 1.
    // The list is compared before the third remove(), after which there is no current row to name.
    QCOMPARE(events, (QStringList{u"before 2"_s, u"after 3"_s, u"before 3"_s, u"after 1"_s}));
    QCOMPARE(removed.count(), 2);
    QCOMPARE(e.scalar(u"select count(*) from Client"_s).toInt(), 1);
    clients->remove();
    QVERIFY(clients->isEmpty());
    // Without rows there is no current record: the number is -1, and both ends are reported at the
    // same time.
    QCOMPARE(clients->recNo(), -1);
    QVERIFY(clients->eof() && clients->bof());
    QVERIFY(!errorOf([&] { clients->remove(); }).isEmpty());
}

// The same call undoes two things. For a new row it removes the row and puts the cursor back where
// append() was called. For an edit it puts the old values back. The cursor starts on row 1 because
// a return to row 0 could also be a plain reset.
void TestDataset::cancelDropsInsertAndRestoresEdit()
{
    Env e;
    auto clients = e.clients();
    int cancels = 0;
    clients->afterCancel([&](Dataset&) { ++cancels; });
    clients->open();
    clients->moveTo(1);
    clients->append();
    clients->setValue(u"Nom"_s, u"Nouveau"_s);
    clients->cancel();
    QCOMPARE(clients->recordCount(), 3);
    QCOMPARE(clients->recNo(), 1);
    QCOMPARE(clients->state(), Dataset::Browse);
    clients->edit();
    clients->setValue(u"Nom"_s, u"Changé"_s);
    clients->cancel();
    QCOMPARE(clients->value(u"Nom"_s), QVariant(u"beta"_s));
    QCOMPARE(cancels, 2);
    QCOMPARE(e.scalar(u"select count(*) from Client where Nom in ('Nouveau', 'Changé')"_s).toInt(), 0);
}

// One value per case of refusals(): the data function pairs it with the expected message, and the
// switch in refusals() with the call that should be refused. A new case needs both.
enum class Refusal {
    NotEditing, ReadOnly, Calculated, TooLong, NulCharacter, LoneSurrogate, BadAmount, AmountTextOutOfRange,
    AmountUnitsOutOfRange, BadDate, UnknownField, Required, QueryAppend, QueryEdit
};
// Lets the enum be kept in a QVariant, as the columns of a Qt Test table and QFETCH require. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Refusal)

void TestDataset::refusals_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("message");
    QTest::newRow("not editing") << Refusal::NotEditing << u"Le jeu de données « Client » n'est pas en modification."_s;
    QTest::newRow("read-only") << Refusal::ReadOnly << u"Le champ « Nb_Debiteurs » est en lecture seule."_s;
    QTest::newRow("calculated") << Refusal::Calculated
                                << u"Le champ « Initiale » est calculé : il ne peut pas être modifié."_s;
    QTest::newRow("too long") << Refusal::TooLong << u"Le champ « Nom » dépasse 20 caractères."_s;
    // Shared by two rows, so that a NUL and half a surrogate pair are checked to give the same
    // wording, with just the field's name changing.
    const QString badCharacter = u"Le champ « %1 » contient un caractère non valide (caractère nul ou caractère "
                                 "Unicode incomplet) : la valeur n'est pas acceptée."_s;
    QTest::newRow("NUL character") << Refusal::NulCharacter << badCharacter.arg(u"Nom"_s);
    QTest::newRow("lone surrogate") << Refusal::LoneSurrogate << badCharacter.arg(u"Note"_s);
    QTest::newRow("bad amount") << Refusal::BadAmount
                                << u"La valeur « 12x » n'est pas valide pour le champ « Solde »."_s;
    // An amount is held in ten-thousandths in 64 bits, so the largest is 9223372036854775807 /
    // 10000, or 922337203685477.5807. The value 922337203685478 is the first whole number above
    // it, and it must be refused instead of wrapping round.
    QTest::newRow("amount text out of range")
        << Refusal::AmountTextOutOfRange
        << u"La valeur « 922337203685478 » n'est pas valide pour le champ « Solde »."_s;
    // Given as a number instead of a text, so it goes by another conversion. 10^15 units would be
    // 10^19 ten-thousandths, above the limit of about 9.22 x 10^18.
    QTest::newRow("amount units out of range")
        << Refusal::AmountUnitsOutOfRange
        << u"La valeur « 1000000000000000 » n'est pas valide pour le champ « Solde »."_s;
    // The text has the form of a date, but February 2024 has 29 days.
    QTest::newRow("bad date") << Refusal::BadDate
                              << u"La valeur « 31/02/2024 » n'est pas valide pour le champ « Date_Contrat »."_s;
    QTest::newRow("unknown field") << Refusal::UnknownField << u"Le champ « Inconnu » n'existe pas dans « Client »."_s;
    QTest::newRow("required") << Refusal::Required << u"Le champ « Nom » est obligatoire."_s;
    QTest::newRow("query append") << Refusal::QueryAppend
                                  << u"Le jeu de données « Liste » est en lecture seule : il ne peut pas être modifié."_s;
    QTest::newRow("query edit") << Refusal::QueryEdit
                                << u"Le jeu de données « Liste » est en lecture seule : il ne peut pas être modifié."_s;
}

// Makes one forbidden call per row and compares the message. It then checks that the call left no
// trace: neither in the row shown, nor in the database once what remains has been posted.
void TestDataset::refusals()
{
    QFETCH(Refusal, refusal);
    QFETCH(QString, message);
    Env e;
    auto ds = e.clientsWithCount();
    FieldDef initial;
    initial.name = u"Initiale"_s;
    initial.calculated = true;
    ds->declareField(initial);
    ds->open();
    // A dataset with SQL and no table. It is opened in each case but used by the last two, and its
    // name is the one their message quotes.
    Dataset query(e.c(), u"Liste"_s);
    query.setSql(u"select * from Client"_s);
    query.open();
    // These two cases need the dataset out of edit mode: one is about writing without edit(), the
    // other starts its own row with append().
    if (refusal != Refusal::NotEditing && refusal != Refusal::Required)
        ds->edit();
    const QVariant nameBefore = ds->value(u"Nom"_s);
    const QVariant amountBefore = ds->value(u"Solde"_s);
    const auto act = [&] {
        switch (refusal) {
        case Refusal::NotEditing: (*ds)[u"Nom"_s] = u"X"_s; break;
        case Refusal::ReadOnly: ds->setValue(u"Nb_Debiteurs"_s, 5); break;
        case Refusal::Calculated: ds->setValue(u"Initiale"_s, u"A"_s); break;
        case Refusal::TooLong: ds->setValue(u"Nom"_s, QString(21, u'x')); break;
        case Refusal::NulCharacter: ds->setValue(u"Nom"_s, QString(u"Al"_s + QChar(u'\0') + u"pha"_s)); break;
        // 0xD83D is the first half of a surrogate pair. Without the second half it is no character
        // and has no valid UTF-8 form.
        case Refusal::LoneSurrogate: ds->setValue(u"Note"_s, QString(u"note "_s + QChar(0xD83D))); break;
        case Refusal::BadAmount: ds->setValue(u"Solde"_s, u"12x"_s); break;
        case Refusal::AmountTextOutOfRange: ds->setValue(u"Solde"_s, u"922337203685478"_s); break;
        case Refusal::AmountUnitsOutOfRange: ds->setValue(u"Solde"_s, qlonglong(1'000'000'000'000'000)); break;
        case Refusal::BadDate: ds->setValue(u"Date_Contrat"_s, u"31/02/2024"_s); break;
        case Refusal::UnknownField: (*ds)[u"Inconnu"_s] = 1; break;
        // Nom is left out on purpose. Setting the other field is accepted, and the refusal comes
        // from post(), where the test for required fields belongs: a new row is incomplete while
        // it is being typed.
        case Refusal::Required:
            ds->append();
            ds->setValue(u"Num_Client"_s, 9);
            ds->post();
            break;
        case Refusal::QueryAppend: query.append(); break;
        case Refusal::QueryEdit: query.edit(); break;
        }
    };
    QCOMPARE(errorOf(act), message);
    if (refusal == Refusal::Required) {
        // Still a new row with what was typed, nothing written.
        QCOMPARE(ds->state(), Dataset::Insert);
        QCOMPARE(ds->value(u"Num_Client"_s), QVariant(9));
        QCOMPARE(e.scalar(u"select count(*) from Client where Num_Client = 9"_s).toInt(), 0);
    } else {
        // The fields that the refused calls aimed at still hold what they held before. For Note,
        // which was NULL, this means that not even the valid part of the text was kept.
        QCOMPARE(ds->value(u"Nom"_s), nameBefore);
        QCOMPARE(ds->value(u"Solde"_s), amountBefore);
        QVERIFY(ds->value(u"Note"_s).isNull());
        // Posting what is left stores nothing of the refused value.
        ds->post();
        QCOMPARE(e.scalar(u"select Nom from Client where Num_Client = 1"_s), nameBefore);
        QVERIFY(e.scalar(u"select Note from Client where Num_Client = 1"_s).isNull());
    }
    QCOMPARE(query.state(), Dataset::Browse);
}

// A rule that throws in the middle of a post must undo what the post did, and nothing else: not
// what the user typed, and not what the caller did earlier in its own transaction.
void TestDataset::failedPostKeepsEditAndRollsBack()
{
    Env e;
    auto clients = e.clients();
    bool failing = true;
    // The handler leaves two traces before it throws: a change in the row itself and a record in
    // another table through the same connection. Both must vanish. It throws a standard exception
    // and not a db::Error, so the undoing cannot depend on the type.
    clients->beforePost([&](Dataset& d) {
        d[u"Ville"_s] = u"par la règle"_s;
        test::insertRow(d.connection(), "Journal", {{u"Libelle"_s, u"dans le post"_s}});
        if (failing)
            throw std::runtime_error("refused");
    });
    clients->open();
    // Inside a transaction the caller opened: only the post's own work is undone.
    db::Transaction outer(e.c());
    test::insertRow(e.c(), "Journal", {{u"Libelle"_s, u"avant"_s}});
    clients->edit();
    clients->setValue(u"Nom"_s, u"Saisi"_s);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, clients->post());
    QCOMPARE(clients->state(), Dataset::Edit);
    QCOMPARE(clients->value(u"Nom"_s), QVariant(u"Saisi"_s));
    // Nom keeps what the user typed, while Ville goes back to Alger, since that change came from
    // the handler. The row is thus as it was just before post().
    QCOMPARE(clients->value(u"Ville"_s), QVariant(u"Alger"_s));
    // Depth 1 is the caller's transaction, still open. It can then be committed with the one
    // Journal record that the caller wrote, and the record of the failed post is not in it.
    QCOMPARE(e.c().transactionDepth(), 1);
    outer.commit();
    QCOMPARE(e.scalar(u"select count(*) from Journal"_s).toInt(), 1);
    QCOMPARE(e.scalar(u"select Nom from Client where Num_Client = 1"_s).toString(), u"Alpha"_s);
    failing = false;
    // The edit was kept, so the same post is simply tried again. This time the name typed and the
    // town set by the handler both reach the database.
    clients->post();
    QCOMPARE(e.scalar(u"select Nom || '/' || Ville from Client where Num_Client = 1"_s).toString(),
             u"Saisi/par la règle"_s);
}

void TestDataset::conflictsMetInsideAPost_data()
{
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<QString>("handler"); // what the payment's after-write handler does
    QTest::addColumn<QString>("other");   // what another workstation did first
    QTest::addColumn<QString>("message"); // what the post says; empty when it succeeds
    QTest::addColumn<bool>("editedBefore"); // a payment was edited and posted first
    const QString changed = u"Un autre poste a modifié cet enregistrement (« %1 ») pendant votre modification : vos "
                            "changements n'ont pas été enregistrés. L'enregistrement affiche maintenant les valeurs "
                            "de la base."_s;
    const QString deleted = u"Un autre poste a supprimé cet enregistrement (« %1 ») pendant votre modification : "
                            "vos changements n'ont pas été enregistrés."_s;
    const QString foreign = u"Ce débiteur n'existe plus : rien n'a été enregistré."_s;
    const QString debtor = u"Debiteur"_s, payment = u"Paiement"_s;
    QTest::newRow("insert, the debtor's pending edit changed elsewhere")
        << true << u"post master"_s << u"master changed"_s << changed.arg(debtor) << false;
    // These variants post an edit of payment 2 first. A flag or a remembered row left over from
    // that earlier post must not make the next insert take the debtor's conflict for its own.
    QTest::newRow("insert after an edit, the debtor's pending edit changed elsewhere")
        << true << u"post master"_s << u"master changed"_s << changed.arg(debtor) << true;
    QTest::newRow("insert, the debtor deleted elsewhere")
        << true << u"post master"_s << u"master deleted"_s << deleted.arg(debtor) << false;
    QTest::newRow("edit, the debtor's pending edit changed elsewhere")
        << false << u"post master"_s << u"master changed"_s << changed.arg(debtor) << false;
    QTest::newRow("edit, its own row changed elsewhere")
        << false << u"none"_s << u"payment changed"_s << changed.arg(payment) << false;
    QTest::newRow("edit, its own row deleted elsewhere")
        << false << u"none"_s << u"payment deleted"_s << deleted.arg(payment) << false;
    QTest::newRow("insert, a handler's own conflict")
        << true << u"foreign conflict"_s << QString() << foreign << false;
    QTest::newRow("insert after an edit, a handler's own conflict")
        << true << u"foreign conflict"_s << QString() << foreign << true;
    QTest::newRow("edit, a handler's own conflict")
        << false << u"foreign conflict"_s << QString() << foreign << false;
    // The handler reads the debtor again instead of posting it, so another workstation's change is
    // no conflict and the payment is written. This is the one row with an empty message.
    QTest::newRow("insert, the debtor read again by a handler")
        << true << u"reread master"_s << u"master changed"_s << QString() << false;
}

// A conflict is handled by the dataset whose own UPDATE matched nothing; one
// met by a post (or a statement) of a handler reaches the user as it is, and
// every dataset is left in a state the user can go on from.
void TestDataset::conflictsMetInsideAPost()
{
    QFETCH(bool, inserting);
    QFETCH(QString, handler);
    QFETCH(QString, other);
    QFETCH(QString, message);
    QFETCH(bool, editedBefore);
    Env e;
    auto b = e.db.openAnother(u"B"_s);
    auto debtors = e.dataset("Debiteur", u"select * from Debiteur order by Num_Client, Num_Debiteur"_s);
    auto payments = e.dataset("Paiement", u"select * from Paiement where Num_Client = :Num_Client and "
                                          "Num_Debiteur = :Num_Debiteur order by Num_Paiement"_s);
    payments->setMaster(debtors.get(), {u"Num_Client"_s, u"Num_Debiteur"_s});
    // The handler stays idle during the preparation: with editedBefore a payment is posted there,
    // and it must not set off the case under test.
    bool armed = false;
    // Runs inside the payment's post, after its row has been written. Whatever the handler throws
    // therefore has to undo a write that had already succeeded.
    payments->afterWrite([&](Dataset&) {
        if (!armed)
            return;
        if (handler == u"post master")
            debtors->post();
        else if (handler == u"foreign conflict")
            throw db::Error(u"Ce débiteur n'existe plus : rien n'a été enregistré."_s, db::Error::Kind::Conflict);
        else if (handler == u"reread master")
            debtors->refresh();
    });
    debtors->open();
    payments->open();
    if (editedBefore) {
        QVERIFY(payments->locate(u"Num_Paiement"_s, 2));
        payments->edit();
        payments->setValue(u"Montant"_s, QVariant::fromValue(Money::fromUnits(21)));
        payments->post();
    }
    if (handler == u"post master") {
        // The debtor is left in edit mode with an amount not yet posted. The handler will post it,
        // inside the payment's post, after the other workstation has changed the same column.
        debtors->edit();
        debtors->setValue(u"Montant"_s, QVariant::fromValue(Money::fromUnits(5555)));
    }
    const QString debtorOne = u" where Num_Client = 1 and Num_Debiteur = 1"_s;
    // Done after the datasets have read their rows and before the payment's post opens its
    // transaction. The datasets thus hold outdated values, and the second connection does not have
    // to wait for a lock.
    if (other == u"master changed")
        b->exec(u"update Debiteur set Montant = 10000"_s + debtorOne); // one unit
    else if (other == u"master deleted")
        b->exec(u"delete from Debiteur"_s + debtorOne);
    else if (other == u"payment changed")
        b->exec(u"update Paiement set Montant = 10000"_s + debtorOne + u" and Num_Paiement = 1"_s);
    else if (other == u"payment deleted")
        b->exec(u"delete from Paiement"_s + debtorOne + u" and Num_Paiement = 1"_s);

    const QVariant mine = QVariant::fromValue(Money::fromUnits(77));
    // Types the payment, as a new row numbered 9 or as an edit of payment 1. It is kept apart
    // because the end of the test enters the same payment a second time.
    const auto enter = [&] {
        if (inserting) {
            payments->append();
            payments->setValue(u"Num_Client"_s, 1);
            payments->setValue(u"Num_Debiteur"_s, 1);
            payments->setValue(u"Num_Paiement"_s, 9);
        } else {
            QVERIFY(payments->locate(u"Num_Paiement"_s, 1));
            payments->edit();
        }
        payments->setValue(u"Montant"_s, mine);
    };
    // Amounts are stored as ten-thousandths.
    const auto stored = [&] { return e.scalar(u"select count(*) from Paiement where Montant = 770000"_s).toInt(); };
    // The payments shown are those the database holds for the debtor shown.
    const auto shownAsStored = [&] {
        const int held = e.scalar(u"select count(*) from Paiement where Num_Client = :c and Num_Debiteur = :d"_s,
                                  {{u"c"_s, debtors->value(u"Num_Client"_s)},
                                   {u"d"_s, debtors->value(u"Num_Debiteur"_s)}})
                             .toInt();
        return payments->recordCount() == held;
    };
    armed = true;
    enter();
    QString said;
    try {
        payments->post();
    } catch (const db::Error& error) {
        QVERIFY(error.isConflict());
        said = error.message();
    }
    // said stays empty when the post succeeds, so one comparison covers the refusals as well as
    // the successful row.
    QCOMPARE(said, message);
    QCOMPARE(e.c().transactionDepth(), 0);
    QCOMPARE(debtors->state(), Dataset::Browse);
    // Holds whether the debtor was read again after its conflict or by the handler's refresh():
    // the amount of 1 unit from the other workstation replaces the 5555 typed or the value read
    // first.
    if (other == u"master changed")
        QCOMPARE(debtors->value(u"Montant"_s).value<Money>(), Money::fromUnits(1));
    // There were three debtors in all, two of client 1 and one of client 2. With the first one
    // gone, the cursor is on debtor 2 of client 1.
    if (other == u"master deleted") {
        QCOMPARE(debtors->recordCount(), 2);
        QCOMPARE(debtors->value(u"Num_Debiteur"_s), QVariant(2));
    }
    if (message.isEmpty()) {
        QCOMPARE(stored(), 1);
        QCOMPARE(payments->state(), Dataset::Browse);
        QVERIFY(shownAsStored());
        QVERIFY(payments->locate(u"Num_Paiement"_s, 9));
        return;
    }
    QCOMPARE(stored(), 0);
    if (other.startsWith(u"payment")) {
        // Its own conflict: the row shows the database's values, or is gone.
        QCOMPARE(payments->state(), Dataset::Browse);
        QVERIFY(shownAsStored());
        // locate() has to find payment 1 exactly when it was changed, and not when it was deleted.
        // One comparison checks both cases.
        QCOMPARE(payments->locate(u"Num_Paiement"_s, 1), other == u"payment changed");
        if (other == u"payment changed")
            QCOMPARE(payments->value(u"Montant"_s).value<Money>(), Money::fromUnits(1));
        return;
    }
    // Another's conflict: the payment stays as the user typed it.
    QCOMPARE(payments->state(), inserting ? Dataset::Insert : Dataset::Edit);
    QCOMPARE(payments->value(u"Montant"_s).value<Money>(), Money::fromUnits(77));
    // The pending row has to go before the count: a row in insertion is shown but is not in the
    // database.
    payments->cancel();
    QVERIFY(shownAsStored());
    if (handler == u"post master" && other == u"master changed") {
        // Entered again over the debtor as it now stands, it is written.
        enter();
        payments->post();
        QCOMPARE(stored(), 1);
        QVERIFY(shownAsStored());
    }
}

// Covers the usual loop over a dataset, its two ends, and the rule that leaving a row being edited
// posts it first.
void TestDataset::navigationPostsAndSetsEofBof()
{
    Env e;
    auto clients = e.clients();
    QList<int> scrolled;
    clients->afterScroll([&](Dataset& d) { scrolled << d.recNo(); });
    clients->open();
    int seen = 0;
    // eof() becomes true when next() is called on the last row, not when that row is reached. The
    // body thus runs for all three rows, and the cursor ends on row 2 instead of going past it.
    for (clients->first(); !clients->eof(); clients->next())
        ++seen;
    QCOMPARE(seen, 3);
    QCOMPARE(clients->recNo(), 2);
    QVERIFY(!clients->next());
    QVERIFY(clients->prior());
    QVERIFY(!clients->eof());
    QVERIFY(clients->first());
    QVERIFY(!clients->prior());
    QVERIFY(clients->bof());
    // The trace is: open on 0, first() without a move, next() to 1 and 2, two next() calls refused
    // at the end, prior() to 1, first() to 0, and a prior() refused there. The calls that did not
    // move add nothing.
    QCOMPARE(scrolled, (QList<int>{0, 1, 2, 1, 0})); // only moves that change the row
    // Moving while editing posts first; a refused post keeps the cursor.
    clients->edit();
    clients->setValue(u"Ville"_s, u"Béjaïa"_s);
    QVERIFY(clients->next());
    QCOMPARE(e.scalar(u"select Ville from Client where Num_Client = 1"_s).toString(), u"Béjaïa"_s);
    clients->edit();
    // Nom is required, so emptying it makes the post that last() starts fail. The move is then
    // given up as a whole: still row 1 instead of 2, and still in edit mode.
    clients->setValue(u"Nom"_s, QVariant());
    QVERIFY(!errorOf([&] { clients->last(); }).isEmpty());
    QCOMPARE(clients->recNo(), 1);
    QCOMPARE(clients->state(), Dataset::Edit);
}

// Three datasets in a chain: clients, their debtors, the payments of a debtor. Each detail takes
// the parameters of its SELECT from the link fields of its master's current row, so a move at the
// top has to be passed on all the way down.
void TestDataset::masterDetailCascade()
{
    Env e;
    auto clients = e.clients();
    auto debtors = e.dataset(
        "Debiteur", u"select * from Debiteur where Num_Client = :Num_Client order by Num_Debiteur"_s);
    debtors->setMaster(clients.get(), {u"Num_Client"_s});
    auto payments = e.dataset("Paiement", u"select * from Paiement where Num_Client = :Num_Client and "
                                          "Num_Debiteur = :Num_Debiteur order by Num_Paiement"_s);
    payments->setMaster(debtors.get(), {u"Num_Client"_s, u"Num_Debiteur"_s});
    int paymentScrolls = 0;
    payments->afterScroll([&](Dataset&) { ++paymentScrolls; });

    // Opened before its master: open, empty, with its fields.
    payments->open();
    // No master row means no values for the parameters. The detail still has to know its fields,
    // since a window may bind to them before there is a row, and reading one gives null.
    QVERIFY(payments->isActive() && payments->isEmpty());
    QVERIFY(payments->hasField(u"Montant"_s));
    QVERIFY(payments->value(u"Montant"_s).isNull());
    payments->close();

    clients->open(); // a closed detail stays closed
    QVERIFY(!debtors->isActive() && !payments->isActive());
    debtors->open();
    payments->open(); // opened details follow their masters from now on
    QCOMPARE(debtors->recordCount(), 2);
    QCOMPARE(payments->recordCount(), 3);
    debtors->next();
    // Client 1 has two debtors, with 3 payments and 1 payment. The move of the middle dataset
    // reads again just what is below it.
    QCOMPARE(payments->recordCount(), 1);
    clients->next();
    QCOMPARE(debtors->value(u"Nom"_s), QVariant(u"D21"_s));
    QCOMPARE(payments->recordCount(), 0); // a debtor without payments
    clients->next();
    QCOMPARE(debtors->recordCount(), 0); // a client without debtors: empty down the chain
    QCOMPARE(payments->recordCount(), 0);
    QVERIFY(payments->isActive());
    clients->first();
    QCOMPARE(debtors->recordCount(), 2);
    QCOMPARE(payments->recordCount(), 3);

    // Unchanged link values: no re-read; a refresh re-reads the chain.
    QSignalSpy debtorResets(debtors.get(), &Dataset::rowsReset);
    QSignalSpy paymentResets(payments.get(), &Dataset::rowsReset);
    clients->edit();
    clients->setValue(u"Ville"_s, u"Tlemcen"_s);
    clients->post();
    QCOMPARE(debtorResets.count(), 0);
    clients->refresh();
    QCOMPARE(debtorResets.count(), 1);
    QCOMPARE(paymentResets.count(), 1);

    // A new master row has no link value yet: the details are empty until it is posted.
    const int scrollsBefore = paymentScrolls;
    clients->append();
    QCOMPARE(debtors->recordCount(), 0);
    QCOMPARE(payments->recordCount(), 0);
    // The payments' handlers are told that their rows have gone, so that a window which follows
    // them can clear what it shows.
    QVERIFY(paymentScrolls > scrollsBefore);
    clients->cancel();
    QCOMPARE(debtors->recordCount(), 2);

    // A detail being edited is posted before its master moves.
    payments->edit();
    // The edit is in the last dataset of the chain and the move in the first. The pending post has
    // to be found two levels down, and done while the payment's row is still there.
    payments->setValue(u"Montant"_s, QVariant::fromValue(Money::fromUnits(77)));
    clients->next();
    QCOMPARE(payments->state(), Dataset::Browse);
    QCOMPARE(e.c().dialect().fromDb(e.scalar(u"select Montant from Paiement where Num_Client = 1 and Num_Debiteur = 1 "
                                             "and Num_Paiement = 1"_s),
                                    Type::Money)
                 .value<Money>(),
             Money::fromUnits(77));

    // Closed master: the details stay open, empty.
    clients->close();
    QVERIFY(debtors->isActive());
    QCOMPARE(debtors->recordCount(), 0);
    QCOMPARE(payments->recordCount(), 0);
    QVERIFY(payments->hasField(u"Montant"_s));
}

// A filter hides rows already read: recordCount(), row numbers, last() and locate() then work on
// the visible rows alone.
void TestDataset::filterAndLocate()
{
    Env e;
    auto clients = e.clients();
    // The handler takes the filter off when the dataset closes, which the last line of the test
    // checks. It is registered before open() but runs only at close().
    clients->afterClose([](Dataset& d) { d.clearFilter(); });
    clients->open();
    QSignalSpy resets(clients.get(), &Dataset::rowsReset);
    clients->setFilter([](const RowView& r) { return r.value(u"Ville"_s).toString() == u"Alger"; });
    QCOMPARE(resets.count(), 1);
    QCOMPARE(clients->recordCount(), 2);
    // Row 1 is Gamma though it is the third client: rows are numbered among those that pass, here
    // clients 1 and 3.
    QCOMPARE(clients->value(1, fieldOf(*clients, "Nom")), QVariant(u"Gamma"_s));
    QVERIFY(clients->last());
    QCOMPARE(clients->value(u"Num_Client"_s), QVariant(3));
    QVERIFY(!clients->locate(u"Nom"_s, u"beta"_s)); // filtered out
    QCOMPARE(clients->recNo(), 1);
    // PartialKey accepts the beginning of a text but still compares case, so "alp" does not find
    // Alpha. With CaseInsensitive added it does.
    QVERIFY(!clients->locate(u"Nom"_s, u"alp"_s, Dataset::PartialKey));
    QVERIFY(clients->locate(u"Nom"_s, u"alp"_s, Dataset::PartialKey | Dataset::CaseInsensitive));
    QCOMPARE(clients->recNo(), 0);
    // Fields and values go in pairs by position, and a row has to match both: Alger alone would
    // already be true of row 0.
    QVERIFY(clients->locate({u"Ville"_s, u"Nom"_s}, {u"ALGER"_s, u"gamma"_s}, Dataset::CaseInsensitive));
    QCOMPARE(clients->recNo(), 1);
    QVERIFY(clients->locate(u"Solde"_s, QVariant::fromValue(Money::fromCents(10050))));
    QVERIFY(clients->locate(u"Date_Contrat"_s, QDate(2024, 1, 3)));
    QCOMPARE(clients->value(u"Nom"_s), QVariant(u"Gamma"_s));
    // A value that cannot be turned into the field's type finds nothing. It does not raise an
    // error.
    QVERIFY(!clients->locate(u"Num_Client"_s, u"pas un nombre"_s));

    // A posted row that no longer passes leaves the visible rows.
    clients->edit();
    clients->setValue(u"Ville"_s, u"Oran"_s);
    clients->post();
    // Client 3 moved to Oran and no longer passes, so it leaves the visible rows and the cursor
    // goes to client 1, the one that remains. It was stored all the same: clearing the filter
    // brings back all three.
    QCOMPARE(clients->recordCount(), 1);
    QCOMPARE(clients->value(u"Num_Client"_s), QVariant(1));
    clients->clearFilter();
    QCOMPARE(clients->recordCount(), 3);
    QCOMPARE(clients->value(u"Num_Client"_s), QVariant(1)); // the cursor stays on its row
    clients->setFilter([](const RowView&) { return false; });
    QVERIFY(clients->isEmpty());
    QCOMPARE(clients->recNo(), -1);
    clients->close();
    QVERIFY(!clients->isFiltered());
}

// After a refresh the cursor has to be on the same record, found by its key, and not at the same
// position. The two differ as soon as another workstation adds or deletes rows before it.
void TestDataset::refreshKeepsCursor()
{
    Env e;
    auto other = e.db.openAnother(u"other"_s);
    auto clients = e.clients();
    int scrolls = 0;
    clients->afterScroll([&](Dataset&) { ++scrolls; });
    clients->open();
    clients->moveTo(1);
    // Number 0 sorts before the others, so client 2 moves from row 1 to row 2.
    test::insertRow(*other, "Client", {{u"Num_Client"_s, 0}, {u"Nom"_s, u"Zéro"_s}});
    other->exec(u"update Client set Ville = 'Sétif' where Num_Client = 2"_s);
    // Forgets the scrolls of open() and moveTo(). The refresh itself must add none, since the
    // current record is still client 2.
    scrolls = 0;
    clients->refresh();
    QCOMPARE(clients->recordCount(), 4);
    QCOMPARE(clients->recNo(), 2);
    QCOMPARE(clients->value(u"Num_Client"_s), QVariant(2));
    QCOMPARE(clients->value(u"Ville"_s), QVariant(u"Sétif"_s));
    QCOMPARE(scrolls, 0);
    // The row is gone: the cursor stays in place, on the row now there.
    other->exec(u"delete from Client where Num_Client = 2"_s);
    clients->refresh();
    // The rows are now clients 0, 1 and 3. Client 2 cannot be found, so position 2 is kept, which
    // is client 3. The record did change this time, hence one scroll.
    QCOMPARE(clients->recNo(), 2);
    QCOMPARE(clients->value(u"Num_Client"_s), QVariant(3));
    QCOMPARE(scrolls, 1);
}

// Two workstations give the same number to a new debtor. The number is worked out in beforePost,
// so when the insert fails on it the post can run the handler again and get the next one, without
// the user noticing.
void TestDataset::postRetriesWhenNumberTaken()
{
    Env e;
    auto other = e.db.openAnother(u"other"_s);
    const bool postgres = test::TestDatabase::engine() == db::Engine::Postgres;
    auto debtors = e.dataset("Debiteur", u"select * from Debiteur where Num_Client = 1 order by Num_Debiteur"_s);
    const auto largestPlusOne = [&] {
        return e.scalar(u"select coalesce(max(Num_Debiteur), 0) + 1 from Debiteur where Num_Client = 1"_s).toInt();
    };
    // SQLite serialises writers (the post's transaction holds the write lock),
    // so there the other workstation's row is stored just before and the first
    // number is one read earlier; PostgreSQL takes it in the middle of the post.
    const int stale = largestPlusOne();
    if (!postgres)
        test::insertRow(*other, "Debiteur", {{u"Num_Client"_s, 1}, {u"Num_Debiteur"_s, stale}, {u"Nom"_s, u"Autre"_s}});
    QList<int> numbers;
    debtors->beforePost([&](Dataset& d) {
        const int n = numbers.isEmpty() && !postgres ? stale : largestPlusOne();
        // On the first try the other connection stores the very number just read, between the
        // reading and the insert of this post. The clash is thus certain instead of a matter of
        // timing.
        if (numbers.isEmpty() && postgres)
            test::insertRow(*other, "Debiteur", {{u"Num_Client"_s, 1}, {u"Num_Debiteur"_s, n}, {u"Nom"_s, u"Autre"_s}});
        numbers << n;
        d[u"Num_Debiteur"_s] = n;
        // Adds a star at each try. If the second try started from what the first one left, the
        // name would end in two stars.
        d[u"Nom"_s] = QString(d[u"Nom"_s].toString() + u'*');
    });
    debtors->open();
    debtors->append();
    debtors->setValue(u"Num_Client"_s, 1);
    debtors->setValue(u"Nom"_s, u"Nouveau"_s);
    debtors->post();
    QCOMPARE(numbers, (QList<int>{stale, stale + 1}));
    QCOMPARE(debtors->value(u"Num_Debiteur"_s), QVariant(stale + 1));
    QCOMPARE(debtors->value(u"Nom"_s), QVariant(u"Nouveau*"_s)); // each try starts from the typed values
    QCOMPARE(e.scalar(u"select Nom from Debiteur where Num_Client = 1 and Num_Debiteur = :n"_s, {{u"n"_s, stale + 1}})
                 .toString(),
             u"Nouveau*"_s);
    // The two debtors of the test data, the one of the other workstation and the new one.
    QCOMPARE(e.scalar(u"select count(*) from Debiteur where Num_Client = 1"_s).toInt(), 4);
}

// Here the duplicate is a typed code that no handler changes, so trying again cannot help. The
// post has to stop after a fixed number of tries and leave the row as typed for the user to
// correct.
void TestDataset::duplicateThatPersistsIsRefused()
{
    Env e;
    auto debtors = e.dataset("Debiteur", u"select * from Debiteur order by Num_Client, Num_Debiteur"_s);
    int tries = 0;
    debtors->beforePost([&](Dataset&) { ++tries; });
    debtors->open();
    debtors->append();
    debtors->setValue(u"Num_Client"_s, 3);
    debtors->setValue(u"Num_Debiteur"_s, 1);
    debtors->setValue(u"Nom"_s, u"Doublon"_s);
    debtors->setValue(u"Num_Code"_s, u"C1-1"_s); // already taken
    try {
        debtors->post();
        QFAIL("a duplicate was posted");
    } catch (const db::Error& error) {
        QVERIFY(error.isUniqueViolation());
        QVERIFY(error.message().startsWith(u"Enregistrement impossible dans « Debiteur »"_s));
    }
    // The first try plus PostRetries more. beforePost runs at each of them, which is what makes it
    // usable as a counter.
    QCOMPARE(tries, Dataset::PostRetries + 1);
    QCOMPARE(debtors->state(), Dataset::Insert);
    QCOMPARE(debtors->value(u"Num_Code"_s), QVariant(u"C1-1"_s));
    QCOMPARE(e.c().transactionDepth(), 0);
    // Correcting the code in the same pending row is enough for the next post to succeed.
    debtors->setValue(u"Num_Code"_s, u"C3-1"_s);
    debtors->post();
    QCOMPARE(e.scalar(u"select count(*) from Debiteur where Num_Client = 3"_s).toInt(), 1);
}

// Two threads add debtors to the same client at the same time, each numbering its own by the
// largest number plus one. The retry of post() is what must keep both from failing and from giving
// a number twice.
void TestDataset::concurrentPostsNeverDuplicate()
{
    Env e;
    constexpr int PerWorker = 12;
    std::atomic<int> failures{0};
    QStringList errors;
    std::mutex errorsLock;
    const auto worker = [&](int id) {
        try {
            // Opened inside the thread that uses it: Qt allows an SQL connection to be used just
            // from the thread that created it.
            auto c = e.db.openAnother(u"worker%1"_s.arg(id));
            Dataset ds(*c, u"Debiteur"_s);
            ds.setTable(&test::testTable("Debiteur"));
            ds.setSql(u"select * from Debiteur where Num_Client = 3"_s);
            // Worked out again at each try of a post, from the worker's own connection, so a
            // number taken by the other thread is replaced by a newer one.
            ds.beforePost([&](Dataset& d) {
                d[u"Num_Debiteur"_s] = c->scalar(u"select coalesce(max(Num_Debiteur), 0) + 1 from Debiteur "
                                                 "where Num_Client = 3"_s);
            });
            ds.open();
            for (int i = 0; i < PerWorker; ++i) {
                ds.append();
                ds.setValue(u"Num_Client"_s, 3);
                ds.setValue(u"Nom"_s, u"W%1-%2"_s.arg(id).arg(i));
                ds.post();
            }
        } catch (const std::exception& ex) {
            // An exception that left the thread's function would end the whole program. It is kept
            // as a text and reported by the main thread, after both joins. The list is shared by
            // the two workers, hence the lock.
            ++failures;
            std::lock_guard lock(errorsLock);
            errors << QString::fromUtf8(ex.what());
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    QVERIFY2(failures == 0, qPrintable(errors.join(u'\n')));
    QCOMPARE(e.scalar(u"select count(*) from Debiteur where Num_Client = 3"_s).toInt(), 2 * PerWorker);
    QCOMPARE(e.scalar(u"select count(distinct Num_Debiteur) from Debiteur where Num_Client = 3"_s).toInt(),
             2 * PerWorker);
    // Client 3 starts without debtors. 24 rows, 24 different numbers and a largest of 24 together
    // mean the numbers 1 to 24 without a gap: a failed try does not use one up.
    QCOMPARE(e.scalar(u"select max(Num_Debiteur) from Debiteur where Num_Client = 3"_s).toInt(), 2 * PerWorker);
}

void TestDataset::followCurrentRowOncePerChange_data()
{
    // Steps run one after the other on the clients (3 rows, on the first),
    // and how many times the follower is called by each.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("calls");
    // The third next() is on the last row and moves nothing, hence 0. prior() goes to row 1, so
    // moveTo 1 is already there and gives 0. locate 3 goes to row 2 and gives 1.
    QTest::newRow("moves") << QStringList{u"next"_s, u"next"_s, u"next"_s, u"prior"_s, u"moveTo 1"_s, u"locate 3"_s}
                           << QList<int>{1, 1, 0, 1, 0, 1};
    // The second edit() finds the dataset already in edit mode and changes nothing. Each set
    // writes another value and counts, and so does the change of state at the post.
    QTest::newRow("edit and post") << QStringList{u"edit"_s, u"edit"_s, u"set"_s, u"set"_s, u"post"_s}
                                   << QList<int>{1, 0, 1, 1, 1};
    QTest::newRow("cancel") << QStringList{u"edit"_s, u"set"_s, u"cancel"_s} << QList<int>{1, 1, 1};
    // next() posts the edit and then moves. That is one call for the user, and so one for the
    // follower.
    QTest::newRow("a move that posts") << QStringList{u"edit"_s, u"set"_s, u"next"_s} << QList<int>{1, 1, 1};
    // The afterInsert handler of the test sets two fields during the append. These belong to it
    // and must not add calls.
    QTest::newRow("append, post") << QStringList{u"append"_s, u"set"_s, u"post"_s} << QList<int>{1, 1, 1};
    QTest::newRow("append, cancel") << QStringList{u"append"_s, u"cancel"_s} << QList<int>{1, 1};
    QTest::newRow("remove") << QStringList{u"remove"_s} << QList<int>{1};
    QTest::newRow("refresh") << QStringList{u"refresh"_s, u"refreshRow"_s} << QList<int>{1, 1};
    QTest::newRow("filter") << QStringList{u"filter"_s} << QList<int>{1};
    QTest::newRow("close, open") << QStringList{u"close"_s, u"open"_s} << QList<int>{1, 1};
    QTest::newRow("post refused by a rule") << QStringList{u"edit"_s, u"set"_s, u"refused post"_s}
                                            << QList<int>{1, 1, 1};
    QTest::newRow("post after another workstation's change")
        << QStringList{u"edit"_s, u"set"_s, u"conflicting post"_s} << QList<int>{1, 1, 1};
}

// Replays the steps of a row and counts how often the follower runs during each. It must run once
// per operation that changes something, after the operation has ended, so that a window is drawn
// once and from the final state. Both lists of a row must have the same length, since the calls
// are read by the step's index.
void TestDataset::followCurrentRowOncePerChange()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, calls);
    Env e;
    auto other = e.db.openAnother(u"B"_s);
    auto clients = e.clients();
    bool refuse = false;
    clients->beforePost([&](Dataset&) {
        if (refuse)
            throw db::Error(u"refusé"_s);
    });
    // Fills the two fields an appended client needs, so that the "post" step after "append" is
    // accepted.
    clients->afterInsert([](Dataset& d) {
        d[u"Num_Client"_s] = 9;
        d[u"Nom"_s] = u"Nouveau"_s;
    });
    clients->open();
    // What the follower sees each time: the row, the state, a value.
    const auto snapshot = [&] {
        return u"%1 %2 %3"_s.arg(clients->recNo()).arg(int(clients->state())).arg(clients->value(u"Ville"_s).toString());
    };
    QObject window;
    QStringList seen;
    clients->followCurrentRow(&window, [&] { seen << snapshot(); });
    int n = 0;
    for (qsizetype k = 0; k < steps.size(); ++k) {
        const QString& step = steps[k];
        // Each step is counted by itself, and the snapshots of the step before must not be taken
        // for its own.
        seen.clear();
        const auto failing = [&](const std::function<void()>& post) {
            QVERIFY(!errorOf(post).isEmpty());
        };
        if (step == u"next") clients->next();
        else if (step == u"prior") clients->prior();
        else if (step == u"moveTo 1") clients->moveTo(1);
        else if (step == u"locate 3") clients->locate(u"Num_Client"_s, 3);
        else if (step == u"edit") clients->edit();
        else if (step == u"set") clients->setValue(u"Ville"_s, u"Ville %1"_s.arg(++n));
        else if (step == u"post") clients->post();
        else if (step == u"cancel") clients->cancel();
        else if (step == u"append") clients->append();
        else if (step == u"remove") clients->remove();
        else if (step == u"refresh") clients->refresh();
        else if (step == u"refreshRow") clients->refreshRow();
        else if (step == u"filter") clients->setFilter([](const RowView& r) { return r.value(u"Num_Client"_s) != 1; });
        else if (step == u"close") clients->close();
        else if (step == u"open") clients->open();
        else if (step == u"refused post") {
            // The rule refuses during this step alone, so the posts of other steps are not
            // affected.
            refuse = true;
            failing([&] { clients->post(); });
            refuse = false;
        } else if (step == u"conflicting post") {
            other->exec(u"update Client set Ville = 'Tlemcen' where Num_Client = 1"_s);
            failing([&] { clients->post(); });
        } else {
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
        QVERIFY2(seen.size() == calls[k], qPrintable(u"%1: %2 calls"_s.arg(step).arg(seen.size())));
        // Called once the operation is over: it saw the end state.
        if (!seen.isEmpty())
            QCOMPARE(seen.last(), snapshot());
    }
    // The follower goes with its context.
    QObject* gone = new QObject;
    int afterDelete = 0;
    // The first argument limits the life of the subscription. Once that object is deleted the
    // moves below must not run the function, whose captures might otherwise be gone too.
    clients->followCurrentRow(gone, [&] { ++afterDelete; });
    delete gone;
    clients->first();
    clients->last();
    QCOMPARE(afterDelete, 0);
}

// A detail's follower has to run when the master brings other rows, even none, and has to stay
// quiet when the master changes without touching the link.
void TestDataset::followCurrentRowOfADetail()
{
    Env e;
    auto clients = e.clients();
    auto debtors = e.dataset("Debiteur", u"select * from Debiteur where Num_Client = :Num_Client order by Num_Debiteur"_s);
    debtors->setMaster(clients.get(), {u"Num_Client"_s});
    clients->open();
    debtors->open();
    QObject window;
    QStringList seen;
    debtors->followCurrentRow(&window, [&] { seen << u"%1 rows"_s.arg(debtors->recordCount()); });
    clients->next(); // client 2: one debtor
    QCOMPARE(seen, QStringList{u"1 rows"_s});
    seen.clear();
    clients->edit(); // the link does not change: the details stay
    clients->setValue(u"Ville"_s, u"Blida"_s);
    clients->post();
    QVERIFY(seen.isEmpty());
    clients->next(); // client 3: none
    QCOMPARE(seen, QStringList{u"0 rows"_s});
}

// Reads 40000 rows through the dataset and through a plain QSqlQuery, and compares them value by
// value.
void TestDataset::largeReadEqualsBareRead()
{
    // Enough rows that a reader keeping a copy of the whole result, or
    // losing rows between two fetches, shows.
    constexpr int Rows = 40000;
    Env e;
    insertNumbered(e.c(), Rows, u"Num_Client, Num_Debiteur, Nom, Montant, Num_Code"_s,
                   u"9, i, case when i % 3 = 0 then '' else 'NOM ' || cast(i as varchar(10)) end, "
                   "case when i % 7 = 0 then null else i * 137 end, 'X' || cast(i as varchar(10))"_s);
    const QString sql = u"select * from Debiteur where Num_Client = :c order by Num_Debiteur"_s;
    auto ds = e.dataset("Debiteur", sql);
    ds->setParam(u"c"_s, 9);
    ds->open();
    QCOMPARE(ds->recordCount(), Rows);

    const auto sameAsBare = [&] {
        QSqlQuery bare(e.c().database());
        bare.setForwardOnly(true);
        QVERIFY(bare.prepare(sql));
        bare.bindValue(u":c"_s, 9);
        QVERIFY(bare.exec());
        const QSqlRecord columns = bare.record();
        int row = 0;
        while (bare.next()) {
            QVERIFY(row < ds->recordCount());
            for (int i = 0; i < columns.count(); ++i) {
                const int f = ds->fieldIndex(columns.fieldName(i));
                const QVariant raw = bare.value(i);
                const QVariant expected =
                    raw.isNull() ? QVariant() : e.c().dialect().fromDb(raw, ds->field(f).type);
                const QVariant read = ds->value(row, f);
                // An empty text stays empty, not null (a null text binds as NULL).
                if (read != expected || read.toString().isNull() != expected.toString().isNull())
                    QFAIL(qPrintable(u"row %1, %2: %3 instead of %4"_s.arg(row).arg(columns.fieldName(i),
                                                                           read.toString(),
                                                                           expected.toString())));
            }
            ++row;
        }
        QCOMPARE(row, ds->recordCount());
    };
    sameAsBare();
    // The last row is number 40000, which 7 does not divide, so its amount is not NULL but 40000 x
    // 137 = 5480000 ten-thousandths.
    QCOMPARE(ds->value(Rows - 1, fieldOf(*ds, "Montant")).value<Money>().raw(), qint64(Rows) * 137);

    // The usual work on it: locate, edit (of an empty name), refresh, filter.
    QVERIFY(ds->locate(u"Num_Code"_s, u"X39999"_s));
    QCOMPARE(ds->value(u"Nom"_s), QVariant(u""_s));
    ds->edit();
    ds->setValue(u"Nom"_s, u"CHANGÉ"_s);
    ds->post();
    ds->refresh();
    QCOMPARE(ds->value(u"Nom"_s), QVariant(u"CHANGÉ"_s));
    sameAsBare();
    ds->setFilter([](const RowView& r) { return r.value(u"Montant"_s).isNull(); });
    // Whole division gives 5714, the number of multiples of 7 up to 40000, which are the rows with
    // a NULL amount.
    QCOMPARE(ds->recordCount(), Rows / 7);
}

void TestDataset::readWithoutParameters()
{
    // A SELECT without parameters reads the same rows as with them; on
    // PostgreSQL it is sent as it is, never prepared on the server, and its
    // failure inside a transaction is raised and undone like any other.
    Env e;
    e.c().exec(u"insert into Debiteur (Num_Client, Num_Debiteur, Nom, Montant, Num_Code) values "
               "(4, 1, 'UN', 100, 'A1'), (4, 2, '', null, 'A2'), (4, 3, 'TROIS', 7, 'A3'), (5, 1, 'AUTRE', 1, 'B1')"_s);
    // Two datasets read the same three debtors, one with a bound client and one with the number
    // written in the text. The rows of client 5 are there to show that neither takes too much.
    auto lie = e.dataset("Debiteur", u"select * from Debiteur where Num_Client = :c order by Num_Debiteur"_s);
    lie->setParam(u"c"_s, 4);
    lie->open();
    const QString texte = u"select * from Debiteur where Num_Client = 4 order by Num_Debiteur"_s;
    auto libre = e.dataset("Debiteur", texte);
    libre->open();
    QCOMPARE(libre->recordCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (const char* f : {"Num_Debiteur", "Nom", "Montant", "Num_Code"}) {
            const QVariant a = libre->value(r, fieldOf(*libre, f)), b = lie->value(r, fieldOf(*lie, f));
            QCOMPARE(a, b);
            // Checked apart from the value, because the second row has an empty name and a NULL
            // amount, and the two must not be mixed up.
            QCOMPARE(a.isNull(), b.isNull());
        }
    libre->refresh();
    QCOMPARE(libre->recordCount(), 3);
    if (e.c().engine() == db::Engine::Postgres)
        QCOMPARE(e.scalar(u"select count(*) from pg_prepared_statements where statement like :t"_s,
                          {{u"t"_s, u"%Num_Client = 4%"_s}})
                     .toInt(),
                 0);

    auto faux = e.dataset("Debiteur", u"select * from TableAbsente"_s);
    const int avant = e.scalar(u"select count(*) from Debiteur"_s).toInt();
    {
        // Never committed, so the end of the block rolls it back. PostgreSQL refuses further
        // statements in a transaction where one has failed, so the count after the block also
        // shows that the rollback took place.
        db::Transaction tr(e.c());
        QVERIFY_THROWS_EXCEPTION(db::Error, faux->open());
        QVERIFY(!faux->isActive());
    } // rolled back
    QCOMPARE(e.c().transactionDepth(), 0);
    QCOMPARE(e.scalar(u"select count(*) from Debiteur"_s).toInt(), avant);
}

void TestDataset::directReadGivesTheDriversValues_data()
{
    // What the engine holds for each kind of field, as the program stores it.
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("precision");
    const auto dialect = db::Dialect::create(test::TestDatabase::engine());
    // Gives the form in which the program stores a value on this engine, so the rows hold what
    // real tables would. Values passed without it are sent to the driver as they are.
    const auto stored = [&](const QVariant& v, Type t) { return dialect->toDb(v, t); };
    const int usual = QSql::LowPrecisionDouble;
    if (test::TestDatabase::engine() == db::Engine::Sqlite) {
        QTest::newRow("integer") << u"INT"_s << stored(-123456, Type::Integer) << usual;
        QTest::newRow("largest bigint") << u"BIGINT"_s << QVariant(std::numeric_limits<qlonglong>::max()) << usual;
        QTest::newRow("smallest bigint") << u"BIGINT"_s << QVariant(std::numeric_limits<qlonglong>::min()) << usual;
        QTest::newRow("bool") << u"INTEGER"_s << stored(true, Type::Bool) << usual;
        QTest::newRow("money") << u"BIGINT"_s << stored(QVariant::fromValue(Money::fromCents(-123456789)), Type::Money)
                               << usual;
        QTest::newRow("real") << u"REAL"_s << QVariant(1.0 / 3) << usual;
        // A REAL column in SQLite turns the integer 2 into 2.0, so it must be read as a double.
        QTest::newRow("whole number in a real column") << u"REAL"_s << QVariant(2) << usual;
        QTest::newRow("accents") << u"TEXT"_s << QVariant(u"Échéance réglée à Tlemcen, reçu n°12"_s) << usual;
        QTest::newRow("arabic") << u"TEXT"_s << QVariant(u"تذكير رقم 5: يرجى تسديد القسط"_s) << usual;
        QTest::newRow("beyond the basic plane") << u"TEXT"_s << QVariant(u"reçu 😀 𝄞"_s) << usual;
        // The literal knows its length, so the text goes on after the NUL. A reader that stopped
        // at the first zero would give "avant".
        QTest::newRow("nul character inside") << u"TEXT"_s << QVariant(QString(u"avant\0après"_s)) << usual;
        QTest::newRow("empty text") << u"TEXT"_s << QVariant(u""_s) << usual;
        QTest::newRow("control characters") << u"TEXT"_s << QVariant(u"a\tb\nc\rd\\e\\Nf\bg\fh\vi\\"_s) << usual;
        QTest::newRow("backslash N") << u"TEXT"_s << QVariant(u"\\N"_s) << usual;
        QTest::newRow("null") << u"TEXT"_s << QVariant() << usual;
        QTest::newRow("date") << u"TEXT"_s << stored(QDate(2024, 2, 29), Type::Date) << usual;
        QTest::newRow("date and time") << u"TEXT"_s
                                       << stored(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 58, 7)), Type::DateTime)
                                       << usual;
        QTest::newRow("time") << u"TEXT"_s << stored(QTime(8, 30, 1), Type::Time) << usual;
        // The length is given because the first byte is zero: taken as a C string, the array would
        // be empty.
        QTest::newRow("blob") << u"BLOB"_s << QVariant(QByteArray("\x00\x01\xff\xc3(", 5)) << usual;
        QTest::newRow("empty blob") << u"BLOB"_s << QVariant(QByteArray("")) << usual;
        // SQLite keeps a text that is no number as a text, even in an INT column. The type has to
        // be taken from each value and not from the column's declaration.
        QTest::newRow("text in an integer column") << u"INT"_s << QVariant(u"douze"_s) << usual;
        QTest::newRow("number in a text column") << u"TEXT"_s << QVariant(42) << usual;
        return;
    }
    // PostgreSQL: every type the driver decodes, as the schema declares
    // them, and the ones it reads as text.
    QTest::newRow("integer") << u"INTEGER"_s << stored(-123456, Type::Integer) << usual;
    QTest::newRow("smallint") << u"SMALLINT"_s << QVariant(-32768) << usual;
    QTest::newRow("largest bigint") << u"BIGINT"_s << QVariant(std::numeric_limits<qlonglong>::max()) << usual;
    QTest::newRow("smallest bigint") << u"BIGINT"_s << QVariant(std::numeric_limits<qlonglong>::min()) << usual;
    QTest::newRow("money") << u"BIGINT"_s << stored(QVariant::fromValue(Money::fromCents(-123456789)), Type::Money)
                           << usual;
    QTest::newRow("bool true") << u"BOOLEAN"_s << stored(true, Type::Bool) << usual;
    QTest::newRow("bool false") << u"BOOLEAN"_s << stored(false, Type::Bool) << usual;
    QTest::newRow("real") << u"DOUBLE PRECISION"_s << QVariant(1.0 / 3) << usual;
    QTest::newRow("large real") << u"DOUBLE PRECISION"_s << QVariant(-1.5e300) << usual;
    QTest::newRow("not a number") << u"DOUBLE PRECISION"_s << QVariant(u"NaN"_s) << usual;
    QTest::newRow("infinity") << u"DOUBLE PRECISION"_s << QVariant(u"-Infinity"_s) << usual;
    QTest::newRow("float4") << u"REAL"_s << QVariant(0.1) << usual;
    QTest::newRow("numeric") << u"NUMERIC(14,3)"_s << QVariant(u"-12345678901.125"_s) << usual;
    // More digits than a double can hold, so the precision policy asks for all of them. The other
    // numeric rows use other policies, since the reader has to follow the one that was set, as the
    // driver does.
    QTest::newRow("numeric, high precision") << u"NUMERIC(30,10)"_s << QVariant(u"12345678901234567890.0123456789"_s)
                                             << int(QSql::HighPrecision);
    QTest::newRow("numeric, as int64") << u"NUMERIC(14,3)"_s << QVariant(u"-9876543.875"_s)
                                       << int(QSql::LowPrecisionInt64);
    QTest::newRow("numeric, as int32") << u"NUMERIC(14,3)"_s << QVariant(u"9876.5"_s) << int(QSql::LowPrecisionInt32);
    QTest::newRow("accents") << u"VARCHAR(60)"_s << QVariant(u"Échéance réglée à Tlemcen, reçu n°12"_s) << usual;
    QTest::newRow("arabic") << u"VARCHAR(60)"_s << QVariant(u"تذكير رقم 5: يرجى تسديد القسط"_s) << usual;
    QTest::newRow("beyond the basic plane") << u"TEXT"_s << QVariant(u"reçu 😀 𝄞"_s) << usual;
    QTest::newRow("empty text") << u"TEXT"_s << QVariant(u""_s) << usual;
    // Tabs, line ends and backslashes separate or escape values in the text format of COPY. They
    // have to come back as they were stored in each of the three readings.
    QTest::newRow("control characters") << u"TEXT"_s << QVariant(u"a\tb\nc\rd\\e\\Nf\bg\fh\vi\\"_s) << usual;
    // In COPY's text format a bare \N stands for NULL. This is the text made of those two
    // characters, and it must stay a text.
    QTest::newRow("backslash N") << u"TEXT"_s << QVariant(u"\\N"_s) << usual;
    QTest::newRow("null") << u"TEXT"_s << QVariant() << usual;
    QTest::newRow("null integer") << u"INTEGER"_s << QVariant() << usual;
    QTest::newRow("date") << u"DATE"_s << stored(QDate(2024, 2, 29), Type::Date) << usual;
    QTest::newRow("date and time") << u"TIMESTAMP(3)"_s
                                   << stored(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 58, 7)), Type::DateTime)
                                   << usual;
    QTest::newRow("date and time with a zone") << u"TIMESTAMPTZ"_s << QVariant(u"2024-03-01 23:59:58.25+01"_s)
                                               << usual;
    QTest::newRow("time") << u"TIME(3)"_s << stored(QTime(8, 30, 1, 250), Type::Time) << usual;
    QTest::newRow("bytes") << u"BYTEA"_s << QVariant(QByteArray("\x00\x01\xff\xc3(\\", 6)) << usual;
    QTest::newRow("no bytes") << u"BYTEA"_s << QVariant(QByteArray("")) << usual;
    QTest::newRow("uuid, read as text") << u"UUID"_s << QVariant(u"0b8e4a7c-1d2f-4e3a-9b6c-5d4e3f2a1b0c"_s) << usual;
    QTest::newRow("interval, read as text") << u"INTERVAL"_s << QVariant(u"3 days 04:05:06"_s) << usual;
}

// Stores one value in a column of the declared type and reads it by the direct reader, by the Qt
// driver and, on PostgreSQL, by COPY. The driver's answer is the reference: the other readings
// must give the same values, types and nulls.
void TestDataset::directReadGivesTheDriversValues()
{
    QFETCH(QString, declared);
    QFETCH(QVariant, stored);
    QFETCH(int, precision);
    test::TestDatabase base;
    db::Connection& c = base.connection();
    c.exec(u"create table Valeurs (n INT, v %1)"_s.arg(declared));
    // Values given as text are cast by the server, as a literal would be.
    const QString value = declared.startsWith(u"UUID") || declared.startsWith(u"INTERVAL")
                                  || declared.startsWith(u"TIMESTAMPTZ") || declared.startsWith(u"NUMERIC")
                                  || (declared == u"DOUBLE PRECISION" && stored.metaType().id() == QMetaType::QString)
                              ? u"cast(:v as %1)"_s.arg(declared)
                              : u":v"_s;
    // Three equal rows and a fourth with NULL. A reader that kept something from one row to the
    // next would show it, above all when a NULL follows a value.
    for (int n = 1; n <= 3; ++n)
        c.exec(u"insert into Valeurs (n, v) values (:n, %1)"_s.arg(value), {{u"n"_s, n}, {u"v"_s, stored}});
    c.exec(u"insert into Valeurs (n, v) values (4, null)"_s);

    const auto readAll = [](db::RowSource& rows) {
        QVariantList values;
        while (rows.next())
            values << rows.value(0) << rows.value(1);
        if (rows.error().isValid())
            qWarning() << rows.error();
        return values;
    };
    db::Statement statement(c, u"select v, n from Valeurs order by n"_s);
    // Set before the statement runs, since it decides how the driver turns numerics into values.
    statement.query().setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy(precision));
    statement.exec();
    const std::unique_ptr<db::RowSource> direct = c.dialect().rows(statement.query());
    // Without this check the dialect could fall back on the driver's reader, and the test would
    // compare the driver with itself and pass.
    if (c.engine() == db::Engine::Sqlite)
        QVERIFY(dynamic_cast<db::SqliteRows*>(direct.get()));
    else
        QVERIFY(dynamic_cast<db::PgRows*>(direct.get()));
    const QVariantList straight = readAll(*direct);
    // The same statement once more, read through the driver.
    statement.exec();
    db::DriverRows driver(statement.query());
    const QVariantList throughQt = readAll(driver);

    const auto sameValues = [&](const QVariantList& read, const char* how) {
        // Four rows of two columns make 8 values in the order v, n. Number 0 is thus the first
        // row's v, and number 6 the v of the fourth row, which is NULL.
        QVERIFY2(read.size() == 8, how);
        QVERIFY2(read.size() == throughQt.size(), how);
        for (qsizetype i = 0; i < read.size(); ++i) {
            const QVariant& a = read[i];
            const QVariant& b = throughQt[i];
            if (a.isNull() && b.isNull())
                continue; // NULL: the dataset keeps an invalid value for either
            QVERIFY2(a.metaType() == b.metaType(), how);
            // NaN is not equal to itself, so it needs its own test.
            if (a.metaType().id() == QMetaType::Double && std::isnan(a.toDouble()))
                QVERIFY2(std::isnan(b.toDouble()), how);
            else
                QVERIFY2(a == b, qPrintable(u"%1: %2 instead of %3"_s.arg(QLatin1StringView(how), a.toString(),
                                                                         b.toString())));
            // Two texts can be equal while one is null and the other empty. The difference counts
            // because a null text is bound as NULL.
            QVERIFY2(a.toString().isNull() == b.toString().isNull(), how);
        }
        QVERIFY2(read[6].isNull(), how);
        QVERIFY2(stored.isNull() || !read[0].isNull(), how);
    };
    sameValues(straight, "read straight");

    // Read again by COPY, from the columns of the driver's read (once the
    // driver has taken the end of its query: another statement run after).
    if (c.engine() == db::Engine::Postgres) {
        const QSqlRecord columns = statement.query().record();
        QCOMPARE(c.scalar(u"select count(*) from Valeurs"_s).toInt(), 4);
        QSqlDatabase database = c.database();
        // COPY is not run through the prepared query, so the policy has to be set on the
        // connection. QSqlDatabase objects are handles to one shared connection: the change made
        // here would stay, which is why the usual policy is put back.
        const QSql::NumericalPrecisionPolicy usual = database.numericalPrecisionPolicy();
        database.setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy(precision));
        bool again = false;
        const auto copied =
            c.dialect().rowsAgain(database, u"select v, n from Valeurs order by n"_s, columns, again);
        QVERIFY(copied);
        QVERIFY(dynamic_cast<db::PgCopyRows*>(copied.get()));
        const QVariantList byCopy = readAll(*copied);
        database.setNumericalPrecisionPolicy(usual);
        QVERIFY(!copied->error().isValid());
        sameValues(byCopy, "read by COPY");
    }
}

// A query that fails halfway must not leave the dataset with half of the new rows. The error
// reaches the caller, and rows, cursor and connection stay usable. The last part runs the same
// failure through the readers directly, and then without parameters.
void TestDataset::failedReadLeavesTheRows()
{
    // An overflow on the fifth row, after four were read: the engine's
    // error is raised and the rows read before stay as they were.
    Env e;
    for (int n = 1; n <= 8; ++n)
        test::insertRow(e.c(), "Debiteur", {{u"Num_Client"_s, 7}, {u"Num_Debiteur"_s, n}, {u"Nom"_s, u"N%1"_s.arg(n)}});
    // -9223372036854775807 - 1 is the smallest 64-bit integer, and its absolute value does not fit
    // in 64 bits, so abs() fails. It happens on the row whose number is :panne, so 0 lets all rows
    // through and 5 fails on the fifth.
    const QString sql = u"select Num_Client, Num_Debiteur, Nom, abs(case when Num_Debiteur = :panne then "
                        "-9223372036854775807 - 1 else Num_Debiteur end) as Valeur from Debiteur "
                        "where Num_Client = 7 order by Num_Client, Num_Debiteur"_s;
    auto ds = e.dataset("Debiteur", sql);
    ds->setParam(u"panne"_s, 0);
    ds->open();
    QCOMPARE(ds->recordCount(), 8);
    // Off the first row, so that a cursor that went back to the start would be noticed.
    ds->moveTo(2);

    ds->setParam(u"panne"_s, 5);
    const QString error = errorOf([&] { ds->refresh(); });
    QVERIFY(!error.isEmpty());
    if (e.c().engine() == db::Engine::Sqlite)
        QCOMPARE(error, u"integer overflow"_s);
    QCOMPARE(ds->recordCount(), 8);
    QCOMPARE(ds->recNo(), 2);
    QCOMPARE(ds->value(7, fieldOf(*ds, "Nom")), QVariant(u"N8"_s));
    QCOMPARE(e.c().transactionDepth(), 0);

    // The statement is still good for the next read.
    ds->setParam(u"panne"_s, 0);
    ds->refresh();
    QCOMPARE(ds->recordCount(), 8);
    QCOMPARE(ds->value(7, fieldOf(*ds, "Valeur")).toLongLong(), 8);

    // It did fail part way: four rows came before the error. (Sent as it
    // is: PostgreSQL runs a prepared statement to its end before its first
    // row, and fails it whole.)
    // The value is worked out as each row goes out, after the rows are sorted.
    const QString failing =
        u"select Num_Client, Num_Debiteur, Nom, abs(case when Num_Debiteur = 5 then -9223372036854775807 - 1 "
        "else Num_Debiteur end) as Valeur from (select * from Debiteur where Num_Client = 7 "
        "order by Num_Client, Num_Debiteur %1) t"_s.arg(e.c().engine() == db::Engine::Sqlite ? u"limit -1 offset 0"_s
                                                                                            : u"offset 0"_s);
    {
        QSqlQuery query(e.c().database());
        query.setForwardOnly(true);
        QVERIFY(query.exec(failing));
        const auto rows = e.c().dialect().rows(query);
        if (e.c().engine() == db::Engine::Sqlite)
            QVERIFY(dynamic_cast<db::SqliteRows*>(rows.get()));
        else
            QVERIFY(dynamic_cast<db::PgRows*>(rows.get()));
        int read = 0;
        while (rows->next())
            ++read;
        // Debtors 1 to 4 were given before the fifth failed. next() returns false for the error as
        // it does for the end, so a reader's caller has to look at error() to tell them apart.
        QCOMPARE(read, 4);
        if (e.c().engine() == db::Engine::Sqlite)
            QCOMPARE(rows->error().databaseText(), u"integer overflow"_s);
        else
            QVERIFY2(rows->error().databaseText().endsWith(u"(22003)"_s), qPrintable(rows->error().databaseText()));
    }

    // The same without parameters (PostgreSQL sends it as it is, unprepared).
    auto plain = e.dataset("Debiteur", failing);
    const QString plainError = errorOf([&] { plain->open(); });
    QCOMPARE(plainError, error);
    // Either outcome of a failed first open will do, as long as no rows are shown.
    QVERIFY(!plain->isActive() || plain->recordCount() == 0);
    QCOMPARE(e.c().transactionDepth(), 0);
    // Inside a transaction: raised, and the transaction can be rolled back.
    e.c().begin();
    QCOMPARE(errorOf([&] { plain->open(); }), error);
    e.c().rollback();
    ds->refresh();
    QCOMPARE(ds->recordCount(), 8);
}

void TestDataset::abandonedReadLeavesTheConnectionReady()
{
    // Rows left unread (a reader dropped after two of them): the connection
    // runs its next statements, the same one included, as if they had been.
    Env e;
    for (int n = 1; n <= 50; ++n)
        test::insertRow(e.c(), "Debiteur", {{u"Num_Client"_s, 3}, {u"Num_Debiteur"_s, n}, {u"Nom"_s, u"N%1"_s.arg(n)}});
    const QString sql = u"select Num_Debiteur, Nom from Debiteur where Num_Client = :c order by Num_Debiteur"_s;
    // Runs the query and stops after the wanted number of names. The size is tested before next(),
    // so no row beyond them is asked for. The reader and then the statement are destroyed on
    // return, with the other rows still unread.
    const auto readSome = [&](int wanted) {
        db::Statement statement(e.c(), sql);
        statement.query().bindValue(u":c"_s, 3);
        statement.exec();
        const auto rows = e.c().dialect().rows(statement.query());
        QStringList names;
        while (names.size() < wanted && rows->next())
            names << rows->value(1).toString();
        return names;
    };
    QCOMPARE(readSome(2), (QStringList{u"N1"_s, u"N2"_s}));
    QCOMPARE(e.c().scalar(u"select count(*) from Debiteur where Num_Client = 3"_s).toInt(), 50);
    // Asks for more than there is, so it reads to the end: all 50 rows have to be there, starting
    // from the first and not from where the dropped reader had stopped.
    QCOMPARE(readSome(1000).size(), 50);
    QCOMPARE(readSome(1), QStringList{u"N1"_s});
    // The dataset uses the same text as the dropped readings, so it may well get the same prepared
    // statement, and must read it from the start.
    auto ds = e.dataset("Debiteur", sql);
    ds->setParam(u"c"_s, 3);
    ds->open();
    QCOMPARE(ds->recordCount(), 50);
    QCOMPARE(ds->value(49, fieldOf(*ds, "Nom")), QVariant(u"N50"_s));
}

void TestDataset::listReadAgainComesByCopy()
{
    // On PostgreSQL a SELECT without parameters read again comes by COPY
    // (the statement the server ran says so) with the same rows; not inside
    // a transaction, not once the table has another column (read through the
    // driver, the new column in), not for a statement COPY refuses. A failure
    // part way is raised as the driver's read raises it and leaves the rows
    // and the connection as they were; a COPY dropped before its end leaves
    // the connection ready.
    Env e;
    db::Connection& c = e.c();
    const bool pg = c.engine() == db::Engine::Postgres;
    c.exec(u"create table Relu (n INT, t VARCHAR(40))"_s);
    // Holds the number of the row that is to fail. The failure can thus be switched on and off by
    // data, while the text of the dataset's query, and with it the way it is read again, stays the
    // same.
    c.exec(u"create table Panne (k INT)"_s);
    c.exec(u"insert into Panne (k) values (0)"_s);
    c.exec(u"insert into Relu (n, t) values (1, 'un'), (2, null), (3, 'trois\ttab\\N'), (4, '')"_s);
    // current_query() gives the text of the statement the server is running, so each row carries
    // the proof of how it was fetched. SQLite has no such function and gets a constant, which lets
    // the rest of the test run there unchanged.
    const QString sent = pg ? u"current_query()"_s : u"'select'"_s;
    Dataset ds(c, u"Relu"_s);
    ds.setSql(u"select n, t, abs(case when n = (select k from Panne) then -9223372036854775807 - 1 else n end) "
              "as v, %1 as q from Relu order by n"_s.arg(sent));
    // Writes a NULL as NULL and a text between brackets, so that an empty text, shown as [],
    // cannot be taken for a NULL.
    const auto rowsOf = [](const Dataset& d) {
        QStringList out;
        for (int r = 0; r < d.recordCount(); ++r) {
            const QVariant t = d.value(r, fieldOf(d, "t"));
            out << u"%1 %2 %3"_s.arg(d.value(r, fieldOf(d, "n")).toInt())
                       .arg(t.isNull() ? u"NULL"_s : u"[%1]"_s.arg(t.toString()))
                       .arg(d.value(r, fieldOf(d, "v")).toLongLong());
        }
        return out;
    };
    const auto sentBy = [](const Dataset& d) {
        return d.value(0, fieldOf(d, "q")).toString().trimmed().startsWith(u"copy", Qt::CaseInsensitive) ? "copy"
                                                                                                      : "select";
    };
    const QStringList expected{u"1 [un] 1"_s, u"2 NULL 2"_s, u"3 [trois\ttab\\N] 3"_s, u"4 [] 4"_s};
    const char* again = pg ? "copy" : "select";

    ds.open();
    QCOMPARE(rowsOf(ds), expected);
    // The first read goes through the driver, which also tells the types of the columns. The
    // second one can use COPY, even after a close() in between.
    QCOMPARE(sentBy(ds), "select");
    ds.close();
    ds.open();
    QCOMPARE(rowsOf(ds), expected);
    QCOMPARE(sentBy(ds), again);
    ds.refresh();
    QCOMPARE(sentBy(ds), again);
    QCOMPARE(ds.value(2, fieldOf(ds, "t")).metaType(), QMetaType::fromType<QString>());

    // The dataset has been read before, but a transaction is open, so the SELECT is sent as such.
    // After the rollback COPY is used again.
    c.begin();
    ds.refresh();
    QCOMPARE(rowsOf(ds), expected);
    QCOMPARE(sentBy(ds), "select");
    c.rollback();
    ds.refresh();
    QCOMPARE(sentBy(ds), again);

    // A failure on the third row: the driver's error, the rows kept.
    const QString failure = [&] {
        c.exec(u"update Panne set k = 3"_s);
        Dataset fresh(c, u"Relu"_s);
        fresh.setSql(ds.sql());
        return errorOf([&] { fresh.open(); });
    }();
    QVERIFY(!failure.isEmpty());
    QCOMPARE(errorOf([&] { ds.refresh(); }), failure);
    QCOMPARE(rowsOf(ds), expected);
    QCOMPARE(c.transactionDepth(), 0);
    c.exec(u"update Panne set k = 0"_s);
    ds.refresh();
    QCOMPARE(rowsOf(ds), expected);
    QCOMPARE(sentBy(ds), again);

    // Another column in the table: read through the driver, then by COPY.
    Dataset star(c, u"Relu"_s);
    star.setSql(u"select r.*, %1 as q from Relu r order by n"_s.arg(sent));
    star.open();
    star.refresh();
    QCOMPARE(sentBy(star), again);
    // "r.*" now gives one column more than the columns remembered from the last read. The next
    // refresh must notice it, read through the driver and learn the new ones, and the one after
    // that can use COPY again. Existing rows get the default of 7.
    c.exec(u"alter table Relu add column extra INT default 7"_s);
    star.refresh();
    QCOMPARE(sentBy(star), "select");
    QCOMPARE(star.recordCount(), 4);
    QCOMPARE(star.value(3, fieldOf(star, "extra")).toInt(), 7);
    star.refresh();
    QCOMPARE(sentBy(star), again);
    QCOMPARE(star.value(0, fieldOf(star, "extra")).toInt(), 7);

    if (!pg)
        return;
    // A statement COPY refuses is read through the driver, every time.
    Dataset shown(c, u"Zone"_s);
    shown.setSql(u"show timezone"_s);
    // Opened three times, since the second and third would be the ones to try COPY. The refusal
    // must not show: one row comes each time.
    for (int i = 0; i < 3; ++i) {
        shown.close();
        shown.open();
        QCOMPARE(shown.recordCount(), 1);
        QVERIFY(!shown.value(0, 0).toString().isEmpty());
    }

    // A COPY dropped after its first row.
    c.exec(u"insert into Relu (n, t) select i, 'ligne ' || i from generate_series(10, 5009) i"_s);
    const QString many = u"select n, t from Relu order by n"_s;
    QSqlRecord columns;
    {
        QSqlQuery first(c.database());
        QVERIFY(first.exec(many));
        columns = first.record();
    }
    // Dropped once after one row and once before any. Each reader is destroyed at the end of its
    // turn, so the second turn already needs a connection that is ready.
    for (int wanted : {1, 0}) {
        bool retry = false;
        auto rows = c.dialect().rowsAgain(c.database(), many, columns, retry);
        QVERIFY(rows);
        for (int i = 0; i < wanted; ++i)
            QVERIFY(rows->next());
        if (wanted)
            QCOMPARE(rows->value(1).toString(), u"un"_s);
    }
    QCOMPARE(c.scalar(u"select count(*) from Relu"_s).toInt(), 5004);
    ds.refresh();
    QCOMPARE(rowsOf(ds).mid(0, 4), expected);
}

// Moving in a master reads the detail again with other parameters. Each reading should reuse the
// statement prepared first, also after an empty result and after a close, and should never show
// rows of the client before.
void TestDataset::rereadsReuseTheirStatements()
{
    // A detail read again on each move of its master, empty results among
    // them, then both closed and opened again: the right rows every time,
    // from the statements prepared the first time.
    Env e;
    auto clients = e.clients();
    auto debtors = e.dataset("Debiteur", u"select * from Debiteur where Num_Client = :Num_Client order by Num_Debiteur"_s);
    debtors->setMaster(clients.get(), {u"Num_Client"_s});
    const auto names = [&] {
        QStringList out;
        for (int r = 0; r < debtors->recordCount(); ++r)
            out << debtors->value(r, fieldOf(*debtors, "Nom")).toString();
        return out;
    };
    const QList<QStringList> expected{{u"D11"_s, u"D12"_s}, {u"D21"_s}, {}};
    // Goes through clients 1, 2 and 3. The next() of the last turn stays on client 3, so prior()
    // leads to client 2: a result with a row right after an empty one.
    const auto walk = [&] {
        clients->first();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(names(), expected[i]);
            clients->next();
        }
        clients->prior();
        QCOMPARE(names(), expected[1]);
    };
    clients->open();
    debtors->open();
    walk();
    // Taken after one complete walk, when each text in use has been prepared. It must not have
    // grown after a second walk and a reopening.
    const int prepared = e.c().preparedCount();
    walk();
    clients->close();
    debtors->close();
    clients->open();
    debtors->open();
    walk();
    QCOMPARE(e.c().preparedCount(), prepared);
}

void TestDataset::repeatedTextsAreKeptOnce()
{
    // A column of codes met once each beside a column of three names: the
    // names are kept once all the way down, the codes each as read.
    constexpr int Rows = 3000;
    Env e;
    insertNumbered(e.c(), Rows, u"Num_Client, Num_Debiteur, Nom, Num_Code"_s,
                   u"4, i, 'NOM ' || cast(i % 3 as varchar(10)), 'C' || cast(i as varchar(10))"_s);
    auto ds = e.dataset("Debiteur", u"select * from Debiteur where Num_Client = 4 order by Num_Debiteur"_s);
    ds->open();
    QCOMPARE(ds->recordCount(), Rows);
    const int name = fieldOf(*ds, "Nom");
    const int code = fieldOf(*ds, "Num_Code");
    // Gives the address of the characters, not the characters: two values with the same address
    // share one buffer. It is only compared, never read through. The field has to hold a QString,
    // since the cast does not check it.
    const auto storage = [&](int row, int field) {
        const QVariant v = ds->value(row, field);
        return static_cast<const QString*>(v.constData())->constData();
    };
    // Row r holds debtor r + 1 and thus the name "NOM " followed by (r + 1) % 3. These rows are
    // all multiples of 3, so they hold NOM 1 and share the buffer of row 0. The codes are compared
    // by value alone.
    for (int row : {3, 999, 1500, Rows - 3}) {
        QCOMPARE(ds->value(row, name), QVariant(u"NOM %1"_s.arg((row + 1) % 3)));
        QCOMPARE(storage(row, name), storage(row % 3, name));
        QCOMPARE(ds->value(row, code), QVariant(u"C%1"_s.arg(row + 1)));
    }
    // Different names must not share a buffer: row 0 holds NOM 1 and row 1 holds NOM 2.
    QVERIFY(storage(0, name) != storage(1, name));
}

// Makes the program's main() with a QCoreApplication and no window system, which these tests do
// not need. The moc file has to be included because the class with Q_OBJECT is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
