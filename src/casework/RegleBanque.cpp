/*
 * Holds the bank-debtor rules: reading a cheque count, laying out the plan, dating reminders and
 * turning the user's rights into allowed commands.
 */
#include "casework/RegleBanque.h"

#include "core/U_Data1.h"

namespace tulm::casework {

std::optional<int> nombreCheques(const QString& texte)
{
    const QString t = texte.trimmed();
    // Six digits at most, so toInt() below cannot overflow; "000012" still gives 12.
    if (t.isEmpty() || t.size() > 6)
        return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int n = t.toInt();
    if (n < 1)
        return std::nullopt;
    return n;
}

QList<ChequePrevu> planCheques(Money total, int n, const QDate& dateAchat)
{
    QList<ChequePrevu> plan;
    if (n < 1 || !dateAchat.isValid())
        return plan;
    // 1000 over 3 cheques gives 333.33 each, 999.99 in all.
    const Money somme = total.dividedBy(n, Money::Round::Cent);
    // The first month after the purchase month, then one month each.
    const QDate mois(dateAchat.year(), dateAchat.month(), 1);
    plan.reserve(n);
    for (int i = 1; i <= n; ++i) {
        // For a purchase on 15/11/2023, i = 1 gives 05/12/2023 and i = 2 gives 05/01/2024.
        const QDate m = mois.addMonths(i);
        plan.append({i, QDate(m.year(), m.month(), 5), somme});
    }
    return plan;
}

QDate dateRappelCheque(const QDate& dateRemise)
{
    return dateRemise.isValid() ? dateRemise.addDays(7) : QDate();
}

RegleDebiteurBanque regleDebiteurBanque(bool proprietaire, const TData1& d)
{
    RegleDebiteurBanque r;
    r.ajouter = d.Debiteur_Banque_Ajoutter;
    r.documents = d.Debiteur_Banque_Documents;
    // The remaining commands keep their false defaults.
    if (!proprietaire)
        return r;
    r.modifier = d.Debiteur_Banque_Modifier;
    r.supprimer = d.Debiteur_Banque_Supprimer;
    r.echeancesCree = d.Debiteur_Banque_Echeances_Cree;
    r.echeancesAjouter = d.Debiteur_Banque_Echeances_Ajoutter;
    r.imprimerRemise = d.Imprimer_Paiement_Echence_Banque;
    r.imprimer = d.Imprimer_Echence_Banque;
    r.suiviPar = d.Debiteur_Banque_utilisateur;
    // The same right that opens the contract date in regleDebiteur.
    r.dateAchat = d.Date_Contrat;
    return r;
}

} // namespace tulm::casework
