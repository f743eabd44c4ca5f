#pragma once

#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

#include <QDialog>

class QAction;
class QComboBox;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QRadioButton;

namespace tulm::widgets {
class DataGrid;
} // namespace tulm::widgets

class TF_Client;
// The open register, nullptr when none is.
extern TF_Client* F_Client;

// The client register: the agency's clients (the creditors it collects for),
// their identity, contract, contacts, black-list access credit and the texts
// sent to them. It edits the data module's Client dataset directly.
//
// Closing it (however it closes) leaves the current client in the data
// module as the transfer-order beneficiary (BENEFICIAIRE,
// Num_COMPTE_BENEFICIAIRE), so that it also serves as a beneficiary picker.
class TF_Client : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Client(QWidget* owner = nullptr);

    QMenu* MenuRecherche;      // popped up by "Menu"
    QAction* Imprimer;         // "Imprimer", with the right Client_Imprimer
    QComboBox* Prospecteur;    // names of Prospection
    QComboBox* wilaya;         // free text, suggestions from the clients
    QComboBox* Wilaya_AR;
    QRadioButton* Persone_Physique;
    QRadioButton* Persone_Moral;
    QPlainTextEdit* Message;   // the SMS text (not stored)
    tulm::widgets::DataGrid* G_Client_SMS;
    tulm::widgets::DataGrid* G_Paiement_Liste_Noir;
    QWidget* Panel_Liste_Noir; // credit grid, its buttons, the credit and the credentials
    QList<QGroupBox*> groupesEdition; // enabled only with Client_Modifier

    // Black-list access credit: records one through the credit dialog, or
    // removes the current one; the credit row and the client's points always
    // change together, in one transaction. Each does nothing unless its
    // command's condition holds.
    void Debiteur_Procedure_judiciaires_CreeClick();
    void Debiteur_Procedure_judiciaires_SupprimerClick();
    // Picks a template and previews it over the current client and the agency.
    void ImprimerClick();

public Q_SLOTS:
    void done(int result) override;

protected:
    void validateRecord() override;
    void showEvent(QShowEvent* event) override;

private:
    void appliquerDroits();
    void afficherNature();
    void choisirNature(const QString& nature);
    void chargerProspecteurs();
    // The conditions of the commands.
    bool clientCourant() const;
    bool peutCrediter() const;
    bool peutRetirerCredit() const;

    tulm::widgets::SingleInstance<TF_Client> m_instance{this, F_Client};
};

