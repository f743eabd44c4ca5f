#pragma once

#include "db/Money.h"

#include <QString>

class TData1;

// What a user may see and do on a debtor file, decided from the debtor's
// state (provisional, confirmed, closed), the user's relation to it (owner or
// not) and the user's rights. Pure: the debtor window applies the result to
// its controls, the tests check it as a table.
namespace tulm::casework {

// The owner of a debtor file is the agent who follows it, or "admin" (exact
// spelling: "Admin" is an ordinary user).
bool estProprietaire(const QString& utilisateurConnecte, const QString& utilisateurDebiteur);

// A debtor is provisional while its code begins with "P"; a new debtor that
// has no code yet counts as provisional too (it has no number to attach
// procedures, payments or instalments to).
bool estProvisoire(const QString& numCodeDebiteur);

struct RegleDebiteur {
    // Commands of the window and of its tabs: shown (visible) or usable (enabled).
    bool confirmerActif = false;        // "Confirmer" enabled (provisional debtor)
    bool ongletsConfirmes = false;      // procedures, lawyers, payments, closing tabs shown
    bool ongletFacturation = false;     // "Facturation Client" tab shown
    bool ajouter = false;
    bool modifier = false;
    bool supprimer = false;
    bool confirmer = false;
    bool contrat = false;
    bool dateContrat = false;           // "Date de Contrat" editable
    bool groupesIdentite = false;       // identity, Arabic, fiscal, info, contact, contract groups and the memos
    bool suiviPar = false;              // "Suivie Par:"
    bool fraisDepotDossier = false;
    bool honoraires = false;
    bool honorairesSpeciale = false;
    bool creancesTotal = false;
    bool documents = false;
    bool amiableCree = false, amiableModifier = false, amiableSupprimer = false, amiableDocuments = false;
    bool judiciairesCree = false, judiciairesModifier = false, judiciairesSupprimer = false;
    bool judiciairesDocuments = false;
    bool trub = false;
    bool avocatCree = false, avocatModifier = false, avocatSupprimer = false;
    bool avocatJudiciairesCree = false, avocatJudiciairesModifier = false, avocatJudiciairesSupprimer = false;
    bool avocatJudiciairesDocuments = false;
    bool paiementCree = false, paiementModifier = false, paiementSupprimer = false;
    bool echeancesCree = false, echeancesAjouter = false;
    bool imprimerPaiement = false, imprimerPaiementEcheance = false, imprimerEcheance = false;
    // Columns of the payment and instalment grids, for the debtor as a whole
    // (each row's own rule narrows them further).
    bool paiementVers = false;
    bool paiementRegler = false;
    bool echeanceVers = false, echeanceDateEch = false, echeanceSomme = false, echeanceDateReglement = false;
    bool echeanceRegler = false;
    // Payment modes of the grids follow the debtor's own edit right.
    bool paiementMode = false;
    bool echeanceMode = false;

    friend bool operator==(const RegleDebiteur&, const RegleDebiteur&) = default;
};

// The rule for one debtor: `code` its Num_Code_Debiteur (empty for a new
// one), `cloture` its closing flag, `proprietaire` the user's relation,
// `droits` the logged-in user's rights.
RegleDebiteur regleDebiteur(const QString& code, bool cloture, bool proprietaire, const TData1& droits);

// Row rules of the grids, combined with the debtor's: nothing on a closed
// file, or on a file the user does not own, becomes editable through a row.
struct LigneReglement {
    bool regler = false;               // the row is settled
    bool paiementUtilisateur = false;  // the agent's commission on it was paid
};

// Whether the settled box of a payment may be ticked or unticked.
bool paiementReglerEditable(const RegleDebiteur& debiteur, const LigneReglement& ligne, const TData1& droits);

// Instalment columns: "regler", "date_ech", "date_reglement", "Somme",
// "Vers" follow the row rule; "Mode_reglement" only the debtor's. False for
// any other column.
bool echeanceEditable(const RegleDebiteur& debiteur, const LigneReglement& ligne, const QString& colonne,
                      const TData1& droits);

// Payment columns editable in place: "regler", "Vers", "Mode_reglement".
bool paiementEditable(const RegleDebiteur& debiteur, const LigneReglement& ligne, const QString& colonne,
                      const TData1& droits);

} // namespace tulm::casework
