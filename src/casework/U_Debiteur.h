#pragma once

#include "casework/RegleDebiteur.h"
#include "casework/U_Cree_Procedure_Debiteur.h"
#include "db/Dataset.h"
#include "db/Money.h"
#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

#include <QHash>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <vector>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tulm::widgets {
class DataGrid;
}

class TF_Debiteur;
extern TF_Debiteur* F_Debiteur;

// The debtor files of one client: the debtors of the client current in the
// data module, their identity, claim and fees, instalment schedule and
// payments, and the closing of a file. It edits the data module's Debiteur
// dataset; the payments and instalments of the current debtor are datasets
// of its own.
//
// What a user may do on a file follows RegleDebiteur (state, ownership,
// rights), applied each time the current debtor or one of its values
// changes: each command is declared with its right (the task of that name),
// which the rule answers for the current file; the payment and instalment
// grids narrow it further per row.
//
// The window is built tab by tab: U_Debiteur.cpp holds its declarations and
// its own steps, U_Debiteur_Onglets.cpp the identity, procedure, lawyer,
// invoice, SMS, notes and closing tabs, U_Debiteur_Frais.cpp the fees and
// the total claim, U_Debiteur_Versement.cpp payments and instalments.
class TF_Debiteur : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Debiteur(QWidget* owner = nullptr);
    ~TF_Debiteur() override;

    // Index of each tab of the record page, in order.
    enum Onglet {
        General, PlusInfo, Contact, Observation, FraisHonoraires, ProcedureAmiable, ProcedureJudiciaires,
        Avocat, Versement, FacturationClient, SMS, MessageAdmin, Cloture
    };

    // The current debtor's payments and instalments (the data module's).
    tulm::db::Dataset& Debiteur_Paiement;
    tulm::db::Dataset& Debiteur_Echeance;

    QMenu* MenuRecherche;
    QAction* Importer_Excel;
    QAction* Imprimer;
    QComboBox* Suivie_Par;             // utilisateur
    QComboBox* Nature_Creance;
    QComboBox* Wilaya;
    QComboBox* Wilaya_AR;
    QTabWidget* Onglets_Versement;     // "Paiement", "échéances"
    tulm::widgets::DataGrid* G_Debiteur_Paiement;
    tulm::widgets::DataGrid* G_ECHENCE;
    QPlainTextEdit* Observation_Paiement; // the current payment's note, read-only
    QLabel* Rest_Creance;                 // "RESTE A PAYER :"
    QCheckBox* Regler1;                   // filing costs settled
    tulm::widgets::DataGrid* G_Debiteur_P_amiable;
    tulm::widgets::DataGrid* G_Debiteur_P_judiciaires;
    tulm::widgets::DataGrid* G_D_Debiteur_Avocat;
    tulm::widgets::DataGrid* G_Debiteur_Avocat_judicaires;
    QPlainTextEdit* Observation_P_amiable;     // the current step's note, read-only
    QPlainTextEdit* Observation_P_judiciaires; // the same
    QComboBox* Trub;                           // the debtor's Trub
    tulm::widgets::DataGrid* G_Facture;

    // What the user may do on the current debtor (as last applied).
    const tulm::casework::RegleDebiteur& regle() const { return m_regle; }

    // Confirmation: gives the current debtor its "D" code, one above every
    // number in use. Also run by the debtor import after each posted debtor.
    void Debiteur_ConfirmerClick();
    // The debtor's documents folder, and the folders of its steps.
    void Debiteur_DocumentsClick();
    void Debiteur_Procedure_amiable_DocumentsClick();
    void Debiteur_Procedure_judiciaires_DocumentsClick();
    void Debiteur_Avocat_judicaires_DocumentsClick();
    // The levels of the debtor's folder in the document store (none without a debtor).
    QStringList dossierDebiteur() const;

    // Fees and total claim.
    void Debiteur_Frais_Depot_DossierClick();
    void Debiteur_HONORAIRESClick();
    void Debiteur_HONORAIRES_SpecialeClick();
    void Debiteur_Creances_TotalClick();
    void Regler1Click();

    // Payments.
    void Debiteur_Paiement_CreeClick();
    void Debiteur_Paiement_ModifierClick();
    void Debiteur_Paiement_SupprimerClick();
    // A tick (or untick) in the payment grid's "Regler".
    void reglerPaiement(bool regler);

    // Instalment schedule.
    void Debiteur_Echeances_CreeClick();
    void Debiteur_Echeances_AjoutterClick();
    void reglerEcheance(bool regler);

    // Procedure steps, lawyer assignments and the lawyers' steps.
    void Debiteur_Procedure_amiable_CreeClick();
    void Debiteur_Procedure_amiable_ModifierClick();
    void Debiteur_Procedure_amiable_SupprimerClick();
    void Debiteur_Procedure_judiciaires_CreeClick();
    void Debiteur_Procedure_judiciaires_ModifierClick();
    void Debiteur_Procedure_judiciaires_SupprimerClick();
    void Debiteur_Avocat_CreeClick();
    void Debiteur_Avocat_ModifierClick();
    void Debiteur_Avocat_SupprimerClick();
    void Debiteur_Avocat_judicaires_CreeClick();
    void Debiteur_Avocat_judicaires_ModifierClick();
    void Debiteur_Avocat_judicaires_SupprimerClick();

    // Client invoices.
    void Cree_Facturation_ClientClick();
    void Modifier_Facturation_ClientClick();
    void Supprimer_Facturation_ClientClick();

    // The administrator's notes on the file: "Sauvgarder" records the note
    // typed (admin only); the debtor's agent acknowledges one in its "Lue"
    // column, once; admin alone deletes one (Ctrl+Suppr in the grid).
    tulm::db::Dataset* Debiteur_Message_Admin;
    QPlainTextEdit* MMMMM;
    tulm::widgets::DataGrid* hh;
    void SauvgarderClick();
    void lireMessageAdmin(int row, bool lue);
    void supprimerMessageAdmin();

    // Prints. The fixed documents (contract, schedule, instalment and
    // payment receipts, invoice) are laid out from their template in BASE
    // beside the program and previewed; once the preview closes the print
    // is logged with the debtor's stamps. "Imprimer" of the menu prints the
    // template chosen in the report picker, unlogged.
    void Imprimer_ContratClick();
    void Imprimer_EchenceClick();
    void Imprimer_Paiement_EchenceClick();
    void Imprimer_PaiementClick();
    void Imprimer_Facture_Facturation_ClientClick();
    void ImprimerClick();

    // The remaining claim as last read: the stored total claim less the
    // settled payments.
    tulm::db::Money resteAPayer() const { return m_reste; }
    void rafraichirReste();

public Q_SLOTS:
    void done(int result) override;

protected:
    void validateRecord() override;
    void deleteRecord() override;
    void showEvent(QShowEvent* event) override;

private:
    using Regle = bool tulm::casework::RegleDebiteur::*;

    void construireBandes();
    void construireListe();
    void construireGeneral();
    void construireAutresOnglets();
    void construireFrais();
    void construireProcedures();
    void construireVersement();
    void construireOngletsSuivants();
    void construireMessageAdmin();
    void construireCommandes();
    void appliquerRegle();
    void appliquerDroitsAffichage();
    void installerReglesVersement();
    void suivrePaiements();
    void afficherObservationPaiement();
    // The payment dialog over the payment appended or put in edit; posts it
    // with the debtor's stamps, or cancels it.
    void saisirPaiement();
    void posterEnQuittant(QWidget* ancien, QWidget* nouveau);
    void chargerListes();
    void passationRecherche();
    void passationRappel();
    void fermerDetails();
    // The step dialog over the step appended or put in edit; posts it (with
    // the debtor's stamps) when it names a procedure, or cancels it.
    void saisirEtape(tulm::db::Dataset& etape, TF_Cree_Procedure_Debiteur::Genre genre);
    void creerEtape(tulm::db::Dataset& etape, TF_Cree_Procedure_Debiteur::Genre genre);
    void modifierEtape(tulm::db::Dataset& etape, TF_Cree_Procedure_Debiteur::Genre genre);
    void supprimerEtape(tulm::db::Dataset& etape);
    void documentsSurDoubleClic(tulm::widgets::DataGrid* grille, const QString& commande,
                                void (TF_Debiteur::*documents)());
    // The documents of the current step: the debtor's folder and `niveaux`.
    void documentsEtape(const tulm::db::Dataset& etape, const QStringList& niveaux);
    // The invoice dialog over the invoice appended or put in edit; posts it
    // or cancels it.
    void saisirFacture();
    // The assignment dialog over Debiteur_Avocat1 (a new row, or the current one).
    void saisirAffectation(bool nouvelle);
    tulm::casework::LigneReglement ligne(const tulm::db::Dataset& d, int row) const;
    // A fixed document: previewed, then logged; nothing without a debtor.
    void imprimerDocument(const QString& document);

    // A command whose right is the task of its own name, as the rule reads it
    // for the current file (`regle`; none: the task's right alone). Without
    // an action it comes with a later version: disabled, saying so.
    tulm::widgets::CommandSpec commande(const QString& name, const QString& caption, void (TF_Debiteur::*action)(),
                                        Regle regle, std::function<bool()> enabledWhen = {});
    // The same right for a standard command of the bar.
    void droitSelonRegle(const QString& name, Regle regle);
    // Whether the user has the right `right` on the current file.
    bool droit(const QString& right) const;
    // A command of a record page (outside the command bar and the detail
    // tabs): shown by its right as commande() says, run guarded.
    QPushButton* boutonSelonRegle(const QString& name, const QString& caption, void (TF_Debiteur::*action)(),
                                  Regle regle);

    tulm::casework::RegleDebiteur m_regle;
    bool m_regleAppliquee = false;
    QHash<QString, Regle> m_droitsRegle;                   // right -> the rule's answer for the file
    QList<QPointer<QAbstractButton>> m_boutonsPages;       // boutonSelonRegle's
    QStringList m_prochaineVersion;                        // commands of a later version
    QVariantList m_resteCle; // debtor and stored total the remaining claim was read for
    std::pair<int, bool> m_etatPaiements{-1, false};       // rows and edit the claim was read after
    QList<QWidget*> m_groupesIdentite;
    std::vector<std::function<void()>> m_bandes; // the client and debtor strips, shown again
    tulm::db::Money m_reste;
    tulm::widgets::SingleInstance<TF_Debiteur> m_instance{this, F_Debiteur};
};
