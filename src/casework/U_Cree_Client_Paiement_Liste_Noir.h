#pragma once

#include "casework/DialogueSaisie.h"

// The small dialog of one black-list access credit, editing the new row of
// Client_Paiement_Liste_Noir: date, payment mode, amount and note. It checks
// nothing; "Valider" closes with OK, "Annuler" with Cancel.
class TF_Cree_Client_Paiement_Liste_Noir : public DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Cree_Client_Paiement_Liste_Noir(QWidget* owner = nullptr);
    ~TF_Cree_Client_Paiement_Liste_Noir() override;
};

extern TF_Cree_Client_Paiement_Liste_Noir* F_Cree_Client_Paiement_Liste_Noir;
