/*
 * Drives Secrets over a fake keyring that can be broken on demand, and checks that values are
 * kept, that empty keys are refused and that a failed keyring is replaced by memory. The fake
 * forwards calls to a MemorySecretStore while counting them in a Probe owned by the test. Those
 * counts prove how often the keyring was really asked. During the fall-back test a message handler
 * collects the log, to check that no secret is written there.
 */
#include "sys/Secrets.h"

#include <QtTest>

#include <memory>

using namespace tulm::sys;
using Outcome = SecretStore::Outcome;

namespace {

// A keyring double: keeps values like a keyring would and, once broken,
// answers nothing. What it does is visible to the test through Probe, which
// outlives it (Secrets drops a keyring that failed).
struct Probe {
    // Can be switched on in the middle of a test; the fake looks at it on each call.
    bool broken = false;
    // Counts failed calls too, since call() increments it before looking at broken.
    int calls = 0;
};

class FakeKeyring final : public SecretStore {
public:
    explicit FakeKeyring(Probe& probe) : m_probe(probe) {}

    Outcome read(const QString& key, QString& value) override
    {
        return call([&] { return m_values.read(key, value); });
    }
    Outcome write(const QString& key, const QString& value) override
    {
        return call([&] { return m_values.write(key, value); });
    }
    Outcome remove(const QString& key) override
    {
        return call([&] { return m_values.remove(key); });
    }

private:
    // The single path for read, write and remove. When broken, f is not run, so the stored values
    // are neither read nor changed.
    template <typename F>
    Outcome call(F f)
    {
        ++m_probe.calls;
        return m_probe.broken ? Outcome::NoKeyring : f();
    }

    // A reference to the test's object, so the Probe must be declared before the Secrets that owns
    // this keyring.
    Probe& m_probe;
    MemorySecretStore m_values;
};

// Global because a Qt message handler is a plain function and cannot carry a pointer to the test.
QStringList g_logged;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged.append(message);
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Affects default-constructed Secrets. The tests that pass in a FakeKeyring still start out
    // persistent.
    void initTestCase() { qputenv("TULM_SECRETS", "memory"); }

    void environmentForcesMemory()
    {
        Secrets secrets;
        QVERIFY(!secrets.persistent());
        QVERIFY(secrets.write(QStringLiteral("Db_Password"), QStringLiteral("s3cret")));
        QCOMPARE(secrets.read(QStringLiteral("Db_Password")), std::optional<QString>(QStringLiteral("s3cret")));
        // Another object is another memory: nothing reached a keyring.
        QCOMPARE(Secrets().read(QStringLiteral("Db_Password")), std::nullopt);
    }

    void keyringAnswers()
    {
        Probe fake;
        Secrets secrets(std::make_unique<FakeKeyring>(fake));
        const QString key = QStringLiteral("Mot_de_Passe_FTP");

        QCOMPARE(secrets.read(key), std::nullopt); // not found is an answer, not a failure
        QVERIFY(secrets.write(key, QStringLiteral("premier")));
        QVERIFY(secrets.write(key, QStringLiteral("second")));
        QCOMPARE(secrets.read(key), std::optional<QString>(QStringLiteral("second")));
        QVERIFY(secrets.write(QStringLiteral("Code_PIN_SIM"), QString()));
        // A stored empty value must come back as an empty string, which differs from nullopt, the
        // answer for an absent key.
        QCOMPARE(secrets.read(QStringLiteral("Code_PIN_SIM")), std::optional<QString>(QString()));
        QVERIFY(secrets.remove(key));
        QVERIFY(secrets.remove(key)); // already gone
        QCOMPARE(secrets.read(key), std::nullopt);

        QVERIFY(secrets.persistent());
        // Four reads, three writes and two removes reached the keyring, so none was answered from
        // a cache or tried twice.
        QCOMPARE(fake.calls, 9);
    }

    void emptyKeyIsRefused()
    {
        Probe fake;
        Secrets secrets(std::make_unique<FakeKeyring>(fake));
        QVERIFY(!secrets.write(QString(), QStringLiteral("x")));
        QCOMPARE(secrets.read(QString()), std::nullopt);
        QVERIFY(!secrets.remove(QString()));
        // The refusal happens before the keyring is asked.
        QCOMPARE(fake.calls, 0);
    }

    // Whichever call first finds no keyring, the secrets move to memory for
    // the rest of the run and the keyring is not asked again.
    void noKeyringFallsBackToMemory_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("brokenFromStart");
        QTest::newRow("read, no keyring at all") << "read" << true;
        QTest::newRow("write, no keyring at all") << "write" << true;
        QTest::newRow("remove, no keyring at all") << "remove" << true;
        QTest::newRow("keyring lost during the run") << "read" << false;
    }
    void noKeyringFallsBackToMemory()
    {
        QFETCH(QString, first);
        QFETCH(bool, brokenFromStart);
        Probe fake{brokenFromStart};
        Secrets secrets(std::make_unique<FakeKeyring>(fake));
        const QString key = QStringLiteral("Db_Password");
        const QString value = QStringLiteral("tapé-par-l-utilisateur");
        // In the "lost" case a value is stored while the keyring still works. The later read must
        // then give nullopt, as the old value is out of reach.
        if (!brokenFromStart) {
            QVERIFY(secrets.write(key, QStringLiteral("ancien")));
            fake.broken = true;
        }
        // Is 1 in the "lost" case, after the write above, and 0 in the others.
        const int callsBefore = fake.calls;
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);

        // Still true with a broken keyring: the failure is found by the first call, not in
        // advance.
        QVERIFY(secrets.persistent());
        if (first == u"read")
            QCOMPARE(secrets.read(key), std::nullopt);
        else if (first == u"write")
            QVERIFY(secrets.write(key, value));
        else
            QVERIFY(secrets.remove(key));
        // The first call has already been answered from memory, so it succeeds or finds nothing
        // instead of reporting an error.
        QVERIFY(!secrets.persistent());
        QVERIFY(secrets.write(key, value));
        QCOMPARE(secrets.read(key), std::optional<QString>(value));
        QVERIFY(secrets.remove(key));
        QCOMPARE(secrets.read(key), std::nullopt);

        // Put back before the checks below, so their own messages go to the normal handler.
        qInstallMessageHandler(previous);
        // Just the call that found the failure reached the keyring; the four calls after it did
        // not.
        QCOMPARE(fake.calls, callsBefore + 1);
        QVERIFY(!g_logged.isEmpty()); // the fall-back is reported...
        // Checks both the new value and "ancien", the one stored before the keyring was lost.
        for (const QString& line : std::as_const(g_logged))
            QVERIFY2(!line.contains(value) && !line.contains(u"ancien"), qPrintable(line)); // ...without values
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
