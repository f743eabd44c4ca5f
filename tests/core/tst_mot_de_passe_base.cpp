// TULM_DATABASE_TEST: the login form asks for the database password when the
// PostgreSQL server wants one (the role scripts/pg-test makes for it).
#include "core/ConnectionList.h"
#include "core/Passwords.h"
#include "core/U_Connecter.h"
#include "core/U_Data1.h"
#include "core/schema/AppSchema.h"
#include "support/TestDatabase.h"
#include "sys/Secrets.h"
#include "sys/Settings.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace tulm;
using widgets::ScriptedMessages;

namespace {

// The role of the test cluster that logs in with a password only, and that
// password (both fixtures of scripts/pg-test).
const QString Role = QStringLiteral("tulm_motdepasse");
const QString RolePassword = QStringLiteral("essai-mot-de-passe");

// Gives the host the test cluster listens on, or the loopback address when the environment names
// none. The connection list, the dialog's expected text and the expected connectedTo() value use
// it, so they agree whatever the host.
QString serverAddress()
{
    return qEnvironmentVariable("TULM_PG_HOST", QStringLiteral("127.0.0.1"));
}

// Looks a control up by type and object name. A missing one ends the whole test program through
// qFatal, so callers use the result without a null check.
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

// An office database made by the superuser, owned by the password role, its
// tables created by that role; the workstation logs in as that role with no
// password kept yet.
class Office {
public:
    // The order matters: the database goes to the role first, the tables are then created as that
    // role, and the workstation is set up last, before the data module is made.
    Office()
    {
        // The name is the test's own (tulm_test_<pid>_<n>), not outside input.
        app.connection().exec(QStringLiteral("alter database %1 owner to %2").arg(app.params().database, Role));
        {
            // A second connection, logged in as the role. PostgreSQL gives a table to the role
            // that creates it, so the later login needs no grants.
            db::Connection owner(QStringLiteral("owner"));
            db::ConnectionParams p = app.params();
            p.user = Role;
            p.password = RolePassword;
            owner.open(p);
            core::appSchema().create(owner);
            owner.exec(QStringLiteral("insert into utilisateur (utilisateur, pass, admin) values (:u, :p, :a)"),
                       {{QStringLiteral("u"), QStringLiteral("agent1")},
                        {QStringLiteral("p"), core::hashPassword(QStringLiteral("s3cret"), core::Strength::Minimal)},
                        {QStringLiteral("a"), false}});
        }
        app.connection().close();

        namespace keys = sys::keys;
        sys::Settings settings;
        settings.setValue(keys::Engine, sys::engines::PostgreSQL.toString());
        settings.setValue(keys::Server_Port, app.params().port);
        settings.setValue(keys::Db_User, Role);
        // The "right password" row ends with the password kept in the secrets. Without this
        // removal the next row would start with a working password and no dialog would appear.
        sys::Secrets::instance().remove(keys::Db_Password);

        // These two calls make the form preselect this database, with agent1 as the name proposed
        // after connecting; the test checks both.
        list.MergeServerDatabases(serverAddress(), {database()});
        list.SaveLastLogin(database(), QStringLiteral("agent1"));
        data = std::make_unique<TData1>();
    }

    QString database() const { return app.params().database; }

    TF_Connecter::Options options() const
    {
        // The form must read the folder that `list` was written to, otherwise it would not find
        // the database saved there.
        TF_Connecter::Options o;
        o.baseFolder = home.path();
        return o;
    }

    test::TestDatabase app{QStringLiteral("setup")};
    // Declared before `list`, which takes its path while being built. Members are destroyed in
    // reverse order, so the folder outlasts the list and the data module.
    QTemporaryDir home;
    core::ConnectionList list{home.path()};
    std::unique_ptr<TData1> data;
};

} // namespace

class TestMotDePasseBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void asksThePasswordOnce_data();
    void asksThePasswordOnce();

private:
    QTemporaryDir m_config;
    ScriptedMessages m_messages;
    std::unique_ptr<widgets::ScopedMessages> m_scope;
};

// A skip or a failure here keeps the test function from running at all. The two variables must be
// set before the first Office, which already writes settings and secrets.
void TestMotDePasseBase::initTestCase()
{
    if (test::TestDatabase::engine() != db::Engine::Postgres)
        QSKIP("only a PostgreSQL server asks for the role's password");
    if (qEnvironmentVariableIsEmpty("TULM_PG_PORT"))
        QFAIL("TULM_PG_PORT is not set: start the test cluster with scripts/pg-test");
    qputenv("TULM_SECRETS", "memory");
    qputenv("TULM_CONFIG_DIR", m_config.path().toUtf8());
}

void TestMotDePasseBase::init()
{
    // Replaced by value in the same object, so each data row starts with no recorded message and
    // the scope below refers to a member that stays in place.
    m_messages = ScriptedMessages();
    m_scope = std::make_unique<widgets::ScopedMessages>(m_messages);
}

void TestMotDePasseBase::cleanup()
{
    // Ends the scope before the next init() builds another. Assigning over a live one would create
    // the new scope first and destroy the old one afterwards.
    m_scope.reset();
}

void TestMotDePasseBase::asksThePasswordOnce_data()
{
    // typed: what the user types before OK; none: the user cancels.
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<bool>("connects");

    QTest::newRow("right password") << std::optional<QString>(RolePassword) << true;
    QTest::newRow("wrong password") << std::optional<QString>(QStringLiteral("pas-le-bon")) << false;
    // The empty optional stands for "nothing typed" and is also what the secrets must return
    // afterwards, since the test compares the two directly.
    QTest::newRow("cancelled") << std::optional<QString>() << false;
}

void TestMotDePasseBase::asksThePasswordOnce()
{
    QFETCH(std::optional<QString>, typed);
    QFETCH(bool, connects);

    Office office;
    widgets::ScriptedModalRunner runner;
    const widgets::ScopedModalRunner scope(runner);
    QString title;
    QString message;
    bool hidden = false;
    // The handler only records what it sees, and the comparisons come after it: QCOMPARE leaves a
    // function with a plain return, which does not compile in a lambda returning int.
    runner.on(QStringLiteral("F_Mot_De_Passe_Base"), [&](QDialog& dialog) {
        title = dialog.windowTitle();
        message = child<QLabel>(dialog, "Message")->text();
        auto* pass = child<QLineEdit>(dialog, "PASS_BASE");
        hidden = pass->echoMode() == QLineEdit::Password;
        dialog.grab().save(QDir(test::screenshotFolder()).filePath(QStringLiteral("F_Mot_De_Passe_Base.png")));
        if (!typed) {
            QTest::mouseClick(child<QPushButton>(dialog, "B_Annuler"), Qt::LeftButton);
            return int(QDialog::Rejected);
        }
        QTest::keyClicks(pass, *typed);
        QTest::mouseClick(child<QPushButton>(dialog, "B_OK"), Qt::LeftButton);
        return int(QDialog::Accepted);
    });

    TF_Connecter form(office.options());
    QCOMPARE(form.SelectedDatabaseName(), office.database());
    // Building the form does not connect by itself; the connection attempt starts with
    // LanStatus(true) below.
    QVERIFY(!office.data->C1.isOpen());
    // The server answers: the form connects, the server wants the password.
    form.LanStatus(true);

    QCOMPARE(runner.ran(), QStringList{QStringLiteral("F_Mot_De_Passe_Base")});
    QCOMPARE(title, QStringLiteral("Mot de passe de la base"));
    QCOMPARE(message, QStringLiteral("Le serveur « %1 » demande le mot de passe de l'utilisateur « %2 » de la base "
                                     "de données.")
                          .arg(serverAddress(), Role));
    QVERIFY(hidden);

    // What was typed is kept as the workstation secret, never in the settings file.
    QCOMPARE(sys::Secrets::instance().read(sys::keys::Db_Password), typed);
    QFile ini(sys::Settings().fileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray settingsText = ini.readAll();
    // Finding the role's name shows that the settings really were written to this file. Without
    // it, an empty file would also pass the check that the password is absent.
    QVERIFY(settingsText.contains(Role.toUtf8()));
    if (typed)
        QVERIFY(!settingsText.contains(typed->toUtf8()));

    QCOMPARE(office.data->C1.isOpen(), connects);
    if (connects) {
        QCOMPARE(form.connectedTo(), serverAddress() + u'|' + office.database());
        QCOMPARE(office.data->C1.params().user, Role);
        QVERIFY(loginControlsEnabled(form));
        QCOMPARE(child<QComboBox>(form, "CH")->currentText(), QStringLiteral("agent1"));
        QVERIFY(m_messages.said().isEmpty());
        // Connected: nothing more is asked.
        form.TryConnect();
        // Still one dialog: TryConnect() on an open connection must not ask again.
        QCOMPARE(runner.ran().size(), 1);
        return;
    }

    QCOMPARE(form.connectedTo(), QString());
    QVERIFY(!child<QPushButton>(form, "Login")->isEnabled());
    if (!typed) {
        // Cancelled: the login stays off and nothing is said.
        QVERIFY(m_messages.said().isEmpty());
    } else {
        // Refused again: the usual failure, once, without the password in it.
        QCOMPARE(m_messages.said().size(), 1);
        const ScriptedMessages::Said said = m_messages.said().constFirst();
        QCOMPARE(said.kind, ScriptedMessages::Error);
        // Only the start of the text is compared; what follows the colon is left free, apart from
        // the typed password, which must not be in it.
        QVERIFY2(said.text.startsWith(QStringLiteral("Connexion impossible a ") + office.database() +
                                      QStringLiteral(" sur ") + serverAddress() + QStringLiteral(" :\n")),
                 qPrintable(said.text));
        QVERIFY(!said.text.contains(*typed));
    }
    // The next attempt asks again.
    form.TryConnect();
    // For the wrong password this also shows that the refused text, although kept as the secret,
    // does not stop the form from asking a second time.
    QCOMPARE(runner.ran().size(), 2);
}

QTEST_MAIN(TestMotDePasseBase)
#include "tst_mot_de_passe_base.moc"
