/*
 * Provides random bytes, HMAC-SHA256 and the sealing of short secrets as text, all through
 * OpenSSL. encryptSecret draws a nonce from randomBytes, and decryptSecret takes the same layout
 * apart by fixed offsets, so the two must change together. Generator and encryption failures
 * throw, while a text that cannot be decrypted yields an empty optional.
 */
#include "sys/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tulm::sys {

namespace {

constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// decryptSecret refuses text without this prefix, so changing it makes every stored secret
// unreadable.
constexpr QLatin1StringView Version1("v1:");

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newCipherCtx()
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::runtime_error("EVP_CIPHER_CTX_new failed");
    return ctx;
}

const unsigned char* bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// The non-const data() detaches a shared array, so writing through this pointer never alters
// another copy.
unsigned char* bytes(QByteArray& a)
{
    return reinterpret_cast<unsigned char*>(a.data());
}

} // namespace

QByteArray randomBytes(int n)
{
    if (n < 0)
        throw std::invalid_argument("randomBytes: negative size");
    QByteArray out(n, '\0');
    // A size of zero skips the generator and returns an empty array.
    if (n > 0 && RAND_bytes(bytes(out), n) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return out;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), bytes(data), size_t(data.size()), bytes(out), &len))
        throw std::runtime_error("HMAC-SHA256 failed");
    // The buffer has room for the largest digest, 64 bytes; HMAC reports 32 for SHA-256 and the
    // rest is cut off.
    out.resize(int(len));
    return out;
}

QString encryptSecret(const QByteArray& key32, const QString& plain)
{
    if (key32.size() != KeySize)
        throw std::invalid_argument("encryptSecret: the key must be 32 bytes");
    const QByteArray nonce = randomBytes(NonceSize);
    const QByteArray clear = plain.toUtf8();

    CipherCtx ctx = newCipherCtx();
    // A 3-byte secret takes 12 + 3 + 16 = 31 bytes, which become 44 base64 characters, or 47 with
    // the prefix.
    QByteArray sealed(NonceSize + clear.size() + TagSize, '\0');
    unsigned char* const out = bytes(sealed);
    std::copy(nonce.begin(), nonce.end(), sealed.begin());
    int len = 0;
    int total = 0;
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce is loaded. The && chain stops at the first failure.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1
        && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key32), bytes(nonce)) == 1
        && EVP_EncryptUpdate(ctx.get(), out + NonceSize, &len, bytes(clear), int(clear.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out + NonceSize + total, &len) == 1;
    total += len;
    // GCM adds no padding, so ciphertext and plaintext have equal length and the tag lands exactly
    // in the last 16 bytes. The tag can be read only after the final call.
    ok = ok && total == clear.size()
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, out + NonceSize + total) == 1;
    if (!ok)
        throw std::runtime_error("AES-256-GCM encryption failed");
    return Version1 + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> decryptSecret(const QByteArray& key32, const QString& encoded)
{
    // A key of the wrong size gives an empty result here, whereas encryptSecret throws.
    if (key32.size() != KeySize || !encoded.startsWith(Version1))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(encoded.mid(Version1.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // 28 bytes is the minimum, nonce and tag around an empty ciphertext; it keeps cipherSize from
    // going negative.
    if (!decoded || decoded.decoded.size() < NonceSize + TagSize)
        return std::nullopt;
    const QByteArray& sealed = decoded.decoded;
    const int cipherSize = int(sealed.size()) - NonceSize - TagSize;
    const unsigned char* const in = bytes(sealed);
    // The tag is handed to OpenSSL through a non-const pointer; keep a copy.
    QByteArray tag = sealed.right(TagSize);

    CipherCtx ctx = newCipherCtx();
    QByteArray clear(cipherSize, '\0');
    int len = 0;
    int total = 0;
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key32), in) == 1
        && EVP_DecryptUpdate(ctx.get(), bytes(clear), &len, in + NonceSize, cipherSize) == 1;
    // Until the final call succeeds, `clear` holds unauthenticated plaintext, which must not leave
    // this function.
    total = len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) == 1
        // Final fails when the tag does not authenticate the nonce and ciphertext.
        && EVP_DecryptFinal_ex(ctx.get(), bytes(clear) + total, &len) == 1;
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(clear.constData(), total + len);
}

} // namespace tulm::sys
