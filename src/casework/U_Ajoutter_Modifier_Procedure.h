#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

class QLineEdit;

class TF_Ajoutter_Modifier_Procedure;
// The open dialog, nullptr when none is.
extern TF_Ajoutter_Modifier_Procedure* F_Ajoutter_Modifier_Procedure;

// One step of the procedure catalogue, bound to the row of the list the
// caller appended or put in edit; the fee is shown only for the judicial list.
class TF_Ajoutter_Modifier_Procedure : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    TF_Ajoutter_Modifier_Procedure(QWidget* owner, tulm::db::Dataset& liste);

    QLineEdit* Procedure; // Procedure1
    QLineEdit* Montant;

private:
    tulm::widgets::SingleInstance<TF_Ajoutter_Modifier_Procedure> m_instance{this, F_Ajoutter_Modifier_Procedure};
};
