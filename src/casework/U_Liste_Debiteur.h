#pragma once

#include "casework/FenetreListe.h"
#include "widgets/SingleInstance.h"

class QLineEdit;
class QPushButton;

class TF_Liste_Debiteur;
extern TF_Liste_Debiteur* F_Liste_Debiteur;

// The debtor list: the logged-in agent's files (or every file after
// "Afficher tous") over the data module's Debiteur_rech, with the agent's
// claim totals and recovery rate, a filter on the days since a file was last
// modified, closed files in light red and the agent's own in light yellow.
// A file opens from a row; the list comes back in the same mode on that row.
// On close Debiteur_rech gets back its own text and link to the user.
class TF_Liste_Debiteur : public tulm::casework::FenetreListe {
    Q_OBJECT
public:
    explicit TF_Liste_Debiteur(QWidget* owner = nullptr);
    ~TF_Liste_Debiteur() override;

    QLineEdit* Total_Creances;
    QLineEdit* Total_Encaisse;
    QLineEdit* Total_Reste;
    QLineEdit* Taux_Dudaredudido;
    QLineEdit* R;                 // days since the last modification
    QPushButton* Recherche_Jour;  // "Recherche par Jour de Retard"

    void Chercher() override;
    void Affiche_tousClick();
    void RechercheJourClick();
    // Every file listed (after "Afficher tous").
    bool tousLesDossiers() const { return m_tous; }

public Q_SLOTS:
    void done(int result) override;

protected:
    void charger() override;

private:
    void ouvrirLignes();
    void afficherTotaux();

    bool m_tous = false;
    tulm::widgets::SingleInstance<TF_Liste_Debiteur> m_instance{this, F_Liste_Debiteur};
};
