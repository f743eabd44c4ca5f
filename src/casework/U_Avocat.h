#pragma once

#include "db/Dataset.h"
#include "db/Money.h"
#include "sys/KeyboardLayout.h"
#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

#include <QHash>

#include <functional>
#include <memory>

class QAction;
class TData1;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace tulm::core {
class ReportSource;
}
namespace tulm::widgets {
class DataGrid;
}

class TF_Avocat;
// The open register, nullptr when none is.
extern TF_Avocat* F_Avocat;

// The lawyer register: the lawyers the agency entrusts files to, the files
// and judicial steps of each (in progress, finished), what the agency still
// owes him, the marking of finished steps as paid, his documents and the
// texts sent to him. It edits the data module's Avocat dataset; the files
// and steps are queries of its own that follow the current lawyer.
//
// Closing it (however it closes) leaves the current lawyer in the data
// module as the transfer-order beneficiary, so that it also serves as a
// beneficiary picker.
class TF_Avocat : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Avocat(QWidget* owner = nullptr);
    ~TF_Avocat() override;

    // The form's own queries.
    tulm::db::Dataset Debiteur;                   // the lawyer's assignments
    tulm::db::Dataset Debiteur_Avocat_judicaires; // steps of the current assignment
    tulm::db::Dataset Dossier_En_Cours;
    tulm::db::Dataset Dossier_Terminer;

    QComboBox* Wilaya;
    QComboBox* Wilaya_AR;
    QPushButton* Tr;
    tulm::widgets::DataGrid* G_Debiteur;
    tulm::widgets::DataGrid* G_Debiteur_Avocat_judicaires;
    tulm::widgets::DataGrid* G_Dossier_En_Cours;
    tulm::widgets::DataGrid* G_Dossier_Terminer;
    tulm::widgets::DataGrid* G_Avocat_SMS;
    QLabel* Rest_A_Payer;     // "RESTE A PAYER :"
    QPlainTextEdit* Message;  // the SMS text (not stored)
    QList<QGroupBox*> groupesEdition; // enabled only with Avocat_Modifier
    QMenu* MenuRecherche;     // "Menu"
    QAction* Imprimer1;       // "Imprimer"

    // Entering a group of the record switches the keyboard: Arabic for
    // "Info Arab", French for the others (the data module's AR and FR by
    // default).
    std::function<void(tulm::sys::Layout)> changerClavier;

    // The postal account built from the CCP number and key.
    void TrClick();
    // Marks the steps ticked in the payment dialog paid, all or none.
    void Avocat_Paiement_CreeClick();
    // Marks the current finished step unpaid again, once confirmed.
    void Avocat_Paiement_ModifierClick();
    // The amount owed to the current lawyer as last computed.
    tulm::db::Money netAPayer() const { return m_netAPayer; }
    void calculerNetAPayer();
    // Opens the debtor file of a row of one of the file grids.
    void ouvrirDebiteur(const tulm::db::Dataset& rows);
    // Prints a template the user picks over the current lawyer: B_Avocat,
    // B_Avocat_Dossier_Terminer, B_Dossier_Terminer_Non_P, B_Avocat_Payer.
    void Imprimer1Click();

    // The lawyer's report datasets but B_Avocat, over the data module's
    // current lawyer, for the template manager.
    static std::unique_ptr<tulm::core::ReportSource> donneesRapport(TData1& data);

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void appliquerDroits();
    void relireDossiers();
    void surFocus(QWidget* avant, QWidget* apres);

    tulm::db::Money m_netAPayer;
    QHash<QGroupBox*, tulm::sys::Layout> m_claviers;
    tulm::widgets::SingleInstance<TF_Avocat> m_instance{this, F_Avocat};
};
