#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

class QComboBox;
namespace tulm::widgets {
class DateEdit;
}
class QLineEdit;
class QPlainTextEdit;

namespace tulm::db {
class Dataset;
}

class TF_Ajoutter_Paiement_Avocat;
// The open dialog, nullptr when none is.
extern TF_Ajoutter_Paiement_Avocat* F_Ajoutter_Paiement_Avocat;

// One payment of the current debtor, bound to the current row of the
// payments dataset the caller gives (appended or put in edit by the caller,
// who posts or cancels it after the dialog). The date can be changed only
// with the right Date_Paiement_Debiteur.
class TF_Ajoutter_Paiement_Avocat : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    TF_Ajoutter_Paiement_Avocat(QWidget* owner, tulm::db::Dataset& paiements);

    // Where the money went, written into the payment ("Client" for a new one).
    void setVers(const QString& vers);

    tulm::widgets::DateEdit* Date_Paiement_Debiteur; // Date_paiement
    QComboBox* Mode_reglement;
    QLineEdit* Montant;
    QPlainTextEdit* Observation;
    QComboBox* C; // Vers

private:
    tulm::db::Dataset& m_paiements;
    tulm::widgets::SingleInstance<TF_Ajoutter_Paiement_Avocat> m_instance{this, F_Ajoutter_Paiement_Avocat};
};
