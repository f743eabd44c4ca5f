#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

class QComboBox;
namespace tulm::widgets {
class DateEdit;
}

class TF_Cree_Avocat_Debiteur;
// The open dialog, nullptr when none is.
extern TF_Cree_Avocat_Debiteur* F_Cree_Avocat_Debiteur;

// Entrusts the current debtor's file to a lawyer: bound to the assignment
// row the caller appended or put in edit. The lawyer is picked among those
// that are not blocked (read when the dialog is built, shown with their
// number and wilaya); an assignment being changed keeps its lawyer in the
// list even when he has been blocked since.
class TF_Cree_Avocat_Debiteur : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    TF_Cree_Avocat_Debiteur(QWidget* owner, tulm::db::Dataset& affectation);

    QComboBox* Avocat; // Num_Avocat
    tulm::widgets::DateEdit* Date_Creation;
    QComboBox* Etat;

private:
    void avocatChoisi(int index);

    tulm::db::Dataset& m_affectation;
    tulm::widgets::SingleInstance<TF_Cree_Avocat_Debiteur> m_instance{this, F_Cree_Avocat_Debiteur};
};
