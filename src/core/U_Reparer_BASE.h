#pragma once

#include "db/Connection.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QPushButton;
class QThread;

namespace tulm::db {
struct RepairReport;
}

namespace tulm::core {

// A repair of one database of C1's server, run off the user-interface
// thread on a connection of its own, the loading splash saying "Waiting..."
// meanwhile. The other sessions on that database end first, C1's own spared
// (while a repair window is open it holds no lock). On SQLite, C1 is closed
// for the time of the repair when it works on that file, which is replaced,
// and connected again afterwards.
class ReparationEnArrierePlan : public QObject {
    Q_OBJECT
public:
    using Fin = std::function<void(const tulm::db::RepairReport&)>;

    explicit ReparationEnArrierePlan(QObject* parent);
    ~ReparationEnArrierePlan() override; // waits for a repair still running

    bool enCours() const { return m_enCours; }
    // Starts the repair of `base`. `fin` runs on this thread with the report
    // once C1 is back; an error goes to the default error box instead.
    void lancer(const QString& base, Fin fin);

Q_SIGNALS:
    void termine();

private:
    void reconnecter();

    bool m_enCours = false;
    bool m_rouvrirC1 = false;
    tulm::db::ConnectionParams m_c1;
    QPointer<QThread> m_thread;
};

// What a repair found and did, as told to the user; empty when the check
// found nothing and there is nothing to say.
QString RapportReparation(const QString& database, const tulm::db::RepairReport& report);

} // namespace tulm::core

// "Réparer la base": after a confirmation, checks and repairs the live
// database (Data1.BASE), also while an archive is open.
class TF_Reparer_BASE : public QDialog {
    Q_OBJECT
public:
    explicit TF_Reparer_BASE(QWidget* owner = nullptr);

    QPushButton* Button1;
    tulm::core::ReparationEnArrierePlan* Reparation;

    void Button1Click();
    // Not closed while a repair runs.
    void reject() override;
};

extern TF_Reparer_BASE* F_Reparer_BASE;
