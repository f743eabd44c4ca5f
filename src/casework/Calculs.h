#pragma once

#include "db/Money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The arithmetic of a debtor file: filing costs, the agency's fee, the total
// claim, the instalment schedule, the agents' commissions and what remains to
// be paid. Pure functions over Money: forms and record rules read and store
// the columns, these compute them. Rates are percentages (19 means 19 %).
namespace tulm::casework {

using tulm::db::Money;

// One row of the fee-bracket table Taux_HONORAIRES: De <= claim < A.
struct TrancheHonoraires {
    Money De;
    Money A;
    Money Taux_HONORAIRES;
};

// The fee rate of a claim: the first bracket, in the order of De, with
// De <= claim < A; a claim outside every bracket (a gap, beyond the last, or
// below zero) takes the rate of the last one; 0 when the table is empty.
// Overlapping brackets: the one with the smaller De wins.
Money tauxHonorairesTranche(const QList<TrancheHonoraires>& tranches, Money montantCreance);

struct FraisDepotDossier {
    Money Frais_Depot_Dossier_HT;
    Money Frais_Depot_Dossier_Taxe_Tva;
    Money Frais_Depot_Dossier_TVA;
    Money Frais_Depot_Dossier_TTC;
};

// Filing costs: the VAT rate is rounded to the cent, the amount before tax is
// kept as typed, VAT and total are rounded to the cent (half to even).
FraisDepotDossier fraisDepotDossier(Money ht, Money tauxTva);

struct Honoraires {
    Money Montant_Creance;
    Money Taux_HONORAIRES;
    Money HONORAIRES_HT;
    Money HONORAIRES_Taxe_Tva;
    Money HONORAIRES_TVA;
    Money HONORAIRES_TTC;
};

// The fee at a given rate (the special fee): the claim is rounded to the cent
// first, then fee, VAT and total, each rounded to the cent.
Honoraires honoraires(Money montantCreance, Money tauxHonoraires, Money tauxTva);

// The bracket fee: as honoraires(), the rate looked up with the claim already
// rounded to the cent.
Honoraires honorairesTranche(Money montantCreance, const QList<TrancheHonoraires>& tranches, Money tauxTva);

// A client invoice, computed from what the invoice dialog shows.
struct FactureClient {
    Money HONORAIRES_HT;  // Montant_Creance x Taux_HONORAIRES / 100, to the cent
    Money HONORAIRES_TVA; // the VAT rate applied to the base, to the cent
    Money Timbre;         // stamp duty, cash payments only
    Money HONORAIRES_TTC; // base + VAT + stamp
};

// The payment mode that bears a stamp duty, exactly as the list writes it.
inline const QString ModeTimbre = QStringLiteral("Espéces");

// The invoice: base = HT + special costs - discount (kept to four decimals),
// total = base + VAT; for the mode "Espéces" the stamp is 1 % of the total
// rounded to whole units (half to even), nothing below 20, at most 2 500;
// no stamp for any other mode.
FactureClient factureClient(Money montantCreance, Money tauxHonoraires, Money fraisSpecial, Money remise,
                            Money tauxTva, const QString& modeReglement);

// Which parts the total claim counts (a new debtor: all but the penalty).
struct PartsComptees {
    bool C_Montant_Creance = true;
    bool C_HONORAIRES_TTC = true;
    bool C_Frais_Depot_Dossier_TTC = true;
    bool C_Penalite = false;
};

struct CreancesTotal {
    Money Dette;
    Money Penalite;
    Money Creances_Total;
};

// Dette = sum of the counted parts; Penalite is kept only when counted, else
// 0; Creances_Total = Dette + Penalite. Exact sums, no rounding.
CreancesTotal creancesTotal(Money montantCreance, Money honorairesTtc, Money fraisDepotDossierTtc, Money penalite,
                            const PartsComptees& parts);

// The count typed for a schedule: a whole number of at least 1 (blanks around
// it allowed); nothing otherwise, so that the old schedule is left alone.
std::optional<int> nombreEcheances(const QString& texte);

// The amounts of n instalments for what remains: each is the remainder / n
// rounded to the cent, the last one takes the rest, so that they sum to the
// remainder rounded to the cent. Empty when n < 1 (nothing to divide by).
QList<Money> sommesEcheances(Money restant, int n);

// Due date of instalment i (1 for the first): the start date plus i - 1
// months, each counted from the start date; a day the month lacks becomes
// the month's last day (31 January -> 28 or 29 February -> 31 March).
QDate dateEcheance(const QDate& dateDebut, int i);

struct PaiementDebiteur {
    Money Montant;
    bool regler = false;
};

// Paiement1: the sum of the settled payments (0 when there are none).
Money paiement1(const QList<PaiementDebiteur>& paiements);

// What the debtor still owes: the total claim less the settled payments.
Money restCreance(Money creancesTotal, const QList<PaiementDebiteur>& paiements);

} // namespace tulm::casework
