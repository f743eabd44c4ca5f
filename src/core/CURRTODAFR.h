#pragma once

#include "db/Money.h"

#include <QString>

#include <optional>

namespace tulm::core {

// An amount written out in French words for the transfer orders
// ("Douze Dinars, et 50 cts."). With a currency word (appended as given, so
// " Dinars" keeps its blank) the first letter is a capital and the cents
// follow in figures; with an empty currency word the bare words are returned,
// leading blank included, without cents. A negative amount gives the
// currency word alone. Nothing when the whole part has more than 15 digits.
std::optional<QString> montantEnLettresTexte(db::Money amount, const QString& currency);

// As above, into result; when the amount is too large the user is told
// "Valeur incorrecte " and result is left as it was.
void MontantEnLettres(const QString& currency, QString& result, db::Money amount);

} // namespace tulm::core
