#pragma once

#include "backoffice/FenetreStat.h"
#include "widgets/SingleInstance.h"

class TF_Stat_Impression;
extern TF_Stat_Impression* F_Stat_Impression;

// The documents printed from debtor files between two days (today's when
// the window opens), by time of print, with their count.
class TF_Stat_Impression : public FenetreStat {
    Q_OBJECT
public:
    explicit TF_Stat_Impression(QWidget* owner = nullptr);

private:
    tulm::widgets::SingleInstance<TF_Stat_Impression> m_instance{this, F_Stat_Impression};
};
