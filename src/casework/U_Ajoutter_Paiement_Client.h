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

class TF_Ajoutter_Paiement_Client;
extern TF_Ajoutter_Paiement_Client* F_Ajoutter_Paiement_Client;

// One remittance to a client, bound to the remittance being added or
// edited: date, mode (from the fixed list only), amount and note. The
// caller posts it on OK and cancels it otherwise; nothing is required.
class TF_Ajoutter_Paiement_Client : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    TF_Ajoutter_Paiement_Client(QWidget* owner, tulm::db::Dataset& versements);

    tulm::widgets::DateEdit* Date_paiement;
    QComboBox* Mode_reglement;
    QLineEdit* Montant;
    QPlainTextEdit* Observation;

private:
    tulm::widgets::SingleInstance<TF_Ajoutter_Paiement_Client> m_instance{this, F_Ajoutter_Paiement_Client};
};
