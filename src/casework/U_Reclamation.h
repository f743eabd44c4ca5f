#pragma once

#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

class QMenu;
class QPlainTextEdit;

namespace tulm::widgets {
class DataGrid;
}

class TF_Reclamation;
extern TF_Reclamation* F_Reclamation;

// The complaints received by the agency (the data module's Reclamation),
// their dated steps (Reclamation_Procedure, edited with
// TF_Cree_Procedure_Reclamation), the texts sent about them and their
// closing. Whoever opens the window may add, modify and delete complaints
// and steps. A step belongs to a saved complaint: "Créé" is refused while
// the complaint is being added. Deleting a complaint leaves its steps and
// texts in their tables.
class TF_Reclamation : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Reclamation(QWidget* owner = nullptr);

    enum Onglet { General, Procedure, SMS, Cloture };

    QMenu* MenuRecherche;
    QPlainTextEdit* Message1;
    tulm::widgets::DataGrid* G_Procedure;
    tulm::widgets::DataGrid* G_SMS;

    void Debiteur_Procedure_amiable_CreeClick();
    void Debiteur_Procedure_amiable_ModifierClick();
    void Debiteur_Procedure_amiable_SupprimerClick();

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The step dialog over the step appended or put in edit: posted on OK,
    // cancelled otherwise.
    void saisirEtape();

    tulm::widgets::SingleInstance<TF_Reclamation> m_instance{this, F_Reclamation};
};
