#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tulm::sys {

// Bytes from the operating system's cryptographic generator. Throws
// std::runtime_error if the generator fails.
QByteArray randomBytes(int n);

// HMAC-SHA256 of data under key (32 bytes).
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);

// Encrypts a short secret (a mail password, ...) with AES-256-GCM under a
// 32-byte key. Result: "v1:" + base64(nonce(12) | ciphertext | tag(16)); a
// fresh random nonce each time, so the same secret never encrypts twice to
// the same text. Throws std::invalid_argument when the key is not 32 bytes.
QString encryptSecret(const QByteArray& key32, const QString& plain);

// Reverses encryptSecret. Returns nothing when the text is not of that form,
// was altered in any way, or was encrypted under another key.
std::optional<QString> decryptSecret(const QByteArray& key32, const QString& encoded);

} // namespace tulm::sys
