#pragma once

#include "db/Dataset.h"
#include "widgets/GridNavigator.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;

namespace tulm::widgets {
class DataGrid;
}



// The task catalogue: one task per right and per ribbon command a user can
// be given. Showing the window reads the catalogue; closing it posts a
// pending edit (the window stays open, with the error shown, when that
// fails) and closes the query.
class TF_tache : public QDialog {
    Q_OBJECT
public:
    explicit TF_tache(QWidget* owner = nullptr);
    ~TF_tache() override;

    tulm::db::Dataset tache;
    tulm::widgets::DataGrid* cxGrid1;
    tulm::widgets::GridNavigator* Navigateur;
    QPushButton* Femer;

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

extern TF_tache* F_tache;
