#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

class QLineEdit;

class TF_ajoutter_HONORAIRES;
// The open dialog, nullptr when none is.
extern TF_ajoutter_HONORAIRES* F_ajoutter_HONORAIRES;

// The claim of the current debtor, from which the caller computes the
// agency's fee by the bracket table; the fee's VAT rate is shown, not
// changed. Bound to the debtor row, which the caller has put in edit. The
// dialog cannot be left, even by "Annuler", while the claim is blank.
class TF_ajoutter_HONORAIRES : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_ajoutter_HONORAIRES(QWidget* owner = nullptr);

    QLineEdit* A1; // Montant_Creance
    QLineEdit* A2; // HONORAIRES_Taxe_Tva, read-only

private:
    tulm::widgets::SingleInstance<TF_ajoutter_HONORAIRES> m_instance{this, F_ajoutter_HONORAIRES};
};
