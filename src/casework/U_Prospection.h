#pragma once

#include "casework/ProspectionStore.h"
#include "widgets/SingleInstance.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tulm::widgets {
class DataGrid;
class FieldBinder;
class GridNavigator;
}

class TF_Prospection;
extern TF_Prospection* F_Prospection;

// The prospectors (the data module's Prospection, edited in place in the
// grid on the left) and, for the current one, his points earned, settled
// and remaining, and the settlements of his points (Prospection_Reglement).
// Renaming or deleting a prospector touches only his own row.
class TF_Prospection : public QDialog {
    Q_OBJECT
public:
    explicit TF_Prospection(QWidget* owner = nullptr);

    tulm::widgets::DataGrid* G_Prospecteur;
    tulm::widgets::GridNavigator* Navigateur;
    tulm::widgets::DataGrid* G_Reglement;
    QLabel* Nombre_Debiteur;
    QLabel* Nbr_P;
    QLabel* P_Regler;
    QLabel* Nbr_Rest;
    QPushButton* Avocat_Ajoutter;
    QPushButton* Avocat_Modifier;
    QPushButton* Avocat_Supprimer;
    QPushButton* Valider;
    QPushButton* Anuller;

    // The figures shown for the current prospector.
    const tulm::casework::ProspectionStore::Calcul& calcul() const { return m_calcul; }

    void Avocat_AjoutterClick();
    void Avocat_ModifierClick();
    void Avocat_SupprimerClick();
    void ValiderClick();
    void AnullerClick();
    // Reads the current prospector's figures again.
    void calculer();

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void etatReglement();

    tulm::casework::ProspectionStore::Calcul m_calcul;
    tulm::widgets::FieldBinder* m_binder = nullptr;
    tulm::widgets::SingleInstance<TF_Prospection> m_instance{this, F_Prospection};
};
