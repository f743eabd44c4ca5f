#pragma once

#include "casework/DialogueSaisie.h"

class QLineEdit;

// The filing costs of the current debtor: the amount before tax and the VAT
// rate, typed into the debtor row (which the caller has put in edit; the
// caller computes the rest and posts). The dialog cannot be left, even by
// "Annuler", while either box is blank.
class TF_ajoutter_Frais_Depot_Dossier : public DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_ajoutter_Frais_Depot_Dossier(QWidget* owner = nullptr);
    ~TF_ajoutter_Frais_Depot_Dossier() override;

    QLineEdit* A1; // Frais_Depot_Dossier_HT
    QLineEdit* A2; // Frais_Depot_Dossier_Taxe_Tva
};

extern TF_ajoutter_Frais_Depot_Dossier* F_ajoutter_Frais_Depot_Dossier;
