#pragma once

#include "casework/FenetreListe.h"
#include "db/Dataset.h"
#include "widgets/SingleInstance.h"

#include <QDate>

class TF_Alert_Retard_Paiement;
extern TF_Alert_Retard_Paiement* F_Alert_Retard_Paiement;

// The late-payment alert: the logged-in agent's open files (every agent's for
// admin) whose last payment is before today, or that have none. The list
// stays closed until "Ouvrire La Liste"; a row opens its debtor file and the
// list comes back on it.
class TF_Alert_Retard_Paiement : public tulm::casework::FenetreListe {
    Q_OBJECT
public:
    explicit TF_Alert_Retard_Paiement(QWidget* owner = nullptr);
    ~TF_Alert_Retard_Paiement() override;

    tulm::db::Dataset Debiteur_rech;

    void Ouvrire_La_ListeClick();
    void Chercher() override;

protected:
    void charger() override;

private:
    tulm::widgets::SingleInstance<TF_Alert_Retard_Paiement> m_instance{this, F_Alert_Retard_Paiement};
};
