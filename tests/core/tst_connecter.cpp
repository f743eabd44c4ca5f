// TULM_DATABASE_TEST: the login form against the engine of the test run (the
// files of a data folder on SQLite, the private cluster on PostgreSQL).
#include "core/ConnectionList.h"
#include "core/Passwords.h"
#include "core/U_Connecter.h"
#include "core/U_Data1.h"
#include "net/LanDiscovery.h"
#include "core/schema/AppSchema.h"
#include "support/TestDatabase.h"
#include "sys/Secrets.h"
#include "sys/Settings.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace tulm;
using widgets::ScriptedMessages;

namespace {

bool onPostgres()
{
    return test::TestDatabase::engine() == db::Engine::Postgres;
}

// The server of the test run as the form knows it.
QString serverAddress()
{
    return onPostgres() ? qEnvironmentVariable("TULM_PG_HOST", QStringLiteral("127.0.0.1"))
                        : QStringLiteral("127.0.0.1");
}

QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A loopback relay to the cluster, run in a thread of its own (the form's
// connection blocks the test's thread while it talks through the relay).
// Closing it makes the server unreachable for new connections; reopening it
// on the same port brings it back.
class Relay : public QObject {
public:
    explicit Relay(quint16 target) : m_target(target), m_server(new QTcpServer(this))
    {
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* in = m_server->nextPendingConnection()) {
                auto* out = new QTcpSocket(in);
                connect(out, &QTcpSocket::connected, in, [in, out] {
                    out->write(in->readAll());
                    connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                });
                connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                connect(out, &QTcpSocket::errorOccurred, in, [in] { in->abort(); });
                connect(in, &QTcpSocket::disconnected, in, [in, out] {
                    out->disconnectFromHost();
                    in->deleteLater();
                });
                out->connectToHost(QHostAddress::LocalHost, m_target);
            }
        });
    }
    bool open()
    {
        if (!m_server->listen(QHostAddress::LocalHost, m_port))
            return false;
        m_port = m_server->serverPort();
        return true;
    }
    void close() { m_server->close(); }
    quint16 port() const { return m_port; }

private:
    quint16 m_target;
    QTcpServer* m_server;
    quint16 m_port = 0;
};

class RelayThread {
public:
    explicit RelayThread(quint16 target) : m_relay(new Relay(target))
    {
        m_relay->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_relay, &QObject::deleteLater);
        m_thread.start();
    }
    ~RelayThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    bool open()
    {
        bool ok = false;
        QMetaObject::invokeMethod(m_relay, [&] { ok = m_relay->open(); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    void close() { QMetaObject::invokeMethod(m_relay, [this] { m_relay->close(); }, Qt::BlockingQueuedConnection); }
    quint16 port() const { return m_relay->port(); }

private:
    QThread m_thread;
    Relay* m_relay;
};

// One workstation: the application database (with its users) in the
// connection list, the workstation settings pointing at the server, a data
// module, and extra databases with the names a listing looks for. On the
// shared cluster the extra names carry a mark of this process and only
// marked names are looked at.
class Station {
public:
    Station()
    {
        core::appSchema().create(app.connection());
        const auto addUser = [this](const QString& name, const QString& pass) {
            app.connection().exec(
                QStringLiteral("insert into utilisateur (utilisateur, pass, admin) values (:u, :p, :a)"),
                {{QStringLiteral("u"), name}, {QStringLiteral("p"), pass}, {QStringLiteral("a"), false}});
        };
        addUser(QStringLiteral("Zoe"), core::hashPassword(QStringLiteral("zz"), core::Strength::Minimal));
        addUser(QStringLiteral("agent1"), core::hashPassword(QStringLiteral("s3cret"), core::Strength::Minimal));
        addUser(QStringLiteral("ancien"), QStringLiteral("clair")); // from before passwords were hashed

        setPort(app.params().port);
        data = std::make_unique<TData1>();
    }
    ~Station() { data.reset(); }

    // The workstation settings of this server, on the given port (PostgreSQL).
    void setPort(int port)
    {
        namespace keys = sys::keys;
        sys::Settings settings;
        if (onPostgres()) {
            settings.setValue(keys::Engine, sys::engines::PostgreSQL.toString());
            settings.setValue(keys::Server_Port, port);
            settings.setValue(keys::Db_User, app.params().user);
            sys::Secrets::instance().write(keys::Db_Password, app.params().password);
        } else {
            settings.setValue(keys::Engine, sys::engines::SQLite.toString());
            settings.setValue(keys::Data_Folder, app.params().dataFolder);
        }
    }

    QString appName() const { return app.params().database; }
    QString name(const QString& base) const { return extra.name(base); }
    void create(const QStringList& bases) { extra.create(bases); }
    // The names of the list that belong to this test, in the list's order.
    QStringList ours(const QStringList& names) const
    {
        QStringList out;
        for (const QString& n : names) {
            if (n == appName() || !extra.ours({n}).isEmpty())
                out << n;
        }
        return out;
    }

    // The connection list of the workstation: the application database
    // known on the server, last logged into by lastUser.
    void knowAppDatabase(const QString& lastUser = {}, const QString& lastDb = {})
    {
        list.MergeServerDatabases(serverAddress(), {appName()});
        list.SaveLastLogin(lastDb.isEmpty() ? appName() : lastDb, lastUser);
    }

    TF_Connecter::Options options() const
    {
        TF_Connecter::Options o;
        o.baseFolder = home.path();
        o.probeTiming.intervalMs = 40;
        o.probeTiming.probeTimeoutMs = 300;
        o.probeTiming.pauseStepMs = 10;
        o.listingProbeTimeoutMs = 500;
        return o;
    }

    test::TestDatabase app{QStringLiteral("setup")}; // the data module's connection is C1
    QTemporaryDir home;
    core::ConnectionList list{home.path()};
    test::ExtraDatabases extra{app.params()};
    std::unique_ptr<TData1> data;
};

template <typename T>
T* child(QWidget& form, const char* name)
{
    T* w = form.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

bool loginControlsEnabled(QWidget& form)
{
    return child<QPushButton>(form, "Login")->isEnabled() && child<QComboBox>(form, "CH")->isEnabled() &&
           child<QLineEdit>(form, "PASS")->isEnabled() && child<QPushButton>(form, "B_PASS")->isEnabled();
}

bool loginControlsDisabled(QWidget& form)
{
    return !child<QPushButton>(form, "Login")->isEnabled() && !child<QComboBox>(form, "CH")->isEnabled() &&
           !child<QLineEdit>(form, "PASS")->isEnabled() && !child<QPushButton>(form, "B_PASS")->isEnabled();
}

// Shows the form and waits until its listing is over and the server's
// reachability is known.
bool showListed(TF_Connecter& form)
{
    form.show();
    return QTest::qWaitForWindowActive(&form) && QTest::qWaitFor([&] {
               return form.lanReachable() && child<QWidget>(form, "Spinner")->isHidden();
           }, 10000);
}

// The same, and then the data module is connected through the form.
bool showConnected(TF_Connecter& form)
{
    return showListed(form) && QTest::qWaitFor([&] { return !form.connectedTo().isEmpty(); }, 10000);
}

} // namespace

class TestConnecter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartCreatesTheList();
    void listsRanksAndConnects();
    void failedConnectionIsReported();
    void newerProgramsDatabaseEndsTheProgram_data();
    void newerProgramsDatabaseEndsTheProgram();
    void login_data();
    void login();
    void hiddenCommandsHideTheDatabase();
    void deleteForgetsTheHighlightedServer();
    void reachabilityDrivesTheLogin();
    void scanOffersTheServersFound();
    void scanOfAFormGoneIsDropped();

private:
    QTemporaryDir m_config;
    ScriptedMessages m_messages;
    std::unique_ptr<widgets::ScopedMessages> m_scope;
};

void TestConnecter::initTestCase()
{
    if (onPostgres() && qEnvironmentVariableIsEmpty("TULM_PG_PORT"))
        QFAIL("TULM_PG_PORT is not set: start the test cluster with scripts/pg-test");
    // The workstation settings and secrets of the test, never the user's own.
    qputenv("TULM_SECRETS", "memory");
    qputenv("TULM_CONFIG_DIR", m_config.path().toUtf8());
}

void TestConnecter::init()
{
    m_messages = ScriptedMessages();
    m_scope = std::make_unique<widgets::ScopedMessages>(m_messages);
}

void TestConnecter::cleanup()
{
    m_scope.reset();
}

void TestConnecter::firstStartCreatesTheList()
{
    QTemporaryDir home;
    TData1 data;
    auto form = std::make_unique<TF_Connecter>(TF_Connecter::Options{home.path(), {}, 500, {}});
    QCOMPARE(F_Connecter, form.get());
    QCOMPARE(form->objectName(), QStringLiteral("F_Connecter"));

    QDomDocument doc;
    QVERIFY(doc.setContent(fileText(home.filePath(QStringLiteral("TULM_DOC/Connection.xml")))));
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("TULM"));
    QStringList tags;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        tags << e.tagName();
    QCOMPARE(tags, (QStringList{"LASTIP", "LASTDB", "LASTUSER", "SERVERS"}));
    QCOMPARE(root.firstChildElement(QStringLiteral("LASTIP")).attribute(QStringLiteral("IP")),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(root.firstChildElement(QStringLiteral("LASTDB")).attribute(QStringLiteral("DATABASE")),
             QStringLiteral("TULM_DUDAREDUDIDO"));
    QCOMPARE(root.firstChildElement(QStringLiteral("LASTUSER")).attribute(QStringLiteral("USER")), QString());
    QVERIFY(!root.firstChildElement(QStringLiteral("SERVERS")).hasChildNodes());

    auto* ip = child<QComboBox>(*form, "ip_List");
    QCOMPARE(items(ip), QStringList{QStringLiteral("127.0.0.1")});
    QCOMPARE(ip->currentText(), QStringLiteral("127.0.0.1"));
    QCOMPARE(form->ServerIP(), QStringLiteral("127.0.0.1"));
    QCOMPARE(child<QComboBox>(*form, "DBList")->count(), 0);
    QVERIFY(loginControlsDisabled(*form));
    QVERIFY(child<QPushButton>(*form, "B_DELETE_DATABASE")->isHidden());
    QVERIFY(child<QPushButton>(*form, "B_Scan_Serveur")->isHidden());

    form.reset();
    QCOMPARE(F_Connecter, nullptr);
}

void TestConnecter::listsRanksAndConnects()
{
    Station s;
    s.create({"ZZ_DUDAREDUDIDO", "CABINET_RECOUV", "aa_dudaredudido", "TULM_GESTION", "RECOUV_ARCHIVE",
              "CABINET_RECOUV_Restore"});
    s.knowAppDatabase(QStringLiteral("agent1"));

    TF_Connecter form(s.options());
    // Nothing is connected before the form is shown.
    QVERIFY(loginControlsDisabled(form));
    QVERIFY(!s.data->C1.isOpen());
    QVERIFY(showConnected(form));

    // Listed in rank order (DUDAREDUDIDO names, then TULM ones, then the
    // others), without archives, restore copies or names of no recovery
    // database; the last database logged into is the one selected.
    auto* dbList = child<QComboBox>(form, "DBList");
    QCOMPARE(s.ours(items(dbList)), (QStringList{s.name("aa_dudaredudido"), s.name("ZZ_DUDAREDUDIDO"), s.appName(),
                                                 s.name("CABINET_RECOUV")}));
    QCOMPARE(form.SelectedDatabaseName(), s.appName());
    QCOMPARE(form.connectedTo(), serverAddress() + u'|' + s.appName());

    // What the listing found is in the connection list, for the next start.
    const core::ConnectionList& list = form.connectionList();
    QCOMPARE(list.LastIP(), serverAddress());
    QCOMPARE(s.ours(core::VisibleDatabases(core::FindServerNode(list.LoadConfig(), serverAddress()))).size(), 4);

    // Connected: the data module is on the database, the login is on, the
    // users are offered in order and the last user is chosen.
    QVERIFY(s.data->C1.isOpen());
    QCOMPARE(s.data->C1.params().database, s.appName());
    QCOMPARE(s.data->BASE, s.appName());
    QCOMPARE(s.data->Server_tulm, serverAddress());
    QVERIFY(loginControlsEnabled(form));
    auto* ch = child<QComboBox>(form, "CH");
    QCOMPARE(items(ch), (QStringList{"agent1", "ancien", "Zoe"}));
    QCOMPARE(ch->currentText(), QStringLiteral("agent1"));
    QVERIFY(child<QLineEdit>(form, "PASS")->hasFocus());
    QVERIFY(m_messages.said().isEmpty());

    // The look of the form.
    QCOMPARE(form.size(), QSize(815, 400));
    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(child<QLabel>(form, "Version_Application")->text().startsWith(QStringLiteral("Version: ")));
    QVERIFY(child<QLabel>(form, "Bas_de_page")->text().endsWith(QString::number(QDate::currentDate().year())));
    QVERIFY(!child<QLabel>(form, "Nom_Application")->text().isEmpty());
    QTRY_COMPARE(form.windowOpacity(), 1.0);
    QVERIFY(form.grab().save(QDir(test::screenshotFolder()).filePath(QStringLiteral("connecter-F_Connecter.png"))));
}

void TestConnecter::failedConnectionIsReported()
{
    Station s;
    s.knowAppDatabase();
    // A database the list knows but the server no longer holds, and the
    // error the data module gives for it, as the form must show it.
    const QString ghost = s.name(QStringLiteral("GHOST_RECOUV"));
    s.list.MergeServerDatabases(serverAddress(), {ghost});
    QString error;
    try {
        s.data->Connect_MSSQL(serverAddress(), ghost);
    } catch (const db::Error& e) {
        error = e.message();
    }
    QVERIFY(!error.isEmpty());

    TF_Connecter form(s.options());
    QVERIFY(showConnected(form));
    QVERIFY(loginControlsEnabled(form));

    auto* dbList = child<QComboBox>(form, "DBList");
    dbList->setCurrentIndex(dbList->findText(ghost));
    // (PostgreSQL names its prepared statements with a counter.)
    const auto stable = [](QString text) {
        return text.replace(QRegularExpression(QStringLiteral("qpsqlpstmt_[0-9a-f]+")), QStringLiteral("qpsqlpstmt"));
    };
    QCOMPARE(m_messages.said().size(), 1);
    QCOMPARE(m_messages.said().constFirst().kind, ScriptedMessages::Error);
    QCOMPARE(stable(m_messages.said().constFirst().text),
             stable(QStringLiteral("Connexion impossible a ") + ghost + QStringLiteral(" sur ") +
                    serverAddress() + QStringLiteral(" :\n") + error));
    // The login controls stay as they were, but nothing is connected: the
    // login is ignored and the next trigger tries again.
    QCOMPARE(form.connectedTo(), QString());
    QVERIFY(loginControlsEnabled(form));
    QVERIFY(!s.data->C1.isOpen());
    child<QLineEdit>(form, "PASS")->setText(QStringLiteral("s3cret"));
    QTest::mouseClick(child<QPushButton>(form, "Login"), Qt::LeftButton);
    QVERIFY(form.isVisible());
    QVERIFY(!s.data->Login_Fait);
    QCOMPARE(m_messages.said().size(), 1);

    // Picking a database of a reachable server connects at once.
    dbList->setCurrentIndex(dbList->findText(s.appName()));
    QCOMPARE(form.connectedTo(), serverAddress() + u'|' + s.appName());
    QVERIFY(s.data->C1.isOpen());
    QCOMPARE(m_messages.said().size(), 1);
}

void TestConnecter::newerProgramsDatabaseEndsTheProgram_data()
{
    QTest::addColumn<bool>("newerSchema"); // the newer program also changed the tables
    QTest::newRow("stamped by a newer program") << false;
    QTest::newRow("upgraded by a newer program") << true;
}

void TestConnecter::newerProgramsDatabaseEndsTheProgram()
{
    QFETCH(bool, newerSchema);
    Station s;
    s.knowAppDatabase();
    sys::Settings().setValue(sys::keys::Update_Site, QStringLiteral("https://127.0.0.1/maj"));
    db::Connection& c = s.app.connection();
    c.exec(QStringLiteral("update t_configuration set date_mise_a_jour = :d"),
           {{QStringLiteral("d"), QDateTime(TData1::ProgramDate().addDays(1), QTime(0, 0))}});
    const int version = core::appSchema().version() + (newerSchema ? 1 : 0);
    c.exec(QStringLiteral("update tulm_meta set value = :v where name = 'schema_version'"),
           {{QStringLiteral("v"), QString::number(version)}});

    TF_Connecter form(s.options());
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(s.data->Terminer, 10000);
    // The update's address, and nothing else: the login window closes and
    // the program ends.
    const QList<ScriptedMessages::Said> expected{
        {ScriptedMessages::Inform, QStringLiteral("Charger la Mise a jour depuis https://127.0.0.1/maj .")}};
    QCOMPARE(m_messages.said(), expected);
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(!s.data->C1.isOpen());
    QCOMPARE(c.scalar(QStringLiteral("select value from tulm_meta where name = 'schema_version'")).toInt(), version);
}

void TestConnecter::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byEnter"); // Enter in PASS rather than a click on Login
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("focus"); // where the focus goes when refused

    QTest::newRow("right password") << "agent1" << "s3cret" << false << true << "";
    QTest::newRow("right password, Enter") << "agent1" << "s3cret" << true << true << "";
    QTest::newRow("right password kept in clear") << "ancien" << "clair" << false << true << "";
    QTest::newRow("wrong password") << "agent1" << "S3CRET" << false << false << "PASS";
    QTest::newRow("wrong password kept in clear") << "ancien" << "Clair" << true << false << "PASS";
    QTest::newRow("empty password") << "agent1" << "" << false << false << "PASS";
    QTest::newRow("unknown user") << "inconnu" << "s3cret" << false << false << "CH";
    QTest::newRow("user in another case") << "AGENT1" << "s3cret" << true << false << "CH";
    QTest::newRow("no user") << "  " << "s3cret" << false << false << "CH";
}

void TestConnecter::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, byEnter);
    QFETCH(bool, accepted);
    QFETCH(QString, focus);

    Station s;
    s.knowAppDatabase(QStringLiteral("Zoe"));
    const QString storedBefore =
        s.app.connection().scalar(QStringLiteral("select pass from utilisateur where utilisateur = :u"),
                                  {{QStringLiteral("u"), user.trimmed()}}).toString();
    TF_Connecter form(s.options());
    QVERIFY(showConnected(form));

    auto* ch = child<QComboBox>(form, "CH");
    auto* pass = child<QLineEdit>(form, "PASS");
    ch->setEditText(user);
    pass->setFocus();
    QTest::keyClicks(pass, password);
    if (byEnter)
        QTest::keyClick(pass, Qt::Key_Return);
    else
        QTest::mouseClick(child<QPushButton>(form, "Login"), Qt::LeftButton);

    QVERIFY(m_messages.said().isEmpty()); // never a message, whatever the outcome
    QCOMPARE(pass->text(), QString());     // the typed password is not kept
    const QString stored =
        s.app.connection().scalar(QStringLiteral("select pass from utilisateur where utilisateur = :u"),
                                  {{QStringLiteral("u"), user.trimmed()}}).toString();
    if (accepted) {
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
        QVERIFY(s.data->Login_Fait);
        QCOMPARE(s.list.LastUser(), user);
        QCOMPARE(s.list.LastDatabase(), s.appName());
        QCOMPARE(s.data->currentUser(), user);
        // A password kept in clear is replaced by its hash.
        QVERIFY(core::isPasswordHash(stored));
        QCOMPARE(core::verifyPassword(stored, password), core::PasswordCheck::Right);
        // Closing stopped the listing and the probes.
        QCOMPARE(form.probes(), nullptr);
    } else {
        QVERIFY(form.isVisible());
        QVERIFY(!s.data->Login_Fait);
        QCOMPARE(s.list.LastUser(), QStringLiteral("Zoe"));
        QCOMPARE(stored, storedBefore);
        QVERIFY2(child<QWidget>(form, qPrintable(focus))->hasFocus(), qPrintable(focus));
        QVERIFY(loginControlsEnabled(form));
    }
}

void TestConnecter::hiddenCommandsHideTheDatabase()
{
    Station s;
    s.create({"CABINET_RECOUV"});
    s.knowAppDatabase(QString(), s.name("CABINET_RECOUV"));
    TF_Connecter form(s.options());
    QVERIFY(showListed(form));
    auto* dbList = child<QComboBox>(form, "DBList");
    QCOMPARE(form.SelectedDatabaseName(), s.name("CABINET_RECOUV"));
    m_messages = ScriptedMessages(); // what connecting to CABINET_RECOUV gave is not the point here
    // From now on the application database is the one to fall back on.
    s.list.SaveLastLogin(s.appName(), QString());

    // F1 shows and hides the two commands; the embedded engine has no server to scan for.
    auto* remove = child<QPushButton>(form, "B_DELETE_DATABASE");
    auto* scan = child<QPushButton>(form, "B_Scan_Serveur");
    QTest::keyClick(dbList, Qt::Key_F1);
    QVERIFY(remove->isVisible());
    QCOMPARE(scan->isVisible(), onPostgres());
    QVERIFY(scan->isEnabled());
    QCOMPARE(remove->text(), QStringLiteral("DELETE"));
    QCOMPARE(scan->text(), QStringLiteral("Scan Serveur"));
    QTest::keyClick(&form, Qt::Key_F1);
    QVERIFY(remove->isHidden());
    QVERIFY(scan->isHidden());
    QTest::keyClick(dbList, Qt::Key_F1);

    // No: nothing changes.
    const QString question = QStringLiteral("Confirmez la Suppression de ") + s.name("CABINET_RECOUV") +
                             QStringLiteral(" ?");
    m_messages.answerConfirm(false);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(m_messages.said(), (QList<ScriptedMessages::Said>{{ScriptedMessages::Confirm, question}}));
    QVERIFY(items(dbList).contains(s.name("CABINET_RECOUV")));

    // Yes: hidden from the list (and the file), never dropped; the selection
    // goes to another database, which the form connects to.
    m_messages.answerConfirm(true);
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(!items(dbList).contains(s.name("CABINET_RECOUV")));
    QCOMPARE(form.SelectedDatabaseName(), s.appName());
    QTRY_COMPARE(form.connectedTo(), serverAddress() + u'|' + s.appName());
    QVERIFY(fileText(form.connectionList().ConfigFileName())
                .contains(QStringLiteral("<DATABASE hidden=\"1\">") + s.name("CABINET_RECOUV")));
    QVERIFY(db::Connection::databaseExists([&] {
        db::ConnectionParams p = s.app.params();
        p.database = s.name("CABINET_RECOUV");
        return p;
    }()));

    // Enter in the server box lists the server again: still hidden.
    const int generation = form.discoveryGeneration();
    QTest::keyClick(child<QComboBox>(form, "ip_List"), Qt::Key_Return);
    QCOMPARE(form.discoveryGeneration(), generation + 1);
    QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>(form, "Spinner")->isHidden(), 10000);
    QVERIFY(!items(dbList).contains(s.name("CABINET_RECOUV")));

    // Hiding the last database leaves nothing to log into (the cluster may
    // hold other runs' databases: only the data folder is known to be ours).
    if (!onPostgres()) {
        m_messages.answerConfirm(true);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(items(dbList), QStringList());
        QCOMPARE(form.SelectedDatabaseName(), QString());
        QVERIFY(loginControlsDisabled(form));
    }
    QCOMPARE(m_messages.pendingAnswers(), 0);
}

void TestConnecter::deleteForgetsTheHighlightedServer()
{
    QTemporaryDir home;
    const core::ConnectionList list(home.path());
    list.MergeServerDatabases(QStringLiteral("SRV-COMPTA"), {QStringLiteral("A_RECOUV")});
    list.MergeServerDatabases(QStringLiteral("SRV-ARCHIVES"), {QStringLiteral("B_RECOUV")});
    TData1 data;
    TF_Connecter form(TF_Connecter::Options{home.path(), {}, 500, {}});
    auto* ip = child<QComboBox>(form, "ip_List");
    QCOMPARE(items(ip), (QStringList{"127.0.0.1", "SRV-ARCHIVES", "SRV-COMPTA"}));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // In the closed box, Delete edits the text and forgets nothing.
    QTest::keyClick(ip, Qt::Key_Delete);
    QCOMPARE(items(ip).size(), 3);

    ip->showPopup();
    QTRY_VERIFY(ip->view()->isVisible());
    ip->view()->setCurrentIndex(ip->model()->index(2, 0));
    QTest::keyClick(ip->view(), Qt::Key_Delete);
    QCOMPARE(items(ip), (QStringList{"127.0.0.1", "SRV-ARCHIVES"}));
    QVERIFY(core::FindServerNode(list.LoadConfig(), QStringLiteral("SRV-COMPTA")).isNull());
    QVERIFY(!core::FindServerNode(list.LoadConfig(), QStringLiteral("SRV-ARCHIVES")).isNull());
    QCOMPARE(form.ServerIP(), QStringLiteral("127.0.0.1")); // the chosen server did not change
    ip->hidePopup();
}

void TestConnecter::reachabilityDrivesTheLogin()
{
    if (!onPostgres()) {
        // The local data folder is always there: nothing is probed.
        Station s;
        s.knowAppDatabase();
        TF_Connecter form(s.options());
        QVERIFY(showConnected(form));
        QVERIFY(form.lanReachable());
        QCOMPARE(form.probes(), nullptr);
        return;
    }
    Station s;
    RelayThread relay(quint16(s.app.params().port));
    QVERIFY(relay.open());
    s.setPort(relay.port());
    s.knowAppDatabase();
    TF_Connecter form(s.options());
    QCOMPARE(form.serverPort(), relay.port());
    QVERIFY(showConnected(form));
    QVERIFY(form.probes() && form.probes()->lan());

    // The server stops answering: the login is switched off at the next probe.
    relay.close();
    QTRY_VERIFY_WITH_TIMEOUT(!form.lanReachable(), 5000);
    QVERIFY(loginControlsDisabled(form));
    QCOMPARE(form.connectedTo(), QString());

    // It answers again: the form connects again by itself.
    QVERIFY(relay.open());
    QTRY_COMPARE_WITH_TIMEOUT(form.connectedTo(), serverAddress() + u'|' + s.appName(), 10000);
    QVERIFY(loginControlsEnabled(form));
    QVERIFY(m_messages.said().isEmpty());

    // Closing stops the probes.
    form.reject();
    QCOMPARE(form.probes(), nullptr);
}

void TestConnecter::scanOffersTheServersFound()
{
    if (!onPostgres())
        QSKIP("the embedded engine has no server to scan for");
    Station s;
    s.knowAppDatabase();
    // The sweep, given loopback targets only: the private cluster and a
    // listener on the same port that is not PostgreSQL.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress(QStringLiteral("127.0.0.2")), quint16(s.app.params().port)));
    connect(&other, &QTcpServer::newConnection, &other, [&other] {
        QTcpSocket* c = other.nextPendingConnection();
        connect(c, &QTcpSocket::readyRead, c, [c] { c->write("HTTP/1.0 400 Bad Request\r\n\r\n"); });
    });
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    QStringList swept;
    TF_Connecter::Options o = s.options();
    const quint16 port = quint16(s.app.params().port);
    o.scan = [&runs, &release, &swept, port] {
        ++runs;
        while (!release)
            QThread::msleep(5);
        // Both targets answer, so the sweep ends as soon as they have; the
        // wide window only spares a loaded machine a late answer.
        swept = net::sweepPostgres({net::ipFromText(QStringLiteral("127.0.0.2")),
                                    net::ipFromText(QStringLiteral("127.0.0.1"))},
                                   port, 5000);
        return QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.10")};
    };
    TF_Connecter form(o);
    QVERIFY(showListed(form));
    auto* scan = child<QPushButton>(form, "B_Scan_Serveur");
    QTest::keyClick(&form, Qt::Key_F1);
    QTest::mouseClick(scan, Qt::LeftButton);
    QCOMPARE(TF_Connecter::scanOwner(), &form);
    QVERIFY(!scan->isEnabled());
    // A second press while the scan runs does nothing.
    form.B_Scan_ServeurClick();
    release = true;
    QTRY_VERIFY_WITH_TIMEOUT(TF_Connecter::scanOwner() == nullptr, 10000);
    QCOMPARE(runs.load(), 1);
    QCOMPARE(swept, QStringList({QStringLiteral("127.0.0.1")}));
    // The local server answers its port: it comes first.
    QCOMPARE(form.scanned(), QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.9"),
                                          QStringLiteral("10.0.0.10")}));
    auto* ipList = child<QComboBox>(form, "ip_List");
    QVERIFY(items(ipList).contains(QStringLiteral("10.0.0.9")));
    QVERIFY(items(ipList).contains(QStringLiteral("10.0.0.10")));
    QVERIFY(scan->isEnabled());
    ipList->hidePopup();
}

void TestConnecter::scanOfAFormGoneIsDropped()
{
    if (!onPostgres())
        QSKIP("the embedded engine has no server to scan for");
    Station s;
    s.knowAppDatabase();
    std::atomic<bool> release{false};
    TF_Connecter::Options o = s.options();
    o.scan = [&release] {
        while (!release)
            QThread::msleep(5);
        return QStringList{QStringLiteral("10.0.0.9")};
    };
    {
        TF_Connecter form(o);
        QVERIFY(showListed(form));
        form.B_Scan_ServeurClick();
        QCOMPARE(TF_Connecter::scanOwner(), &form);
    }
    QCOMPARE(TF_Connecter::scanOwner(), nullptr);
    release = true;
    QTest::qWait(300); // the result arrives and is dropped
    TF_Connecter again(o);
    QVERIFY(showListed(again));
    QVERIFY(again.scanned().isEmpty());
}

QTEST_MAIN(TestConnecter)
#include "tst_connecter.moc"
