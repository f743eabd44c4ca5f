#pragma once

#include "widgets/DialogueSaisie.h"
#include "casework/ProcedureStore.h"
#include "widgets/SingleInstance.h"

class QComboBox;
namespace tulm::widgets {
class DateEdit;
}
class QLineEdit;
class QPlainTextEdit;

class TF_Cree_Procedure_Debiteur;
// The open dialog, nullptr when none is.
extern TF_Cree_Procedure_Debiteur* F_Cree_Procedure_Debiteur;

// A step of a debtor file: an amicable step, a judicial step or a step a
// lawyer carries out, bound to the step row the caller appended or put in
// edit. Its "Procedure" list shows the catalogue of that kind of step, read
// for this dialog alone when it is shown. For a lawyer's step the catalogue
// fee of the chosen step is shown beside the step's own amount, and each
// time the user picks another step the amount takes that fee (binding an
// existing step never changes its amount).
class TF_Cree_Procedure_Debiteur : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    enum class Genre { Amiable, Judiciaire, Avocat };

    TF_Cree_Procedure_Debiteur(QWidget* owner, tulm::db::Dataset& etape, Genre genre);

    QComboBox* Procedure;      // Procedure1
    tulm::widgets::DateEdit* Date_Creation;
    tulm::widgets::DateEdit* Date_Rappel;
    QPlainTextEdit* Observation;
    QComboBox* Etat;
    QLineEdit* Montant_P;      // the catalogue fee, shown only
    QLineEdit* Montant;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chargerCatalogue();
    void afficherMontantCatalogue();
    void procedureChoisie();

    tulm::db::Dataset& m_etape;
    Genre m_genre;
    QList<tulm::casework::ProcedureStore::EtapeCatalogue> m_catalogue;
    tulm::widgets::SingleInstance<TF_Cree_Procedure_Debiteur> m_instance{this, F_Cree_Procedure_Debiteur};
};
