#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

class TF_Cree_Client_Paiement_Liste_Noir;
// The open dialog, nullptr when none is.
extern TF_Cree_Client_Paiement_Liste_Noir* F_Cree_Client_Paiement_Liste_Noir;

// The small dialog of one black-list access credit, editing the new row of
// Client_Paiement_Liste_Noir: date, payment mode, amount and note. It checks
// nothing; "Valider" closes with OK, "Annuler" with Cancel.
class TF_Cree_Client_Paiement_Liste_Noir : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Cree_Client_Paiement_Liste_Noir(QWidget* owner = nullptr);

private:
    tulm::widgets::SingleInstance<TF_Cree_Client_Paiement_Liste_Noir> m_instance{this, F_Cree_Client_Paiement_Liste_Noir};
};
