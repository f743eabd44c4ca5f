#pragma once

#include <QString>

namespace tulm::core {

// How costly a password hash is to compute. Interactive is the strength of
// every stored user password; Minimal exists only so that tests stay fast.
enum class Strength { Interactive, Minimal };

// One-way salted hash (Argon2id, libsodium's encoded string with its own salt
// and parameters) of a user password, for utilisateur.pass.
QString hashPassword(const QString& password, Strength s = Strength::Interactive);

// True when the stored value is one of our hashes rather than a password kept
// in clear by an older database.
bool isPasswordHash(const QString& stored);

enum class PasswordCheck {
    Wrong,
    Right,
    RightLegacyClear, // right, but the row still holds the password in clear: store its hash now
};

// Checks a typed password against utilisateur.pass in constant time,
// whether the row holds a hash or, from an older database, the clear text.
PasswordCheck verifyPassword(const QString& stored, const QString& typed);

} // namespace tulm::core
