#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

class QLineEdit;

class TF_ajoutter_Frais_Depot_Dossier;
// The open dialog, nullptr when none is.
extern TF_ajoutter_Frais_Depot_Dossier* F_ajoutter_Frais_Depot_Dossier;

// The filing costs of the current debtor: the amount before tax and the VAT
// rate, typed into the debtor row (which the caller has put in edit; the
// caller computes the rest and posts). The dialog cannot be left, even by
// "Annuler", while either box is blank.
class TF_ajoutter_Frais_Depot_Dossier : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_ajoutter_Frais_Depot_Dossier(QWidget* owner = nullptr);

    QLineEdit* A1; // Frais_Depot_Dossier_HT
    QLineEdit* A2; // Frais_Depot_Dossier_Taxe_Tva

private:
    tulm::widgets::SingleInstance<TF_ajoutter_Frais_Depot_Dossier> m_instance{this, F_ajoutter_Frais_Depot_Dossier};
};
