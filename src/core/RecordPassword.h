#pragma once

#include <QByteArray>
#include <QString>

namespace tulm::core {

// Record access password (Mot_de_Passe of clients, debtors and lawyers): six
// decimal digits derived from the record's code by HMAC-SHA256 under the
// database's own random key, so that the password cannot be recomputed from
// the code alone. The same key and code always give the same password.
// Throws std::invalid_argument when the key is empty.
QString pass1(const QByteArray& key, const QString& code);

// A lawyer has no readable code: its password is derived from the text
// "A" followed by Num_Avocat in decimal ("A17" for lawyer 17).
QString pass1Avocat(const QByteArray& key, qint64 numAvocat);

} // namespace tulm::core
