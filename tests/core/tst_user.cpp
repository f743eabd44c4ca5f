// Password verification of every login and the change-of-user dialog.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.

#include "tst_data1_fixture.h"

#include "core/Passwords.h"
#include "core/U_User.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::core::Strength;

// Each check builds its own Fixture, prepares utilisateur.pass by SQL, and then compares the
// answer of the core function or dialog with what the table or the session's dataset holds
// afterwards.
class TestUser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void verification_data();
    void verification();
    void legacyRowKeepsNoClearTextInMemory();
    void dialogListsUsersAndClearsThePassword();

private:
    // A member, because QTemporaryDir deletes its folder when destroyed: a local of initTestCase()
    // would be gone before the first check.
    QTemporaryDir m_config;
};

void TestUser::initTestCase()
{
    data1test::isolateWorkstation(m_config);
}

void TestUser::verification_data()
{
    QTest::addColumn<QString>("stored");   // utilisateur.pass of agent1: "hash:<pw>" or the clear text
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("hashedAfter"); // the row holds a hash of the typed password afterwards

    QTest::newRow("hash, right") << u"hash:Secret-1"_s << u"agent1"_s << u"Secret-1"_s << true << true;
    QTest::newRow("hash, wrong") << u"hash:Secret-1"_s << u"agent1"_s << u"secret-1"_s << false << false;
    QTest::newRow("clear, right: upgraded") << u"Ancien9"_s << u"agent1"_s << u"Ancien9"_s << true << true;
    QTest::newRow("clear, wrong case: kept") << u"Ancien9"_s << u"agent1"_s << u"ancien9"_s << false << false;
    QTest::newRow("clear, empty typed") << u"Ancien9"_s << u"agent1"_s << QString() << false << false;
    // The name is looked up exactly; the row under the cursor never counts.
    QTest::newRow("name in another case") << u"hash:Secret-1"_s << u"AGENT1"_s << u"Secret-1"_s << false << false;
    QTest::newRow("unknown name") << u"Ancien9"_s << u"nobody"_s << u"Ancien9"_s << false << false;
    QTest::newRow("empty name") << u"Ancien9"_s << QString() << u"Ancien9"_s << false << false;
}

void TestUser::verification()
{
    QFETCH(QString, stored);
    QFETCH(QString, user);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(bool, hashedAfter);

    Fixture f({u"agent1"_s, u"agent2"_s});
    // mid(5) drops the "hash:" marker, so "hash:Secret-1" stores a hash of "Secret-1", while
    // "Ancien9" is stored as it stands.
    const QString pass = stored.startsWith(u"hash:"_s)
        ? tulm::core::hashPassword(stored.mid(5), Strength::Minimal)
        : stored;
    // agent1 gets the password even in the rows that log in as "AGENT1" or "nobody". The typed
    // password is then right for an existing row, so the refusal can only come from the name.
    f.setup().exec(u"update utilisateur set pass = :p where utilisateur = 'agent1'"_s, {{u"p"_s, pass}});
    // Read before the verification, to show at the end that upgrading agent1's clear text leaves
    // agent2's row alone.
    const QString other = f.scalar(u"select pass from utilisateur where utilisateur = 'agent2'"_s).toString();

    QCOMPARE(tulm::core::VerifierMotDePasse(user, typed), accepted);

    const QString after = f.scalar(u"select pass from utilisateur where utilisateur = 'agent1'"_s).toString();
    if (hashedAfter) {
        QVERIFY(tulm::core::isPasswordHash(after));
        QCOMPARE(tulm::core::verifyPassword(after, typed), tulm::core::PasswordCheck::Right);
    } else {
        QCOMPARE(after, pass); // a refused attempt changes nothing
    }
    QCOMPARE(f.scalar(u"select pass from utilisateur where utilisateur = 'agent2'"_s).toString(), other);
    QCOMPARE(f.d().currentUser(), u"agent1"_s); // the cursor never moves
}

void TestUser::legacyRowKeepsNoClearTextInMemory()
{
    Fixture f({u"agent1"_s});
    f.setup().exec(u"update utilisateur set pass = 'Ancien9' where utilisateur = 'agent1'"_s);
    // The row was changed by SQL behind the open dataset. Rereading it puts the clear text in
    // memory, which the next check confirms; without that, the test would prove nothing.
    f.d().utilisateur.refresh();
    QCOMPARE(f.d().utilisateur.value(u"pass"_s).toString(), u"Ancien9"_s);

    QVERIFY(tulm::core::VerifierMotDePasse(u"agent1"_s, u"Ancien9"_s));
    // No refresh comes before this read: the verification itself has to bring the hash into the
    // session's dataset, not just into the table.
    QVERIFY(tulm::core::isPasswordHash(f.d().utilisateur.value(u"pass"_s).toString()));
    QCOMPARE(f.d().currentUser(), u"agent1"_s);
}

void TestUser::dialogListsUsersAndClearsThePassword()
{
    // The current user, zoe, comes second in the sorted list, so a dialog that simply proposed its
    // first entry would fail below.
    Fixture f({u"zoe"_s, u"ali"_s});
    f.setup().exec(u"update utilisateur set pass = :p"_s,
                   {{u"p"_s, tulm::core::hashPassword(u"Secret-1"_s, Strength::Minimal)}});
    TF_User dialog;
    QCOMPARE(dialog.objectName(), u"F_User"_s);
    QVERIFY(dialog.OLD_user->isHidden());
    QCOMPARE(dialog.PASS->echoMode(), QLineEdit::Password);

    // Each show lists the users and proposes the current one.
    dialog.show();
    QCOMPARE(dialog.CH->count(), 2);
    QCOMPARE(dialog.CH->itemText(0), u"ali"_s);
    QCOMPARE(dialog.nomUtilisateur(), u"zoe"_s);

    dialog.setNomUtilisateur(u"ali"_s);
    QTest::keyClicks(dialog.PASS, u"wrong"_s);
    QVERIFY(!dialog.verifier());
    // A refusal empties the field too. Otherwise the next keys would be added to the old ones and
    // "wrongSecret-1" would be verified.
    QVERIFY(dialog.PASS->text().isEmpty());
    QTest::keyClicks(dialog.PASS, u"Secret-1"_s);
    QVERIFY(dialog.verifier());
    QVERIFY(dialog.PASS->text().isEmpty());
    QCOMPARE(f.d().currentUser(), u"zoe"_s); // verifying never logs anybody in

    // A name already chosen survives the next show.
    dialog.hide();
    dialog.show();
    // The session still belongs to zoe, so this show must not go back to proposing the current
    // user.
    QCOMPARE(dialog.nomUtilisateur(), u"ali"_s);
    QVERIFY(dialog.grab().save(tulm::test::screenshotFolder() + u"/user-F_User.png"_s));
}

QTEST_MAIN(TestUser)
#include "tst_user.moc"
