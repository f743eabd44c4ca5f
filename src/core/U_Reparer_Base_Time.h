#pragma once

#include <QDialog>

class QPushButton;

namespace tulm::core {
class ReparationEnArrierePlan;
}

// "Reparer": repairs the database C1 is connected to (the archive database
// while one is open) without asking, and says when it all went well.
class TF_Reparer_Base_Time : public QDialog {
    Q_OBJECT
public:
    explicit TF_Reparer_Base_Time(QWidget* owner = nullptr);

    QPushButton* Reparer;
    tulm::core::ReparationEnArrierePlan* Reparation;

    void ReparerClick();
    // Not closed while a repair runs.
    void reject() override;
};

extern TF_Reparer_Base_Time* F_Reparer_Base_Time;
