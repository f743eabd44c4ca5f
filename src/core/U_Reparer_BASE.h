#pragma once

#include <QDialog>

class QPushButton;

// "Réparer la base": after a confirmation, checks and repairs the live
// database (Data1.BASE), also while an archive is open.
class TF_Reparer_BASE : public QDialog {
    Q_OBJECT
public:
    explicit TF_Reparer_BASE(QWidget* owner = nullptr);

    QPushButton* Button1;

    void Button1Click();
};

extern TF_Reparer_BASE* F_Reparer_BASE;

namespace tulm::db {
struct RepairReport;
}

namespace tulm::core {
// What a repair found and did, as told to the user; empty when the check
// found nothing and there is nothing to say.
QString RapportReparation(const QString& database, const tulm::db::RepairReport& report);
} // namespace tulm::core
