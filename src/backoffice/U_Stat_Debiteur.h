#pragma once

#include "backoffice/FenetreStat.h"
#include "widgets/SingleInstance.h"

class TF_Stat_Debiteur;
extern TF_Stat_Debiteur* F_Stat_Debiteur;

// The confirmed debtor files with what they were paid, in payments and in
// instalments, and what is still owed (Rest_Creance), with the totals.
class TF_Stat_Debiteur : public FenetreStat {
    Q_OBJECT
public:
    explicit TF_Stat_Debiteur(QWidget* owner = nullptr);

private:
    tulm::widgets::SingleInstance<TF_Stat_Debiteur> m_instance{this, F_Stat_Debiteur};
};
