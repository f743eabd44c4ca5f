/*
 * Checks the random source and the HMAC, then seals text with encryptSecret and tries to open it
 * with decryptSecret, intact and damaged. The sealed form is "v1:" followed by base64 of a 12-byte
 * nonce, the ciphertext and a 16-byte tag, and several tests cut or alter it by these offsets.
 * Decryption reports a refusal as an empty optional, while encryption throws on a key of the wrong
 * length. A change of layout must be carried into the offsets here.
 */
#include "sys/Crypto.h"

#include <QSet>
#include <QTest>

#include <stdexcept>

using namespace tulm::sys;

class TestCrypto : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void randomBytesAreFreshEachCall();
    void hmacKnownAnswer();
    void roundTrip_data();
    void roundTrip();
    void nonceDiffersEachTime();
    void tamperedTextIsRefused_data();
    void tamperedTextIsRefused();
    void malformedTextIsRefused_data();
    void malformedTextIsRefused();
    void wrongKeyIsRefused();
    void keyMustBe32Bytes();

private:
    // Drawn at random for each run, so no test can depend on one particular key.
    const QByteArray m_key = randomBytes(32);
};

void TestCrypto::randomBytesAreFreshEachCall()
{
    // A set drops duplicates, so one repeated value among the 20 would leave 19 entries.
    QSet<QByteArray> seen;
    for (int i = 0; i < 20; ++i) {
        const QByteArray b = randomBytes(32);
        QCOMPARE(b.size(), 32);
        seen.insert(b);
    }
    QCOMPARE(seen.size(), 20);
    QVERIFY(randomBytes(0).isEmpty());
}

// RFC 4231, test case 2.
void TestCrypto::hmacKnownAnswer()
{
    QCOMPARE(hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
             QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

void TestCrypto::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("ascii") << "motdepasse123";
    QTest::newRow("empty") << "";
    QTest::newRow("accents and arabic") << QStringLiteral("Clé-été ‎كلمة السر");
    QTest::newRow("long") << QString(5000, u'x');
}

void TestCrypto::roundTrip()
{
    QFETCH(QString, plain);
    const QString sealed = encryptSecret(m_key, plain);
    QVERIFY(sealed.startsWith(QStringLiteral("v1:")));
    // An empty string is contained in every string, so the check would fail for the "empty" row.
    if (!plain.isEmpty())
        QVERIFY(!sealed.contains(plain));
    // The fallback text matches none of the rows, so a refusal shows up as a mismatch even when
    // the plain text is empty.
    QCOMPARE(decryptSecret(m_key, sealed).value_or(QStringLiteral("<refused>")), plain);
}

void TestCrypto::nonceDiffersEachTime()
{
    const QString a = encryptSecret(m_key, QStringLiteral("same"));
    const QString b = encryptSecret(m_key, QStringLiteral("same"));
    QVERIFY(a != b);
    // mid(3) drops "v1:", and the first 12 decoded bytes are the nonce. Comparing the nonces shows
    // that they differ themselves, not just the sealed texts.
    const QByteArray na = QByteArray::fromBase64(a.mid(3).toLatin1()).left(12);
    const QByteArray nb = QByteArray::fromBase64(b.mid(3).toLatin1()).left(12);
    QVERIFY(na != nb);
}

void TestCrypto::tamperedTextIsRefused_data()
{
    // Byte positions in nonce | ciphertext (6 bytes) | tag.
    QTest::addColumn<int>("position");
    // For a 6-byte secret the nonce takes bytes 0 to 11, the ciphertext 12 to 17 and the tag 18 to
    // 33.
    QTest::newRow("nonce first byte") << 0;
    QTest::newRow("nonce last byte") << 11;
    QTest::newRow("ciphertext") << 14;
    QTest::newRow("tag first byte") << 18;
    QTest::newRow("tag last byte") << 33;
}

void TestCrypto::tamperedTextIsRefused()
{
    QFETCH(int, position);
    const QString sealed = encryptSecret(m_key, QStringLiteral("secret"));
    QByteArray raw = QByteArray::fromBase64(sealed.mid(3).toLatin1());
    // Pins the layout that the row positions rely on, and keeps position 33 within the array.
    QCOMPARE(raw.size(), 12 + 6 + 16);
    raw[position] = char(raw[position] ^ 0x01);
    const QString altered = QStringLiteral("v1:") + QString::fromLatin1(raw.toBase64());
    QVERIFY(!decryptSecret(m_key, altered).has_value());
}

void TestCrypto::malformedTextIsRefused_data()
{
    const QString sealed = encryptSecret(m_key, QStringLiteral("secret"));
    const QByteArray raw = QByteArray::fromBase64(sealed.mid(3).toLatin1());
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("clear text") << "secret";
    QTest::newRow("no version") << sealed.mid(3);
    QTest::newRow("other version") << QStringLiteral("v2:") + sealed.mid(3);
    // mid(7) skips "v1:" and four base64 characters, so "@@@@" takes their place and the length
    // stays the same. Only the alphabet is wrong.
    QTest::newRow("not base64") << QStringLiteral("v1:@@@@") + sealed.mid(7);
    QTest::newRow("truncated") << QStringLiteral("v1:") + QString::fromLatin1(raw.left(raw.size() - 1).toBase64());
    // Nonce and tag need 12 + 16 = 28 bytes even for an empty secret, so 27 is the longest input
    // that is too short.
    QTest::newRow("shorter than nonce and tag") << QStringLiteral("v1:") + QString::fromLatin1(raw.left(27).toBase64());
    QTest::newRow("byte appended") << QStringLiteral("v1:") + QString::fromLatin1(QByteArray(raw + 'x').toBase64());
}

void TestCrypto::malformedTextIsRefused()
{
    QFETCH(QString, text);
    QVERIFY(!decryptSecret(m_key, text).has_value());
}

void TestCrypto::wrongKeyIsRefused()
{
    const QString sealed = encryptSecret(m_key, QStringLiteral("secret"));
    QByteArray other = m_key;
    // One flipped bit in the last byte shows that the whole key counts.
    other[31] = char(other[31] ^ 0x80);
    QVERIFY(!decryptSecret(other, sealed).has_value());
    // A key of the wrong length is refused here by an empty result, where encryptSecret throws.
    QVERIFY(!decryptSecret(m_key.left(16), sealed).has_value());
}

void TestCrypto::keyMustBe32Bytes()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, encryptSecret(m_key.left(31), QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, encryptSecret(QByteArray(), QStringLiteral("x")));
}

QTEST_APPLESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
