#include "core/Passwords.h"

#include <QByteArray>

#include <sodium.h>

#include <stdexcept>

namespace tulm::core {

namespace {

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

// Clears a buffer that held a password before it goes back to the heap.
struct WipedUtf8 {
    QByteArray bytes;
    explicit WipedUtf8(const QString& s) : bytes(s.toUtf8()) {}
    ~WipedUtf8()
    {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
    WipedUtf8(const WipedUtf8&) = delete;
    WipedUtf8& operator=(const WipedUtf8&) = delete;
};

} // namespace

QString refusMotDePasse(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("Saisissez le mot de passe.");
    if (password.size() < LongueurMinimaleMotDePasse)
        return QStringLiteral("Le mot de passe doit compter au moins %1 caractères.").arg(LongueurMinimaleMotDePasse);
    return {};
}

QString hashPassword(const QString& password, Strength s)
{
    ensureSodium();
    const WipedUtf8 clear(password);
    const bool interactive = s == Strength::Interactive;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, clear.bytes.constData(), size_t(clear.bytes.size()),
                          interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN,
                          interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1StringView(crypto_pwhash_argon2id_STRPREFIX))
        || stored.startsWith(QLatin1StringView(crypto_pwhash_argon2i_STRPREFIX));
}

PasswordCheck verifyPassword(const QString& stored, const QString& typed)
{
    ensureSodium();
    // No user has an empty password: an empty entry, an empty column or the
    // hash of an empty password never logs anyone in.
    if (typed.isEmpty() || stored.isEmpty())
        return PasswordCheck::Wrong;
    const WipedUtf8 attempt(typed);
    if (isPasswordHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        return crypto_pwhash_str_verify(hash.constData(), attempt.bytes.constData(), size_t(attempt.bytes.size())) == 0
            ? PasswordCheck::Right
            : PasswordCheck::Wrong;
    }
    // A password still kept in clear: only its length may show in the timing.
    const WipedUtf8 clear(stored);
    if (clear.bytes.size() != attempt.bytes.size())
        return PasswordCheck::Wrong;
    const bool same =
        sodium_memcmp(clear.bytes.constData(), attempt.bytes.constData(), size_t(clear.bytes.size())) == 0;
    return same ? PasswordCheck::RightLegacyClear : PasswordCheck::Wrong;
}

} // namespace tulm::core
