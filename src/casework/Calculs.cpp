/*
 * Computes the amounts of a debtor file from values passed in, with no state kept between calls.
 * Results feed one another: the bracket rate goes into the fee, and the settled payments are taken
 * off the total claim. Rounding is done at chosen steps and later amounts start from the rounded
 * ones, so moving a rounding can change a total by a cent.
 */
#include "casework/Calculs.h"

#include <algorithm>

namespace tulm::casework {

namespace {
constexpr auto Cent = Money::Round::Cent;
} // namespace

Money tauxHonorairesTranche(const QList<TrancheHonoraires>& tranches, Money montantCreance)
{
    if (tranches.isEmpty())
        return Money();
    // The table is walked in the order of De whatever order the caller holds it in.
    QList<TrancheHonoraires> ordre = tranches;
    // The sort is stable, so of two brackets with the same De the one the caller listed first
    // wins.
    std::stable_sort(ordre.begin(), ordre.end(),
                     [](const TrancheHonoraires& a, const TrancheHonoraires& b) { return a.De < b.De; });
    for (const TrancheHonoraires& t : ordre) {
        // The upper bound is excluded so that adjoining brackets do not overlap: with 0 to 1,000
        // and 1,000 to 5,000, a claim of exactly 1,000 takes the second rate.
        if (t.De <= montantCreance && montantCreance < t.A)
            return t.Taux_HONORAIRES;
    }
    return ordre.last().Taux_HONORAIRES;
}

FraisDepotDossier fraisDepotDossier(Money ht, Money tauxTva)
{
    FraisDepotDossier f;
    f.Frais_Depot_Dossier_HT = ht;
    f.Frais_Depot_Dossier_Taxe_Tva = tauxTva.rounded(Cent);
    // VAT uses the rate already rounded, so the stored rate and the stored VAT agree.
    f.Frais_Depot_Dossier_TVA = ht.percent(f.Frais_Depot_Dossier_Taxe_Tva, Cent);
    f.Frais_Depot_Dossier_TTC = (ht + f.Frais_Depot_Dossier_TVA).rounded(Cent);
    return f;
}

Honoraires honoraires(Money montantCreance, Money tauxHonoraires, Money tauxTva)
{
    Honoraires h;
    h.Montant_Creance = montantCreance.rounded(Cent);
    h.Taux_HONORAIRES = tauxHonoraires;
    h.HONORAIRES_HT = h.Montant_Creance.percent(tauxHonoraires, Cent);
    // Unlike in fraisDepotDossier, the VAT rate is kept and applied unrounded.
    h.HONORAIRES_Taxe_Tva = tauxTva;
    h.HONORAIRES_TVA = h.HONORAIRES_HT.percent(tauxTva, Cent);
    h.HONORAIRES_TTC = (h.HONORAIRES_HT + h.HONORAIRES_TVA).rounded(Cent);
    return h;
}

Honoraires honorairesTranche(Money montantCreance, const QList<TrancheHonoraires>& tranches, Money tauxTva)
{
    // Rounded before the lookup so that the bracket suits the amount stored: 999.996 becomes
    // 1,000.00 and falls in the bracket starting at 1,000.
    const Money arrondi = montantCreance.rounded(Cent);
    return honoraires(arrondi, tauxHonorairesTranche(tranches, arrondi), tauxTva);
}

FactureClient factureClient(Money montantCreance, Money tauxHonoraires, Money fraisSpecial, Money remise,
                            Money tauxTva, const QString& modeReglement)
{
    FactureClient f;
    // The claim is used as given, whereas honoraires rounds it first.
    f.HONORAIRES_HT = montantCreance.percent(tauxHonoraires, Cent);
    const Money base = (f.HONORAIRES_HT + fraisSpecial - remise).rounded(Money::Round::FourDecimals);
    f.HONORAIRES_TVA = base.percent(tauxTva, Cent);
    const Money total = base + f.HONORAIRES_TVA;
    if (modeReglement == ModeTimbre) {
        // A total of 1,950 gives 19.5, rounded to 20, and bears a stamp of 20; 1,940 gives 19 and
        // bears none; 300,000 gives 3,000, brought down to 2,500.
        const Money s = total.dividedBy(100, Money::Round::Units);
        if (s >= Money::fromUnits(2500))
            f.Timbre = Money::fromUnits(2500);
        else if (s >= Money::fromUnits(20))
            f.Timbre = s;
    }
    f.HONORAIRES_TTC = total + f.Timbre;
    return f;
}

CreancesTotal creancesTotal(Money montantCreance, Money honorairesTtc, Money fraisDepotDossierTtc, Money penalite,
                            const PartsComptees& parts)
{
    CreancesTotal c;
    if (parts.C_Montant_Creance)
        c.Dette += montantCreance;
    if (parts.C_HONORAIRES_TTC)
        c.Dette += honorairesTtc;
    if (parts.C_Frais_Depot_Dossier_TTC)
        c.Dette += fraisDepotDossierTtc;
    c.Penalite = parts.C_Penalite ? penalite : Money();
    c.Creances_Total = c.Dette + c.Penalite;
    return c;
}

std::optional<int> nombreEcheances(const QString& texte)
{
    bool ok = false;
    // The conversion fails on empty text, on "3.5" and on a number too large for an int, so these
    // are refused like 0.
    const int n = texte.trimmed().toInt(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return n;
}

QList<Money> sommesEcheances(Money restant, int n)
{
    QList<Money> sommes;
    if (n < 1)
        return sommes;
    // 100 in 3 gives 33.33 twice, then 100 - 66.66 = 33.34. 200 in 3 gives 66.67 twice, then
    // 66.66. With n = 1 the loop adds nothing and the last line takes the whole.
    const Money par = restant.dividedBy(n, Cent);
    sommes.reserve(n);
    for (int i = 1; i < n; ++i)
        sommes.append(par);
    // The last instalment absorbs the rounding of the others.
    sommes.append((restant - par * (n - 1)).rounded(Cent));
    return sommes;
}

QDate dateEcheance(const QDate& dateDebut, int i)
{
    // Counted from the start each time, so a 31st comes back after a short month.
    return dateDebut.addMonths(i - 1);
}

Money paiement1(const QList<PaiementDebiteur>& paiements)
{
    Money somme;
    for (const PaiementDebiteur& p : paiements) {
        if (p.regler)
            somme += p.Montant;
    }
    return somme;
}

// Not held at zero: a claim of 1,000 with 1,200 settled gives -200.
Money restCreance(Money creancesTotal, const QList<PaiementDebiteur>& paiements)
{
    return creancesTotal - paiement1(paiements);
}

} // namespace tulm::casework
