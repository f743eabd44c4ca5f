#pragma once

#include "db/Dataset.h"
#include "widgets/SingleInstance.h"

#include <QDialog>

class QComboBox;
class QTabWidget;

namespace tulm::widgets {
class DataGrid;
}

class TF_Stat_Taux_Dudaredudido_Global;
extern TF_Stat_Taux_Dudaredudido_Global* F_Stat_Taux_Dudaredudido_Global;

// The monthly recovery rate. Tab "Global": per year and month, the claims
// contracted and the settled payments made in that month with their rate
// (Detail), above the same sums over every month (ALL). Tab "Par Client":
// the same two tables for the client chosen in "Client" (Detail_Client,
// ALL_Client). Every query opens when the window is shown; a query that
// fails is said in the default error box.
class TF_Stat_Taux_Dudaredudido_Global : public QDialog {
    Q_OBJECT
public:
    explicit TF_Stat_Taux_Dudaredudido_Global(QWidget* owner = nullptr);

    tulm::db::Dataset Detail;
    tulm::db::Dataset ALL;
    tulm::db::Dataset Client;
    tulm::db::Dataset Detail_Client;
    tulm::db::Dataset ALL_Client;

    QTabWidget* Onglets;
    QComboBox* Client_Choix; // "Client": Num_Code, Societe, Nom, Prenom
    tulm::widgets::DataGrid* G_Detail;
    tulm::widgets::DataGrid* G_ALL;
    tulm::widgets::DataGrid* G_Detail_Client;
    tulm::widgets::DataGrid* G_ALL_Client;

    // The client of that row of the drop-down becomes the client table's
    // current row; its two tables follow.
    void ClientChange(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void chargerClients();

    tulm::widgets::SingleInstance<TF_Stat_Taux_Dudaredudido_Global> m_instance{this,
                                                                               F_Stat_Taux_Dudaredudido_Global};
};
