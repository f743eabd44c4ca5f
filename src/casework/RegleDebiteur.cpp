/*
 * Works out what a user may do on a debtor file and on its payment and instalment rows.
 * regleDebiteur combines the file's code, its closed state, ownership and the rights held in
 * TData1 into one RegleDebiteur. The Editable functions then take that result with a single row
 * and decide column by column, so the file's state and owner are already accounted for when they
 * run.
 */
#include "casework/RegleDebiteur.h"

#include "core/U_Data1.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tulm::casework {

bool estProprietaire(const QString& utilisateurConnecte, const QString& utilisateurDebiteur)
{
    // Names are compared exactly, case included.
    return utilisateurConnecte == utilisateurDebiteur || utilisateurConnecte == u"admin"_s;
}

bool estProvisoire(const QString& numCodeDebiteur)
{
    // A file without a code yet counts as provisional; only a capital P is recognised.
    return numCodeDebiteur.isEmpty() || numCodeDebiteur.startsWith(u'P');
}

// Filled in three stages, each early return leaving the later fields at their initial values:
// first what applies to any file, then what an open file allows to anyone, last what needs
// ownership. Moving a line past a return therefore changes who gets that command.
RegleDebiteur regleDebiteur(const QString& code, bool cloture, bool proprietaire, const TData1& r)
{
    RegleDebiteur g;
    g.confirmerActif = estProvisoire(code);
    g.ongletsConfirmes = !g.confirmerActif;
    g.ongletFacturation = g.ongletsConfirmes && r.Facturation_Client;
    g.ajouter = r.Debiteur_Ajoutter;
    // Columns of the grids for every relation but a closed file.
    g.paiementRegler = !cloture && r.Debiteur_Paiement_Regler;
    g.echeanceRegler = !cloture && r.Debiteur_Echeances_Regler;
    // Documents follow their rights whatever the state.
    g.documents = r.Debiteur_Documents;
    g.judiciairesDocuments = r.Debiteur_Procedure_judiciaires_Documents;
    g.avocatJudiciairesDocuments = r.Debiteur_Avocat_judicaires_Documents;
    if (cloture)
        return g;
    // Someone else's open file: payments may still be recorded.
    g.paiementCree = r.Debiteur_Paiement_Cree;
    if (!proprietaire)
        return g;

    g.dateContrat = r.Date_Contrat;
    g.contrat = r.Imprimer_Contrat;
    g.modifier = r.Debiteur_Modifier;
    g.supprimer = r.Debiteur_Supprimer;
    // Only the right itself; whether the code is still provisional is told by confirmerActif.
    g.confirmer = r.Debiteur_Confirmer;
    // Some fields share a right: this one and echeanceMode follow Debiteur_Modifier, trub the
    // right to change judicial steps, paiementMode the right to change payments.
    g.groupesIdentite = r.Debiteur_Modifier;
    g.suiviPar = r.Debiteur_utilisateur;
    g.fraisDepotDossier = r.Debiteur_Frais_Depot_Dossier;
    g.honoraires = r.Debiteur_HONORAIRES;
    g.honorairesSpeciale = r.Debiteur_HONORAIRES_Speciale;
    g.creancesTotal = r.Debiteur_Creances_Total;
    g.amiableCree = r.Debiteur_Procedure_amiable_Cree;
    g.amiableModifier = r.Debiteur_Procedure_amiable_Modifier;
    g.amiableSupprimer = r.Debiteur_Procedure_amiable_Supprimer;
    g.amiableDocuments = r.Debiteur_Procedure_amiable_Documents;
    g.judiciairesCree = r.Debiteur_Procedure_judiciaires_Cree;
    g.judiciairesModifier = r.Debiteur_Procedure_judiciaires_Modifier;
    g.judiciairesSupprimer = r.Debiteur_Procedure_judiciaires_Supprimer;
    g.trub = r.Debiteur_Procedure_judiciaires_Modifier;
    g.avocatCree = r.Debiteur_Avocat_Cree;
    g.avocatModifier = r.Debiteur_Avocat_Modifier;
    g.avocatSupprimer = r.Debiteur_Avocat_Supprimer;
    g.avocatJudiciairesCree = r.Debiteur_Avocat_judicaires_Cree;
    g.avocatJudiciairesModifier = r.Debiteur_Avocat_judicaires_Modifier;
    g.avocatJudiciairesSupprimer = r.Debiteur_Avocat_judicaires_Supprimer;
    g.paiementModifier = r.Debiteur_Paiement_Modifier;
    g.paiementSupprimer = r.Debiteur_Paiement_Supprimer;
    g.echeancesCree = r.Debiteur_Echeances_Cree;
    g.echeancesAjouter = r.Debiteur_Echeances_Ajoutter;
    g.imprimerPaiement = r.Imprimer_Paiement;
    g.imprimerPaiementEcheance = r.Imprimer_Paiement_Echence;
    g.imprimerEcheance = r.Imprimer_Echence;
    g.paiementVers = r.Debiteur_Paiement_Vers;
    g.echeanceVers = r.Debiteur_Echeances_Vers;
    g.echeanceDateEch = r.Debiteur_Echeances_date_ech;
    g.echeanceSomme = r.Debiteur_Echeances_Somme;
    g.echeanceDateReglement = r.Debiteur_Echeances_date_reglement;
    g.paiementMode = r.Debiteur_Paiement_Modifier;
    g.echeanceMode = r.Debiteur_Modifier;
    return g;
}

namespace {

// The row rule shared by payments and instalments: with the right to
// reopen, a row stays open to changes until the agent's commission on it is
// paid; without it, only while it is not settled.
bool ligneOuverte(const LigneReglement& ligne, bool droitRegler, bool droitDevalider)
{
    // Given droitRegler, a settled row whose commission is unpaid stays open; without the
    // reopening right the same row is closed.
    if (droitDevalider)
        return droitRegler && !ligne.paiementUtilisateur;
    return !ligne.regler;
}

} // namespace

bool paiementReglerEditable(const RegleDebiteur& debiteur, const LigneReglement& ligne, const TData1& r)
{
    // paiementRegler is already false on a closed file, so none of its rows can pass.
    return debiteur.paiementRegler
           && ligneOuverte(ligne, r.Debiteur_Paiement_Regler, r.Debiteur_Paiement_Regler_Devalider);
}

bool paiementEditable(const RegleDebiteur& debiteur, const LigneReglement& ligne, const QString& colonne,
                      const TData1& r)
{
    // Column names match whatever their case; a column not named below is read-only.
    const QString c = colonne.toLower();
    if (c == u"regler"_s)
        return paiementReglerEditable(debiteur, ligne, r);
    // A settled payment can no longer be changed.
    if (c == u"vers"_s)
        return debiteur.paiementVers && !ligne.regler;
    if (c == u"mode_reglement"_s)
        return debiteur.paiementMode && !ligne.regler;
    return false;
}

bool echeanceEditable(const RegleDebiteur& debiteur, const LigneReglement& ligne, const QString& colonne,
                      const TData1& r)
{
    // Each column: the debtor's own setting, then the row's rule.
    static const QHash<QString, bool RegleDebiteur::*> colonnes{
        {u"regler"_s, &RegleDebiteur::echeanceRegler},
        {u"date_ech"_s, &RegleDebiteur::echeanceDateEch},
        {u"date_reglement"_s, &RegleDebiteur::echeanceDateReglement},
        {u"somme"_s, &RegleDebiteur::echeanceSomme},
        {u"vers"_s, &RegleDebiteur::echeanceVers},
        {u"mode_reglement"_s, &RegleDebiteur::echeanceMode}};
    // The table's keys are lower case because the lookup lowers the name; a new entry must follow
    // suit or it is never found.
    const auto it = colonnes.constFind(colonne.toLower());
    // The end test comes first since an unknown column has no entry to read. The entry is a member
    // pointer applied to debiteur: "Somme" leads to echeanceSomme.
    return it != colonnes.cend() && debiteur.**it
           && ligneOuverte(ligne, r.Debiteur_Echeances_Regler, r.Debiteur_Echeances_Regler_Devalider);
}

} // namespace tulm::casework
