// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The data module's connection: the version gate, the settings it connects
// with, the per-database password key, the company's mail password and the
// report datasets.
#include "tst_data1_fixture.h"

#include "core/RecordPassword.h"
#include "core/Rights.h"
#include "db/Error.h"
#include "sys/Secrets.h"
#include "sys/Settings.h"
#include "widgets/Abort.h"

#include <QRegularExpression>
#include <QSqlQuery>

using namespace data1test;
using tulm::widgets::ScriptedMessages;

// Each test works on its own Fixture or TData1, but the workstation folder, the message script and
// the program date are shared by the whole run. cleanup resets the last two only, so a test that
// depends on a setting writes it first.
class TestData1Connect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void rightsAreFalseAtCreation();
    void versionGate_data();
    void versionGate();
    void connectionResetsHandOverState();
    void disconnectClosesUserAndConfiguration();
    void connectsWithTheWorkstationSettings();
    void embeddedEngineHasNoOtherServer();
    void pass1KeyIsMadeOnceAndKept();
    void pass1KeyIsMadeOnceBetweenWorkstations();
    void mailPasswordIsStoredEncrypted();
    void reportDatasetsExposeTheirColumns();

private:
    // The stamp of t_configuration and something that changes whenever the
    // row is written (the row version on PostgreSQL, the rows changed by the
    // module's connection on SQLite).
    QDateTime stamp(Fixture& f);
    // On SQLite this needs C1 to be open, as the count belongs to that connection.
    QString rowVersion(Fixture& f);

    // A member, so that the folder given to isolateWorkstation lasts as long as the tests do.
    QTemporaryDir m_config;
    ScriptedMessages m_messages;
    // Declared after m_messages and therefore destroyed before it, so the scope never outlives the
    // script it was built on.
    std::unique_ptr<tulm::widgets::ScopedMessages> m_scope;
};

void TestData1Connect::initTestCase()
{
    isolateWorkstation(m_config);
    m_scope = std::make_unique<tulm::widgets::ScopedMessages>(m_messages);
}

void TestData1Connect::cleanup()
{
    // The program date is static and would carry over into the next test or data row.
    TData1::setProgramDate(QDate());
    // Assigned in place: m_scope was built on this very object, so the script is emptied and not
    // replaced by another one.
    m_messages = ScriptedMessages();
}

QDateTime TestData1Connect::stamp(Fixture& f)
{
    // The column is asked for as a DateTime so that both engines give a comparable value. A null
    // stamp comes out as an invalid QDateTime, which is what the first comparison value of
    // versionGate is too.
    return f.row(QStringLiteral("select date_mise_a_jour from t_configuration"), {tulm::db::Type::DateTime})
        .value(0)
        .toDateTime();
}

QString TestData1Connect::rowVersion(Fixture& f)
{
    // xmin is the transaction that wrote the row version, so it changes even when an update stores
    // the same values.
    if (tulm::test::TestDatabase::engine() == tulm::db::Engine::Postgres)
        return f.scalar(QStringLiteral("select xmin::text from t_configuration")).toString();
    // total_changes counts from the opening of a connection, so it has to be asked on C1 itself.
    // The result is 0 when connecting wrote nothing.
    return f.d().C1.scalar(QStringLiteral("select total_changes()")).toString();
}

void TestData1Connect::rightsAreFalseAtCreation()
{
    TData1 data;
    // Creating a TData1 makes it the one that the global Data1 points to.
    QCOMPARE(Data1, &data);
    int found = 0;
    for (const QString& name : tulm::core::rightNames()) {
        bool* r = data.right(name);
        QVERIFY2(r, qPrintable(name));
        QVERIFY2(!*r, qPrintable(name));
        ++found;
    }
    // Guards against names being added or dropped without RightCount following.
    QCOMPARE(found, tulm::core::RightCount);
    QCOMPARE(data.right(u"B_Client"), nullptr); // a button, not a right
    QCOMPARE(data.right(u"client_ajoutter"), nullptr); // names are exact
    // right returns a pointer to the member itself, so a change made through the field is seen
    // through the name.
    data.Debiteur_Modifier = true;
    QCOMPARE(*data.right(u"Debiteur_Modifier"), true);
}

void TestData1Connect::versionGate_data()
{
    QTest::addColumn<int>("stampOffset"); // days from the program date; 9999 for no stamp
    QTest::addColumn<bool>("accepted");
    // With the program date of 2026-03-15, the rows give no stamp, 2026-02-13, 2026-03-15 and
    // 2026-03-16. Only a stamp later than the program is refused.
    QTest::newRow("no stamp yet: stamped") << 9999 << true;
    QTest::newRow("older program stamped it: stamped") << -30 << true;
    QTest::newRow("same program: nothing written") << 0 << true;
    QTest::newRow("newer program stamped it: refused") << 1 << false;
}

void TestData1Connect::versionGate()
{
    QFETCH(int, stampOffset);
    QFETCH(bool, accepted);
    const QDate program(2026, 3, 15);
    TData1::setProgramDate(program);
    tulm::sys::Settings().setValue(tulm::sys::keys::Update_Site, QStringLiteral("https://127.0.0.1/maj"));

    Fixture f({QStringLiteral("agent1")}, false);
    // A first connection makes the database's own key, so that the gate's
    // connection below has nothing else to write.
    f.d().connectTo(f.database().params());
    // Closed so that the connectTo under test starts anew, after the stamp left by this first
    // connection has been overwritten below.
    f.d().C1.close();
    // The stamp is a date at midnight, the same form the gate writes, so equal days compare as
    // equal.
    const QDateTime before = stampOffset == 9999 ? QDateTime() : QDateTime(program.addDays(stampOffset), QTime(0, 0));
    f.setup().exec(QStringLiteral("update t_configuration set date_mise_a_jour = :d"),
                   {{QStringLiteral("d"), before.isValid() ? QVariant(before) : QVariant()}});
    // Nothing to read on SQLite here: C1 is closed, and its count starts again at zero with the
    // next connection.
    const QString versionBefore =
        tulm::test::TestDatabase::engine() == tulm::db::Engine::Postgres ? rowVersion(f) : QString();
    QDate shown;
    f.d().onProgramDate = [&](QDate d) { shown = d; };

    // A refusal arrives as an Abort exception, which is caught so that the state left behind can
    // be examined.
    bool aborted = false;
    try {
        f.d().connectTo(f.database().params());
    } catch (const tulm::widgets::Abort&) {
        aborted = true;
    }
    // The date is announced and kept in Mise_a_jour whether or not the gate then accepts the
    // database.
    QCOMPARE(shown, program);
    QCOMPARE(f.d().Mise_a_jour, QDateTime(program, QTime(0, 0)));

    if (accepted) {
        QVERIFY(!aborted);
        QVERIFY(!f.d().Terminer);
        QVERIFY(f.d().C1.isOpen());
        QVERIFY(m_messages.said().isEmpty());
        QVERIFY(f.d().utilisateur.isActive());
        QVERIFY(f.d().t_configuration.isActive());
        // An older or missing stamp is raised to the program date; an equal one stays as it was.
        QCOMPARE(stamp(f), stampOffset == 0 ? before : QDateTime(program, QTime(0, 0)));
        // The equal stamp alone would not reveal an update that wrote the same date again, so the
        // row version is compared as well.
        if (stampOffset == 0) {
            if (tulm::test::TestDatabase::engine() == tulm::db::Engine::Postgres)
                QCOMPARE(rowVersion(f), versionBefore);
            else
                QCOMPARE(rowVersion(f), QStringLiteral("0"));
        }
    } else {
        // A refusal must leave nothing half open: the connection and both datasets are closed, and
        // Terminer is set.
        QVERIFY(aborted);
        QVERIFY(f.d().Terminer);
        QVERIFY(!f.d().C1.isOpen());
        QVERIFY(!f.d().utilisateur.isActive());
        QVERIFY(!f.d().t_configuration.isActive());
        // Exactly one message is expected, and it carries the address stored under Update_Site
        // above.
        const QList<ScriptedMessages::Said> expected{
            {ScriptedMessages::Inform, QStringLiteral("Charger la Mise a jour depuis https://127.0.0.1/maj .")}};
        QCOMPARE(m_messages.said(), expected);
        // A refused program must not lower the stamp, or the next old workstation would be let in.
        QCOMPARE(stamp(f), before);
        if (tulm::test::TestDatabase::engine() == tulm::db::Engine::Postgres)
            QCOMPARE(rowVersion(f), versionBefore);
    }
}

void TestData1Connect::connectionResetsHandOverState()
{
    Fixture f({QStringLiteral("agent1")}, false);
    TData1& d = f.d();
    // Everything is set to the opposite of what a connection should leave, so a reset that is
    // skipped shows up.
    d.Date_Paiement_Debiteur = d.Paiement_utilisateur_Tous = d.Client_Prospecteur = d.edit_observation = true;
    d.Client_Ajoutter = true; // not one of the rights a connection clears
    d.Look_debiteur = QStringLiteral("Echeance");
    d.Rech_Scheduler = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    d.connectTo(f.database().params());
    QVERIFY(!d.Date_Paiement_Debiteur);
    QVERIFY(!d.Paiement_utilisateur_Tous);
    QVERIFY(!d.Client_Prospecteur);
    QVERIFY(!d.edit_observation);
    QVERIFY(d.Client_Ajoutter);
    QVERIFY(d.Look_debiteur.isEmpty());
    // The start value lies in the year 2000. The margin of 60 seconds allows for the time that
    // connecting takes.
    QVERIFY(qAbs(d.Rech_Scheduler.secsTo(QDateTime::currentDateTime())) < 60);
    // The current user after connecting is the first row of the user table.
    QCOMPARE(d.currentUser(), QStringLiteral("agent1"));
}

void TestData1Connect::disconnectClosesUserAndConfiguration()
{
    Fixture f;
    QVERIFY(f.d().utilisateur.isActive());
    QVERIFY(f.d().t_configuration.isActive());
    // Only the connection is closed here; the datasets have to follow by themselves, and with no
    // user row left currentUser is empty.
    f.d().C1.close();
    QVERIFY(!f.d().utilisateur.isActive());
    QVERIFY(!f.d().t_configuration.isActive());
    QCOMPARE(f.d().currentUser(), QString());
}

void TestData1Connect::connectsWithTheWorkstationSettings()
{
    Fixture f({QStringLiteral("agent1")}, false);
    const tulm::db::ConnectionParams& p = f.database().params();
    tulm::sys::Settings settings;
    QString server = QStringLiteral("127.0.0.1");
    if (p.engine == tulm::db::Engine::Postgres) {
        settings.setValue(tulm::sys::keys::Engine, tulm::sys::engines::PostgreSQL.toString());
        settings.setValue(tulm::sys::keys::Server_Port, p.port);
        settings.setValue(tulm::sys::keys::Db_User, p.user);
        // The password goes through Secrets and not through Settings like the other values, and
        // Connect_MSSQL has to fetch it from there.
        tulm::sys::Secrets::instance().write(tulm::sys::keys::Db_Password, p.password);
        server = p.host;
    } else {
        settings.setValue(tulm::sys::keys::Engine, tulm::sys::engines::SQLite.toString());
        settings.setValue(tulm::sys::keys::Data_Folder, p.dataFolder);
    }
    f.d().Connect_MSSQL(server, p.database);
    QVERIFY(f.d().C1.isOpen());
    QCOMPARE(f.d().C1.params().database, p.database);
    QCOMPARE(f.d().C1.engine(), p.engine);
    QVERIFY(f.d().utilisateur.isActive());

    // A database that does not exist is refused with the connection's error.
    QVERIFY_THROWS_EXCEPTION(tulm::db::Error, f.d().Connect_MSSQL(server, QStringLiteral("tulm_absente")));
    // The failed attempt also ends the earlier connection, so the module is not left on the
    // previous database.
    QVERIFY(!f.d().C1.isOpen());
}

void TestData1Connect::embeddedEngineHasNoOtherServer()
{
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Sqlite)
        QSKIP("the embedded engine only");
    Fixture f({QStringLiteral("agent1")}, false);
    tulm::sys::Settings settings;
    settings.setValue(tulm::sys::keys::Engine, tulm::sys::engines::SQLite.toString());
    settings.setValue(tulm::sys::keys::Data_Folder, f.database().params().dataFolder);
    try {
        // The database does exist in the local folder, so a module that ignored the address would
        // open it and seem to have reached the other server.
        f.d().Connect_MSSQL(QStringLiteral("192.168.1.20"), f.database().params().database);
        QFAIL("connected to another server");
    } catch (const tulm::db::Error& e) {
        QCOMPARE(e.kind(), tulm::db::Error::Kind::Connection);
        QVERIFY(e.message().contains(QStringLiteral("192.168.1.20")));
    }
    QVERIFY(!f.d().C1.isOpen());
}

void TestData1Connect::pass1KeyIsMadeOnceAndKept()
{
    Fixture f;
    const QString key = f.scalar(QStringLiteral("select value from tulm_meta where name = 'pass1_key'")).toString();
    // 64 lower-case hex digits, which is a key of 32 bytes.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch());

    f.d().C1.close();
    f.d().connectTo(f.database().params());
    QCOMPARE(f.scalar(QStringLiteral("select value from tulm_meta where name = 'pass1_key'")).toString(), key);

    // The module's passwords are those of that key.
    const QString code = QStringLiteral("C2021030057");
    // The stored text has to be decoded from hex first: the key is the 32 bytes, not the 64
    // characters.
    QCOMPARE(f.d().pass1(code), tulm::core::pass1(QByteArray::fromHex(key.toLatin1()), code));
    // The password is text and keeps its leading zeros, so it has six digits for any value.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(f.d().pass1(code)).hasMatch());

    // Another database has another key, so the same code gives (almost
    // always) another password.
    Fixture other;
    const QString otherKey =
        other.scalar(QStringLiteral("select value from tulm_meta where name = 'pass1_key'")).toString();
    QVERIFY(otherKey != key);
}

// Another workstation makes the key while this one is connecting to the same
// new database: this one takes that key rather than replacing it.
void TestData1Connect::pass1KeyIsMadeOnceBetweenWorkstations()
{
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Postgres)
        QSKIP("SQLite lets one writer at a time in: there is no race to lose");
    Fixture f({QStringLiteral("agent1")}, false);
    TData1::setProgramDate(QDate(2026, 3, 15));
    f.d().connectTo(f.database().params()); // stamps the database, so reconnecting writes nothing
    f.d().C1.close();
    // Removing the key puts the database back in the state of a new one, while the stamp stays
    // current.
    f.setup().exec(QStringLiteral("delete from tulm_meta where name = 'pass1_key'"));
    // 32 times two digits gives the 64 of a real key, in a pattern that is easy to recognise in
    // the result.
    const QString theirs = QStringLiteral("ab").repeated(32);
    const OtherWorkstation other(
        f.database().params(), QStringLiteral("update t_configuration set Der_Num_Debiteur = 1"),
        QStringLiteral("insert into tulm_meta (name, value) values ('pass1_key', '%1')").arg(theirs),
        [&] { f.d().connectTo(f.database().params()); });
    QVERIFY2(other.failure.isEmpty(), qPrintable(other.failure));
    // Without a wait the two would not have overlapped, and the test would pass without having
    // tried the race.
    QVERIFY(other.sawWait);
    QCOMPARE(f.scalar(QStringLiteral("select value from tulm_meta where name = 'pass1_key'")).toString(), theirs);
    const QString code = QStringLiteral("P202603001");
    // The stored key is not enough: the module must also compute with it, and not with a key it
    // made itself before losing the race.
    QCOMPARE(f.d().pass1(code), tulm::core::pass1(QByteArray::fromHex(theirs.toLatin1()), code));
}

void TestData1Connect::mailPasswordIsStoredEncrypted()
{
    Fixture f;
    Dataset& s = f.d().societe;
    s.open();
    QCOMPARE(f.d().societeMailPassword(), QString());

    f.d().setSocieteMailPassword(QStringLiteral("s3cret-Mél"));
    // Setting the password only puts the dataset in edit mode; nothing reaches the table before
    // post.
    QCOMPARE(s.state(), Dataset::Edit);
    s.post();
    const QString stored = f.scalar(QStringLiteral("select gmail_password from societe")).toString();
    QVERIFY(!stored.isEmpty());
    // Looks for the plain ASCII part, which would show up in any readable form of the password.
    QVERIFY(!stored.contains(QStringLiteral("s3cret")));

    // Closing and opening again makes the dataset read the stored value back from the table.
    s.close();
    s.open();
    QCOMPARE(f.d().societeMailPassword(), QStringLiteral("s3cret-Mél"));

    // A value that this workstation's key cannot open is reported, not
    // passed off as a password.
    f.setup().exec(QStringLiteral("update societe set gmail_password = :p"),
                   {{QStringLiteral("p"), QString(stored.left(stored.size() - 4) + QStringLiteral("AAAA"))}});
    // The damaged value was written through the setup connection, so the open dataset still holds
    // the old one until it is refreshed. The damage keeps the length and changes only the last
    // four characters.
    s.refresh();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.d().societeMailPassword());

    // Clearing it stores nothing.
    f.d().setSocieteMailPassword(QString());
    s.post();
    // Clearing works although the value in place cannot be decrypted, so a user can always get out
    // of that state. The column becomes null, not an encrypted empty text.
    QVERIFY(f.scalar(QStringLiteral("select gmail_password from societe")).isNull());
}

void TestData1Connect::reportDatasetsExposeTheirColumns()
{
    // No database is connected here: the datasets and their column names have to be available
    // without one.
    TData1 data;
    QCOMPARE(TData1::reportDatasetNames().size(), 15);
    for (const QString& name : TData1::reportDatasetNames()) {
        Dataset* d = data.reportDataset(name);
        QVERIFY2(d, qPrintable(name));
        // A report name is the dataset's own name behind "B_", so renaming a dataset also changes
        // the name reports use.
        QCOMPARE(QString(u"B_" + d->name()), name);
        QVERIFY2(!data.reportDatasetFields(name).isEmpty(), qPrintable(name));
    }
    const QStringList societe = data.reportDatasetFields(QStringLiteral("B_societe"));
    QVERIFY(societe.contains(QStringLiteral("societe")));
    QVERIFY(societe.contains(QStringLiteral("gmail_user")));
    // The password column is held back from reports, in any spelling, while the mail user stays
    // available.
    QVERIFY(!societe.contains(QStringLiteral("gmail_password"), Qt::CaseInsensitive));
    QVERIFY(data.reportDatasetFields(QStringLiteral("B_Personnel_Conge")).contains(QStringLiteral("Nombre_Jour")));
    QVERIFY(data.reportDatasetFields(QStringLiteral("B_Order_Virement")).contains(QStringLiteral("M_Letre")));
    // An unknown name gives a null pointer and an empty list, not an error, so a caller has to
    // test the result.
    QCOMPARE(data.reportDataset(QStringLiteral("B_Client")), nullptr);
    QVERIFY(data.reportDatasetFields(QStringLiteral("B_Client")).isEmpty());
}

QTEST_GUILESS_MAIN(TestData1Connect)
#include "tst_data1_connect.moc"
