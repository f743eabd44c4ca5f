/*
 * Builds a lawyer's postal account number and computes the balance owed to him, without any state.
 */
#include "casework/RegleAvocat.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tulm::casework {

std::optional<QString> compteCcp(const QString& numero, const QString& cle)
{
    if (numero == u"0"_s)
        return std::nullopt;
    const QString prefixe = u"00799999"_s;
    const qsizetype longueur = prefixe.size() + numero.size() + cle.size();
    // "1234567" with key "89" makes 8 + 7 + 2 = 17 characters, so 3 zeros: "00799999000123456789".
    const QString zeros(std::max<qsizetype>(0, 20 - longueur), u'0');
    return prefixe + zeros + numero + cle;
}

db::Money resteAPayerAvocat(const std::optional<db::Money>& montantTermine, const std::optional<db::Money>& versement)
{
    // Negative when he was paid more than his fees.
    return montantTermine.value_or(db::Money()) - versement.value_or(db::Money());
}

} // namespace tulm::casework
