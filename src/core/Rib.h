#pragma once

#include <QString>

namespace tulm::core {

// The parts of a 20-digit bank account identifier (RIB): bank code (3),
// branch code (5), account number (10), key (2), the key computed from
// branch and account, and the bank's name.
struct RibParts {
    QString Code_banque;
    QString Code_agence;
    QString Compte;
    QString Cle;
    QString Cle_Calcul;
    QString Banque;

    bool operator==(const RibParts&) const = default;
};

// Splits and checks a RIB. All six parts are empty when the identifier is not
// exactly 20 characters long or its key does not match; the bank name alone
// is empty for a bank code we do not know. Throws std::invalid_argument
// ("RIB invalide : ...") when the branch or account holds anything but digits.
RibParts splitRib(const QString& rib);

} // namespace tulm::core
