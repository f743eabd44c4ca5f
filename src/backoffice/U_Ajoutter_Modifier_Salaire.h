#pragma once

#include "backoffice/Commun.h"
#include "widgets/DialogueSaisie.h"

class QComboBox;
class QLineEdit;

// The period of a new payslip: "Annee" (a whole number) and "Mois" (1 to 12).
class TF_Ajoutter_Modifier_Salaire : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Ajoutter_Modifier_Salaire(QWidget* owner = nullptr);
    QLineEdit* Annee; // starts at "2020"
    QComboBox* Mois;  // the months 1 to 12, none chosen
};
