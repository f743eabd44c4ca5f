/*
 * Looks up an account's bank through splitRib(), turning its std::invalid_argument into an empty
 * name.
 */
#include "backoffice/RegleVirement.h"

#include "core/Rib.h"

#include <stdexcept>

namespace tulm::backoffice {

QString banqueBeneficiaire(const QString& compte)
{
    try {
        return tulm::core::splitRib(compte).Banque;
    } catch (const std::invalid_argument&) {
        return {};
    }
}

} // namespace tulm::backoffice
