#pragma once

#include "casework/RegleBanque.h"
#include "db/Dataset.h"
#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <vector>

class QComboBox;
class QTabWidget;

namespace tulm::widgets {
class DataGrid;
}

class TF_Debiteur_Banque;
extern TF_Debiteur_Banque* F_Debiteur_Banque;

// The bank debtors of the client current in the data module: customers of
// the client who bought at one of its points of sale and pay by post-dated
// cheques. It edits the data module's Debiteur_Banque dataset; the cheque
// plan of the current bank debtor is a dataset of its own.
//
// A bank debtor followed by another agent is read-only for anyone but
// "admin" (RegleDebiteurBanque, applied each time the current bank debtor or
// one of its values changes). The plan is built from a total and a number of
// cheques in one transaction, and printed with the two shipped templates.
//
// Opened by a list with Data1->Rech_Debiteur_Banque set, the window shows
// the bank debtor numbered Num_Debiteur_Banque_Rech on its cheque grid,
// with the cheque N_Cheque1 current, when that bank debtor is found.
class TF_Debiteur_Banque : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Debiteur_Banque(QWidget* owner = nullptr);
    ~TF_Debiteur_Banque() override;

    // Index of each tab of the record page, in order.
    enum Onglet { General, PlusInfo, Contact, Observation, Versement };

    // Report template names (in BASE beside the program or the office's own).
    static const QString ModeleEcheances;
    static const QString ModeleRemise;

    // The cheques of the current bank debtor.
    tulm::db::Dataset Debiteur_Banque_Echeance;

    QComboBox* Suivie_Par;
    QComboBox* Wilaya;
    QComboBox* Wilaya_AR;
    QComboBox* point_vente;
    QTabWidget* Onglets_Versement; // "échéances"
    tulm::widgets::DataGrid* G_ECHENCE;

    const tulm::casework::RegleDebiteurBanque& regle() const { return m_regle; }

    void Debiteur_DocumentsClick();
    // Asks the total and the number of cheques, then replaces the plan.
    void Debiteur_Echeances_CreeClick();
    // Replaces the plan by n cheques for `total`, with the bank debtor's
    // total, in one transaction; nothing changes when a cheque is settled.
    void creerPlan(tulm::db::Money total, int n);
    void Imprimer_EchenceClick();
    void Imprimer_Paiement_EchenceClick();
    // A tick (or untick) of the current cheque's "Regler": posted at once.
    void reglerCheque(bool regler);

public Q_SLOTS:
    void done(int result) override;

protected:
    void validateRecord() override;
    void deleteRecord() override;
    void showEvent(QShowEvent* event) override;

private:
    using Regle = bool tulm::casework::RegleDebiteurBanque::*;

    void construireBandes();
    void construireListe();
    void construireOnglets();
    void construireCheques();
    void appliquerRegle();
    void passationRecherche();
    void imprimer(const QString& modele);
    tulm::widgets::CommandSpec commande(const QString& name, const QString& caption,
                                        void (TF_Debiteur_Banque::*action)(), Regle regle);
    bool droit(const QString& right) const;

    tulm::casework::RegleDebiteurBanque m_regle;
    QHash<QString, Regle> m_droitsRegle;
    QList<QWidget*> m_groupes;   // edited with "Modifier"
    std::vector<std::function<void()>> m_bandes;
    tulm::widgets::SingleInstance<TF_Debiteur_Banque> m_instance{this, F_Debiteur_Banque};
};
