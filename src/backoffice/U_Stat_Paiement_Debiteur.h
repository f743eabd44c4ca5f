#pragma once

#include "backoffice/FenetreStat.h"
#include "widgets/SingleInstance.h"

class TF_Stat_Paiement_Debiteur;
extern TF_Stat_Paiement_Debiteur* F_Stat_Paiement_Debiteur;

// The debtor payments made between two days (today's when the window
// opens), with their debtor, client, agents and commission, and the totals
// paid and owed to the agents.
class TF_Stat_Paiement_Debiteur : public FenetreStat {
    Q_OBJECT
public:
    explicit TF_Stat_Paiement_Debiteur(QWidget* owner = nullptr);

private:
    tulm::widgets::SingleInstance<TF_Stat_Paiement_Debiteur> m_instance{this, F_Stat_Paiement_Debiteur};
};
