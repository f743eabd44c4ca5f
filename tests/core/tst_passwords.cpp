/*
 * Checks that a hashed password is accepted only when typed exactly, that a stored value which is
 * not a hash is compared as old clear text and reported with a result of its own, and that
 * six-digit codes are derived repeatably from a key and a record code. The table-driven tests pass
 * a stored value and a typed one through verifyPassword and compare the PasswordCheck it returns.
 * The code tests call pass1 with fixed 32-byte keys, so their results can be pinned. The tests
 * share no state and can run in any order.
 */
#include "core/Passwords.h"
#include "core/RecordPassword.h"

#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using namespace tulm::core;

// Lets PasswordCheck be used as a column type by QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(PasswordCheck)

class TestPasswords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hashedPasswordVerifies_data();
    void hashedPasswordVerifies();
    void hashesAreSaltedAndInteractiveByDefault();
    void alteredHashRefusesEverything();
    void legacyClearPassword_data();
    void legacyClearPassword();

    void pass1IsStableSixDigits();
    void pass1DependsOnKeyAndCode();
    void pass1Lawyer();
    void pass1WithoutKeyIsRefused();
};

void TestPasswords::hashedPasswordVerifies_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<PasswordCheck>("expected");
    QTest::newRow("right") << "Secret1" << "Secret1" << PasswordCheck::Right;
    QTest::newRow("other case") << "Secret1" << "secret1" << PasswordCheck::Wrong;
    QTest::newRow("prefix") << "Secret1" << "Secret" << PasswordCheck::Wrong;
    QTest::newRow("empty typed") << "Secret1" << "" << PasswordCheck::Wrong;
    QTest::newRow("accents") << QStringLiteral("Clé été") << QStringLiteral("Clé été") << PasswordCheck::Right;
}

// Hashes the row's password afresh, then verifies the typed text against it. The minimal strength
// is named because the default one costs 64 MiB and two passes for each hash.
void TestPasswords::hashedPasswordVerifies()
{
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(PasswordCheck, expected);
    const QString stored = hashPassword(password, Strength::Minimal);
    QVERIFY(isPasswordHash(stored));
    QVERIFY(!stored.contains(password));
    QCOMPARE(verifyPassword(stored, typed), expected);
}

void TestPasswords::hashesAreSaltedAndInteractiveByDefault()
{
    const QString a = hashPassword(QStringLiteral("admin"));
    const QString b = hashPassword(QStringLiteral("admin"));
    // The same password gives two different texts, so a stored hash can't be checked by hashing
    // again and comparing; it has to go through verifyPassword.
    QVERIFY(a != b);
    // libsodium's interactive limits: 64 MiB, two passes.
    QVERIFY2(a.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")), qPrintable(a));
    QCOMPARE(verifyPassword(a, QStringLiteral("admin")), PasswordCheck::Right);
    QCOMPARE(verifyPassword(b, QStringLiteral("admin")), PasswordCheck::Right);
}

void TestPasswords::alteredHashRefusesEverything()
{
    const QString stored = hashPassword(QStringLiteral("admin"), Strength::Minimal);
    // A hash is never taken for a clear password, not even its own text.
    QCOMPARE(verifyPassword(stored, stored), PasswordCheck::Wrong);
    QString altered = stored;
    // Writes A, or B when the character is already A, so the text changes whatever the hash was:
    // "qx" at the end becomes "Ax", and "Ax" becomes "Bx".
    altered[altered.size() - 2] = altered[altered.size() - 2] == u'A' ? u'B' : u'A';
    QCOMPARE(verifyPassword(altered, QStringLiteral("admin")), PasswordCheck::Wrong);
    // A hash cut short by ten characters must be refused as well, not compared as clear text.
    QCOMPARE(verifyPassword(stored.left(stored.size() - 10), QStringLiteral("admin")), PasswordCheck::Wrong);
    // The hash of an empty password, written before empty ones were refused,
    // logs nobody in.
    QCOMPARE(verifyPassword(hashPassword(QString(), Strength::Minimal), QString()), PasswordCheck::Wrong);
}

void TestPasswords::legacyClearPassword_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<PasswordCheck>("expected");
    // A match on clear text has its own result, so a caller can tell it from a match on a hash.
    QTest::newRow("same") << "admin" << "admin" << PasswordCheck::RightLegacyClear;
    QTest::newRow("accents") << QStringLiteral("mötdepässe") << QStringLiteral("mötdepässe")
                             << PasswordCheck::RightLegacyClear;
    QTest::newRow("one character differs") << "admin" << "admim" << PasswordCheck::Wrong;
    QTest::newRow("other case") << "admin" << "Admin" << PasswordCheck::Wrong;
    QTest::newRow("shorter") << "admin" << "adm" << PasswordCheck::Wrong;
    QTest::newRow("longer") << "admin" << "admin " << PasswordCheck::Wrong;
    QTest::newRow("empty typed") << "admin" << "" << PasswordCheck::Wrong;
    // No password at all is never a password: the administrator sets one.
    QTest::newRow("nothing stored, nothing typed") << "" << "" << PasswordCheck::Wrong;
    QTest::newRow("nothing stored, something typed") << "" << "admin" << PasswordCheck::Wrong;
}

void TestPasswords::legacyClearPassword()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(PasswordCheck, expected);
    // Makes sure the row takes the clear-text path; a stored value recognised as a hash would test
    // something else.
    QVERIFY(!isPasswordHash(stored));
    QCOMPARE(verifyPassword(stored, typed), expected);
}

// A key of 32 equal bytes, as long as the pinned key below; two fill characters give two different
// keys.
static QByteArray key(char fill)
{
    return QByteArray(32, fill);
}

void TestPasswords::pass1IsStableSixDigits()
{
    // The pinned results hold for this key only: the bytes 0, 1, 2 and so on up to 31.
    QByteArray k(32, '\0');
    for (int i = 0; i < k.size(); ++i)
        k[i] = char(i);
    // Stored passwords must survive new versions of the program: the
    // derivation is pinned (HMAC-SHA256, first eight bytes big-endian, mod 10^6).
    QCOMPARE(pass1(k, QStringLiteral("C2021030057")), QStringLiteral("143577"));
    QCOMPARE(pass1(k, QStringLiteral("P2021030057")), QStringLiteral("435113"));
    // A small value keeps its leading zero.
    QCOMPARE(pass1(k, QStringLiteral("C2021030010")), QStringLiteral("031135"));

    // Checks the width over 200 codes, D202403001 to D20240300200. About one value in ten is below
    // 100000, so lost zero padding would show up here: 31135 has to come out as 031135.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    for (int n = 1; n <= 200; ++n) {
        const QString code = QStringLiteral("D20240300%1").arg(n);
        const QString p = pass1(k, code);
        QVERIFY2(sixDigits.match(p).hasMatch(), qPrintable(p));
        QCOMPARE(pass1(k, code), p);
    }
}

void TestPasswords::pass1DependsOnKeyAndCode()
{
    int sameAcrossKeys = 0;
    int sameAcrossCodes = 0;
    for (int n = 1; n <= 50; ++n) {
        const QString code = QStringLiteral("C20210300%1").arg(n);
        sameAcrossKeys += pass1(key('a'), code) == pass1(key('b'), code);
        // Compares a code with the same code plus one character, such as C202103001 and
        // C2021030010. Each equality adds 1 to its counter, and the inputs are fixed, so the
        // result does not vary between runs.
        sameAcrossCodes += pass1(key('a'), code) == pass1(key('a'), code + u'0');
    }
    QCOMPARE(sameAcrossKeys, 0);
    QCOMPARE(sameAcrossCodes, 0);
}

void TestPasswords::pass1Lawyer()
{
    // A lawyer's code is the ordinary derivation applied to the letter A followed by the number:
    // 17 becomes "A17".
    QCOMPARE(pass1Avocat(key('k'), 17), pass1(key('k'), QStringLiteral("A17")));
    QVERIFY(pass1Avocat(key('k'), 17) != pass1Avocat(key('k'), 18));
}

void TestPasswords::pass1WithoutKeyIsRefused()
{
    // An empty key must raise an exception; a code derived without a secret could be computed by
    // anyone.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, pass1(QByteArray(), QStringLiteral("C2021030057")));
}

QTEST_APPLESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
