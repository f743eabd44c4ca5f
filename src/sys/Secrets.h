#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tulm::sys {

// Where secrets are kept. A store that cannot answer says NoKeyring; Secrets
// then keeps everything in memory for the rest of its life.
class SecretStore {
public:
    enum class Outcome { Done, NotFound, NoKeyring };

    virtual ~SecretStore() = default;
    virtual Outcome read(const QString& key, QString& value) = 0;
    virtual Outcome write(const QString& key, const QString& value) = 0;
    virtual Outcome remove(const QString& key) = 0;
};

// Secrets held by this process only; gone when it ends.
class MemorySecretStore final : public SecretStore {
public:
    Outcome read(const QString& key, QString& value) override;
    Outcome write(const QString& key, const QString& value) override;
    Outcome remove(const QString& key) override;

private:
    QHash<QString, QString> m_values;
};

// The desktop's keyring through QtKeychain. Each call waits in a local event
// loop (user input excluded) for at most `timeout`; no answer in time counts
// as no keyring.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service, std::chrono::milliseconds timeout = std::chrono::seconds(3));

    Outcome read(const QString& key, QString& value) override;
    Outcome write(const QString& key, const QString& value) override;
    Outcome remove(const QString& key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

// The secrets of the workstation (database password, FTP password, SIM PIN,
// keys). They live in the keyring, never in the settings file. When no keyring
// answers, values are kept in memory for the rest of the run, so a password
// the user types is asked for again at the next start. Values are never logged.
class Secrets {
public:
    // The keyring under the service "TULM_DUDAREDUDIDO", or memory when the
    // environment says TULM_SECRETS=memory (tests, machines without keyring).
    Secrets();
    explicit Secrets(std::unique_ptr<SecretStore> store);
    ~Secrets();

    // The shared instance of the program, so that a fall-back to memory
    // holds for the whole run.
    static Secrets& instance();

    // Nothing when the key holds no secret (or the key is empty).
    std::optional<QString> read(const QString& key);
    // True once the value is kept (in the keyring or, failing it, in memory);
    // false for an empty key.
    bool write(const QString& key, const QString& value);
    // True once no secret is left under the key; false for an empty key.
    bool remove(const QString& key);

    // False when values are kept in memory only.
    bool persistent() const { return !m_inMemory; }

private:
    template <typename Call>
    SecretStore::Outcome attempt(Call call);

    std::unique_ptr<SecretStore> m_store;
    bool m_inMemory = false;
};

} // namespace tulm::sys
