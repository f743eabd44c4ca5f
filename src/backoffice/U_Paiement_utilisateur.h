#pragma once

#include "db/Dataset.h"
#include "widgets/SingleInstance.h"

#include <QDialog>

class QAction;
class QMenu;
class QPushButton;

namespace tulm::widgets {
class DateEdit;
class DataGrid;
}

class TF_Paiement_utilisateur;
extern TF_Paiement_utilisateur* F_Paiement_utilisateur;

// The agents' commissions: every debtor payment with the commission its
// agent earns on it ("admin" sees them all, an agent the payments of his own
// debtor files), a period filter, the payout of a selection of one agent's
// due commissions ("Créé"), taking the paid mark off one payment
// ("Decocher") and the print of the rows shown.
class TF_Paiement_utilisateur : public QDialog {
    Q_OBJECT
public:
    explicit TF_Paiement_utilisateur(QWidget* owner = nullptr);
    ~TF_Paiement_utilisateur() override;

    QPushButton* Quitter;
    QPushButton* Recherche;
    QMenu* MenuRecherche;
    QAction* Imprimer;
    QPushButton* Paiement_utilisateur_Cree;
    tulm::widgets::DateEdit* D1;
    tulm::widgets::DateEdit* D2;
    QPushButton* B_Filter;
    QPushButton* Paiement_utilisateur_Decocher;
    tulm::widgets::DataGrid* Grid;

    tulm::db::Dataset Paiement_utilisateur; // the list
    tulm::db::Dataset P_Print;              // the rows printed

    void B_FilterClick();
    void Paiement_utilisateur_CreeClick();
    void Paiement_utilisateur_DecocherClick();
    void ImprimerClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool aUneLigne() const;

    tulm::widgets::SingleInstance<TF_Paiement_utilisateur> m_instance{this, F_Paiement_utilisateur};
};
