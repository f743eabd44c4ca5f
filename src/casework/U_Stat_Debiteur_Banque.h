#pragma once

#include "casework/FenetreListeBanque.h"
#include "widgets/SingleInstance.h"

class TF_Stat_Debiteur_Banque;
extern TF_Stat_Debiteur_Banque* F_Stat_Debiteur_Banque;

// The bank debtors of every client and agent bought between two dates
// (today's when the window opens), with their count and total; "Chercher"
// (or a double click) opens one; "  Transfert vers " exports the grid as
// "Stat_Debiteur_Banque".
class TF_Stat_Debiteur_Banque : public FenetreListeBanque {
    Q_OBJECT
public:
    explicit TF_Stat_Debiteur_Banque(QWidget* owner = nullptr);

    void FiltrerClick();
    void ChercherClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    tulm::widgets::SingleInstance<TF_Stat_Debiteur_Banque> m_instance{this, F_Stat_Debiteur_Banque};
};
