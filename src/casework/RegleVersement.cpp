/*
 * Adds up the settled payments marked "Locale" and takes away all remittances: with 100 and 50
 * settled there and 120 remitted, Reste is 30.
 */
#include "casework/RegleVersement.h"

using namespace Qt::StringLiterals;

namespace tulm::casework {

ChiffresVersement chiffresVersement(const QList<PaiementRecu>& paiements, const QList<Money>& versements)
{
    ChiffresVersement c;
    for (const PaiementRecu& p : paiements)
        if (p.regler && p.Vers == u"Locale"_s)
            c.Somme += p.Montant;
    for (const Money& v : versements)
        c.Versement += v;
    c.Reste = c.Somme - c.Versement;
    return c;
}

} // namespace tulm::casework
