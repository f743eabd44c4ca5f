#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

class QComboBox;
namespace tulm::widgets {
class DateEdit;
}
class QPlainTextEdit;

namespace tulm::db {
class Dataset;
}

class TF_Cree_Procedure_Reclamation;
extern TF_Cree_Procedure_Reclamation* F_Cree_Procedure_Reclamation;

// One step of a complaint, bound to the step being added or edited: what was
// done, the reminder date and the state ("En Cours" or "Terminer"). The
// caller posts the step on OK and cancels it otherwise.
class TF_Cree_Procedure_Reclamation : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    TF_Cree_Procedure_Reclamation(QWidget* owner, tulm::db::Dataset& etapes);

    QPlainTextEdit* Procedure1;
    tulm::widgets::DateEdit* Date_Rappel;
    QComboBox* Etat;

private:
    tulm::widgets::SingleInstance<TF_Cree_Procedure_Reclamation> m_instance{this, F_Cree_Procedure_Reclamation};
};
