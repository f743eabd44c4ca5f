#pragma once

#include "db/Money.h"

#include <QString>

#include <optional>

// Rules of the lawyer register, pure: the window applies them, the tests
// check them as tables.
namespace tulm::casework {

// The postal account built from a CCP number and its key: "00799999", then
// as many zeros as make the whole 20 characters long (none when it is
// already that long or longer), the number and the key. Nothing when the
// number is exactly "0" (no account to build).
std::optional<QString> compteCcp(const QString& numero, const QString& cle);

// What the agency still owes a lawyer in the statement: the fees of his
// finished steps less what he has been paid, an empty value counting as 0.
db::Money resteAPayerAvocat(const std::optional<db::Money>& montantTermine,
                            const std::optional<db::Money>& versement);

} // namespace tulm::casework
