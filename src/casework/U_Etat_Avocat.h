#pragma once

#include "db/Dataset.h"
#include "widgets/SingleInstance.h"

#include <QDialog>

class QPushButton;

namespace tulm::widgets {
class DataGrid;
}

class TF_Etat_Avocat;
// The open window, nullptr when none is.
extern TF_Etat_Avocat* F_Etat_Avocat;

// The lawyers' statement: one row per lawyer with the fees of his steps in
// progress and finished, what he has been paid and what is still owed,
// totalled in the footer. Read when shown, closed when the window closes.
class TF_Etat_Avocat : public QDialog {
    Q_OBJECT
public:
    explicit TF_Etat_Avocat(QWidget* owner = nullptr);
    ~TF_Etat_Avocat() override;

    tulm::db::Dataset Q;
    tulm::widgets::DataGrid* G_Q;
    QPushButton* Fermer;

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    tulm::widgets::SingleInstance<TF_Etat_Avocat> m_instance{this, F_Etat_Avocat};
};
