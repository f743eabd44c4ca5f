#pragma once

#include "backoffice/FenetreStat.h"
#include "widgets/SingleInstance.h"

class TF_Stat_Contract;
extern TF_Stat_Contract* F_Stat_Contract;

// The debtor files contracted between two days (today's when the window
// opens), every column with the agent's branch and the file's state, and
// the totals of the claims, filing costs, fees and penalties.
class TF_Stat_Contract : public FenetreStat {
    Q_OBJECT
public:
    explicit TF_Stat_Contract(QWidget* owner = nullptr);

private:
    tulm::widgets::SingleInstance<TF_Stat_Contract> m_instance{this, F_Stat_Contract};
};
