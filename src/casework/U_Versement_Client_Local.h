#pragma once

#include "casework/RegleVersement.h"
#include "db/Dataset.h"
#include "widgets/SingleInstance.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace tulm::widgets {
class DataGrid;
}

class TF_Versement_Client_Local;
extern TF_Versement_Client_Local* F_Versement_Client_Local;

// For one client: the settled payments of its debtors, what they paid at
// the agency ("Somme"), what was remitted to the client ("Versement") and
// the rest, with the remittances (TF_Ajoutter_Paiement_Client), numbered
// 1, 2, 3... per client as they are posted. The window works on datasets of
// its own, all following its Client table, whose current row is the client
// shown in "Client : ".
class TF_Versement_Client_Local : public QDialog {
    Q_OBJECT
public:
    explicit TF_Versement_Client_Local(QWidget* owner = nullptr);

    tulm::db::Dataset Client;
    tulm::db::Dataset Q;                // the client's settled debtor payments
    tulm::db::Dataset Versement_Client; // the client's remittances

    QComboBox* Client_Choix; // "Client : "
    QMenu* MenuRecherche;
    QPushButton* Debiteur_Ajoutter;
    QPushButton* Versement_Modifier;
    QPushButton* Versement_Supprimer;
    QLabel* Somme;
    QLabel* Versement;
    QLabel* Reste;
    QPlainTextEdit* Observation;
    tulm::widgets::DataGrid* G_Paiement;
    tulm::widgets::DataGrid* G_Versement;

    tulm::casework::ChiffresVersement chiffres() const { return m_chiffres; }

    void Debiteur_AjoutterClick();
    void Versement_ModifierClick();
    void Versement_SupprimerClick();
    void ImprimerClick();

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void definirRequetes();
    void construire();
    void chargerClients();
    void calculer();
    void saisir();

    tulm::casework::ChiffresVersement m_chiffres;
    tulm::widgets::SingleInstance<TF_Versement_Client_Local> m_instance{this, F_Versement_Client_Local};
};
