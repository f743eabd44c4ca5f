#pragma once

#include <QStringList>

// The user rights: each is at once a task of the catalogue (table tache, and
// utilisateur_tache for what a user is granted) and a Boolean of the data
// module that the forms read to show or enable their commands. The names are
// stored in the database as they stand here, so they are never renamed.
// X(name) is called once per right, grouped by the form that reads it.
#define TULM_RIGHTS(X) \
    /* TF_Client */ \
    X(Client_Ajoutter) X(Client_Modifier) X(Client_Supprimer) X(Client_Debiteur) X(Client_Documents) \
    X(Client_Imprimer) X(Client_Debiteur_Banque) X(Gestion_Liste_Noir) X(Client_Prospecteur) \
    /* TF_Avocat */ \
    X(Avocat_Ajoutter) X(Avocat_Modifier) X(Avocat_Supprimer) X(Avocat_Documents) X(Avocat_Paiement_Cree) \
    X(Avocat_Paiement_Modifier) X(Avocat_Paiement_Supprimer) \
    /* TF_Debiteur */ \
    X(Debiteur_Ajoutter) X(Debiteur_Modifier) X(Debiteur_Supprimer) X(Debiteur_Confirmer) \
    X(Debiteur_utilisateur) X(Debiteur_Frais_Depot_Dossier) X(Debiteur_HONORAIRES) X(Debiteur_Documents) \
    X(Debiteur_Procedure_amiable_Cree) X(Debiteur_Procedure_amiable_Modifier) \
    X(Debiteur_Procedure_amiable_Supprimer) X(Debiteur_Procedure_amiable_Documents) \
    X(Debiteur_Procedure_judiciaires_Cree) X(Debiteur_Procedure_judiciaires_Modifier) \
    X(Debiteur_Procedure_judiciaires_Supprimer) X(Debiteur_Procedure_judiciaires_Documents) \
    X(Debiteur_Avocat_Cree) X(Debiteur_Avocat_Modifier) X(Debiteur_Avocat_Supprimer) \
    X(Debiteur_Avocat_judicaires_Cree) X(Debiteur_Avocat_judicaires_Modifier) \
    X(Debiteur_Avocat_judicaires_Supprimer) X(Debiteur_Avocat_judicaires_Documents) X(Debiteur_Creances_Total) \
    X(Debiteur_Paiement_Cree) X(Debiteur_Paiement_Modifier) X(Debiteur_Paiement_Supprimer) \
    X(Debiteur_Echeances_Cree) X(Debiteur_Echeances_Ajoutter) X(Debiteur_Paiement_Regler) \
    X(Debiteur_Paiement_Vers) X(Debiteur_Echeances_Regler) X(Debiteur_Echeances_Vers) \
    X(Debiteur_Echeances_date_ech) X(Debiteur_Echeances_Somme) X(Debiteur_Echeances_date_reglement) \
    X(Debiteur_Cloture) X(Imprimer_Contrat) X(Debiteur_Importer_Excel) X(Debiteur_Imprimer) \
    X(Debiteur_HONORAIRES_Speciale) X(Debiteur_Paiement_Regler_Devalider) \
    X(Debiteur_Echeances_Regler_Devalider) X(Imprimer_Paiement) X(Imprimer_Paiement_Echence) \
    X(Imprimer_Echence) X(OBS_FRAIS_DOSSIER) X(Debiteur_Regler) X(Cree_Facturation_Client) \
    X(Modifier_Facturation_Client) X(Supprimer_Facturation_Client) X(Imprimer_Facture_Facturation_Client) \
    X(Facturation_Client) X(Date_Contrat) \
    /* TF_Ajoutter_Paiement_Avocat */ \
    X(Date_Paiement_Debiteur) \
    /* TF_Creances_Total */ \
    X(Coche_Montant_Creance) X(Coche_HONORAIRES_TTC) X(Coche_Frais_Depot_Dossier_TTC) \
    /* TF_Debiteur_Banque */ \
    X(Debiteur_Banque_Ajoutter) X(Debiteur_Banque_Modifier) X(Debiteur_Banque_Supprimer) \
    X(Debiteur_Banque_utilisateur) X(Debiteur_Banque_Documents) X(Debiteur_Banque_Echeances_Cree) \
    X(Debiteur_Banque_Echeances_Ajoutter) X(Imprimer_Paiement_Echence_Banque) X(Imprimer_Echence_Banque) \
    /* TF_Client_List_Noir */ \
    X(Client_List_Noir_Ajoutter) X(Client_List_Noir_Modifier) X(Client_List_Noir_Supprimer) \
    /* TF_Versement_Client_Local */ \
    X(Versement_Modifier) X(Versement_Supprimer) \
    /* TF_REMISE_DE_CHEQUE_NATIXIS */ \
    X(REMISE_DE_CHEQUE_Ajoutter) X(REMISE_DE_CHEQUE_Modifier) X(REMISE_DE_CHEQUE_Supprimer) \
    X(REMISE_DE_CHEQUE_Regler) X(REMISE_DE_CHEQUE_Regler_Devalider) X(Imprimer_REMISE_DE_CHEQUE) \
    /* TF_Paiement_utilisateur */ \
    X(Paiement_utilisateur_Cree) X(Paiement_utilisateur_Decocher) \
    /* TF_Encaissement_decaissement */ \
    X(Ajouter_Catégorie) X(Decaissement_Compte) X(Decaissement_Supprimer) \
    /* TF_Personnel */ \
    X(Personnel_Ajoutter) X(Personnel_Modifier) X(Personnel_Supprimer) X(Personnel_Image) X(Conge_Ajoutter) \
    X(Conge_Modifier) X(Conge_Supprimer) X(Pointage_Ajoutter) X(Pointage_Modifier) X(Pointage_Supprimer) \
    X(Retard_Ajoutter) X(Retard_Modifier) X(Retard_Supprimer) X(Salaire_Ajoutter) X(Salaire_Supprimer) \
    X(Avertissement_Ajoutter) X(Avertissement_Modifier) X(Avertissement_Supprimer) X(B_Stat_Paie) \
    X(Ajouter_Pret) X(Supprimer_Pret) X(Ajouter_Acompte) X(Supprimer_Acompte) \
    /* read by no form */ \
    X(Paiement_utilisateur_Tous)

namespace tulm::core {

inline constexpr int RightCount = 123;

// The right names as text (UTF-8 decoded: one of them holds an "é"), in the
// order of TULM_RIGHTS.
const QStringList& rightNames();

} // namespace tulm::core
