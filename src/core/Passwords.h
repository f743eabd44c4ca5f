#pragma once

#include <QString>

namespace tulm::core {

// How costly a password hash is to compute. Interactive is the strength of
// every stored user password; Minimal exists only so that tests stay fast.
enum class Strength { Interactive, Minimal };

// The shortest password a user may be given (the first administrator's and
// every user's of the users window).
inline constexpr int LongueurMinimaleMotDePasse = 6;
// Why a new password is refused (empty, too short), in French; empty when
// it is accepted.
QString refusMotDePasse(const QString& password);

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
// An empty typed or stored password is always wrong.
PasswordCheck verifyPassword(const QString& stored, const QString& typed);

} // namespace tulm::core
