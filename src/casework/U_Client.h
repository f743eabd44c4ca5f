#pragma once

#include "widgets/RecordForm.h"

#include <QDialog>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tulm::widgets {
class DataGrid;
class FieldBinder;
} // namespace tulm::widgets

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
    ~TF_Client() override;

    // Tooltip of the commands whose windows come with a later version.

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
    // change together, in one transaction.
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
};

extern TF_Client* F_Client;

