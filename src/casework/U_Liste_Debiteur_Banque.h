#pragma once

#include "casework/FenetreListeBanque.h"
#include "widgets/SingleInstance.h"

class TF_Liste_Debiteur_Banque;
extern TF_Liste_Debiteur_Banque* F_Liste_Debiteur_Banque;

// The logged-in agent's bank debtors ("Afficher tous": everyone's); a bank
// debtor opens in TF_Debiteur_Banque, whose own rule then says what the user
// may do on it. "Recherche_Date" opens the cheques by due date.
class TF_Liste_Debiteur_Banque : public FenetreListeBanque {
    Q_OBJECT
public:
    explicit TF_Liste_Debiteur_Banque(QWidget* owner = nullptr);

    void ChercherClick();
    void Afficher_tousClick();
    void Recherche_DateClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    tulm::widgets::SingleInstance<TF_Liste_Debiteur_Banque> m_instance{this, F_Liste_Debiteur_Banque};
};
