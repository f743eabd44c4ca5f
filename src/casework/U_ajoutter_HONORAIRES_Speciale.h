#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

class QLineEdit;

class TF_ajoutter_HONORAIRES_Speciale;
// The open dialog, nullptr when none is.
extern TF_ajoutter_HONORAIRES_Speciale* F_ajoutter_HONORAIRES_Speciale;

// The claim and a fee rate of the user's choosing for the current debtor
// (the special fee; the caller computes it); the fee's VAT rate is shown, not
// changed. Bound to the debtor row, which the caller has put in edit. The
// dialog cannot be left, even by "Annuler", while the claim or the rate is
// blank.
class TF_ajoutter_HONORAIRES_Speciale : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_ajoutter_HONORAIRES_Speciale(QWidget* owner = nullptr);

    QLineEdit* A1; // Montant_Creance
    QLineEdit* A2; // HONORAIRES_Taxe_Tva, read-only
    QLineEdit* A3; // Taux_HONORAIRES

private:
    tulm::widgets::SingleInstance<TF_ajoutter_HONORAIRES_Speciale> m_instance{this, F_ajoutter_HONORAIRES_Speciale};
};
