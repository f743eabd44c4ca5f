#pragma once

#include "casework/FenetreListeBanque.h"
#include "widgets/SingleInstance.h"

class TF_Rappel_Banque;
extern TF_Rappel_Banque* F_Rappel_Banque;

// The cheque reminders between two dates (today's when the window opens):
// those of the cheques the logged-in user created, everyone's for "admin";
// settled cheques too. "Chercher" (or a double click) opens the bank debtor.
class TF_Rappel_Banque : public FenetreListeBanque {
    Q_OBJECT
public:
    explicit TF_Rappel_Banque(QWidget* owner = nullptr);

    void FiltrerClick();
    void ChercherClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    tulm::widgets::SingleInstance<TF_Rappel_Banque> m_instance{this, F_Rappel_Banque};
};
