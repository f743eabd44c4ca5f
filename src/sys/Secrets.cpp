/*
 * Stores secrets behind one interface with two back ends, a hash in this process and the desktop
 * keyring. Secrets passes each non-empty key to attempt(), which runs the call on the current
 * store and, on NoKeyring, swaps in an empty memory store and repeats the call there. Keyring
 * calls look synchronous because runJob() turns a local event loop until the job ends or time runs
 * out.
 */
#include "sys/Secrets.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecrets, "tulm.sys.secrets")

namespace tulm::sys {

namespace {

using Outcome = SecretStore::Outcome;

// Runs one keyring job to its end or to the timeout. A job that answered is
// deleted here; one that did not deletes itself whenever it ends, since the
// keyring may still answer after we stopped waiting.
template <typename Job, typename OnSuccess>
Outcome runJob(Job* job, std::chrono::milliseconds timeout, OnSuccess onSuccess)
{
    // A finished job would otherwise delete itself, yet error() and the result are still read
    // after the signal.
    job->setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). Calling quit() on a loop that is not running yet has no
    // effect, so exec() would then wait out the whole timeout.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The connection goes away with the loop, so a late answer cannot reach this function's
        // dead locals.
        job->setAutoDelete(true);
        qCWarning(lcSecrets) << "the keyring did not answer within" << timeout.count() << "ms";
        return Outcome::NoKeyring;
    }
    const std::unique_ptr<Job> owned(job);
    switch (job->error()) {
    case QKeychain::NoError:
        onSuccess(*job);
        return Outcome::Done;
    case QKeychain::EntryNotFound:
        return Outcome::NotFound;
    // Other errors, a refused access for instance, count as NoKeyring too and so also send Secrets
    // to memory.
    default:
        qCWarning(lcSecrets) << "keyring error" << job->error() << job->errorString();
        return Outcome::NoKeyring;
    }
}

} // namespace

Outcome MemorySecretStore::read(const QString& key, QString& value)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return Outcome::NotFound;
    value = *it;
    return Outcome::Done;
}

Outcome MemorySecretStore::write(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    return Outcome::Done;
}

Outcome MemorySecretStore::remove(const QString& key)
{
    return m_values.remove(key) ? Outcome::Done : Outcome::NotFound;
}

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

Outcome KeychainSecretStore::read(const QString& key, QString& value)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    // The caller's value is written on success only; otherwise it keeps what it held.
    return runJob(job, m_timeout, [&](QKeychain::ReadPasswordJob& done) { value = done.textData(); });
}

Outcome KeychainSecretStore::write(const QString& key, const QString& value)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    return runJob(job, m_timeout, [](QKeychain::WritePasswordJob&) {});
}

Outcome KeychainSecretStore::remove(const QString& key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    return runJob(job, m_timeout, [](QKeychain::DeletePasswordJob&) {});
}

namespace {
std::unique_ptr<SecretStore> storeFromEnvironment()
{
    if (qEnvironmentVariable("TULM_SECRETS") == u"memory")
        return std::make_unique<MemorySecretStore>();
    return std::make_unique<KeychainSecretStore>(QStringLiteral("TULM_DUDAREDUDIDO"));
}
} // namespace

Secrets::Secrets() : Secrets(storeFromEnvironment()) {}

// The flag comes from the store's real type, so an injected memory store also makes persistent()
// false. It reads m_store, which is declared first and thus already set.
Secrets::Secrets(std::unique_ptr<SecretStore> store)
    : m_store(std::move(store)), m_inMemory(dynamic_cast<MemorySecretStore*>(m_store.get()) != nullptr)
{
}

Secrets::~Secrets() = default;

Secrets& Secrets::instance()
{
    static Secrets shared;
    return shared;
}

// The call may run twice, so it must be repeatable. The second run is final, since a memory store
// never answers NoKeyring; nothing switches back to the keyring afterwards.
template <typename Call>
Outcome Secrets::attempt(Call call)
{
    const Outcome outcome = call(*m_store);
    if (outcome != Outcome::NoKeyring)
        return outcome;
    qCWarning(lcSecrets) << "no keyring available: secrets are kept in memory until the program ends";
    m_store = std::make_unique<MemorySecretStore>();
    m_inMemory = true;
    return call(*m_store);
}

std::optional<QString> Secrets::read(const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    QString value;
    if (attempt([&](SecretStore& s) { return s.read(key, value); }) != Outcome::Done)
        return std::nullopt;
    return value;
}

bool Secrets::write(const QString& key, const QString& value)
{
    if (key.isEmpty())
        return false;
    return attempt([&](SecretStore& s) { return s.write(key, value); }) == Outcome::Done;
}

bool Secrets::remove(const QString& key)
{
    if (key.isEmpty())
        return false;
    // NotFound is a success here: either way the key holds nothing.
    return attempt([&](SecretStore& s) { return s.remove(key); }) != Outcome::NoKeyring;
}

} // namespace tulm::sys
