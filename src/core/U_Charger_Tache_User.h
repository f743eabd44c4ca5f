#pragma once

#include "db/Dataset.h"

#include <QDialog>

class QPushButton;

namespace tulm::widgets {
class DataGrid;
}

// The choice of the user whose tasks the users window copies: a read-only
// list of every user; "Valider" closes with OK on the user under the
// cursor, "Annuler" closes with Cancel. The list stays readable after the
// dialog closed, for the caller to take the choice.
class TF_Charger_Tache_User : public QDialog {
    Q_OBJECT
public:
    explicit TF_Charger_Tache_User(QWidget* owner = nullptr);

    tulm::db::Dataset utilisateur;
    tulm::widgets::DataGrid* cxGrid1;
    QPushButton* Valider;
    QPushButton* Annuler;

    // The user under the cursor; empty when the list is empty.
    QString utilisateurChoisi() const;

protected:
    void showEvent(QShowEvent* event) override;
};
