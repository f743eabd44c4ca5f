#pragma once

#include "widgets/SingleInstance.h"

#include <QDialog>

class QPushButton;

namespace tulm::db {
class Dataset;
}
namespace tulm::widgets {
class DataGrid;
}

class TF_Procedure;
// The open window, nullptr when none is.
extern TF_Procedure* F_Procedure;

// The procedure catalogue: the amicable steps above, the judicial steps with
// the usual lawyer's fee below, each list with its own "Ajouter",
// "Modifier", "Supprimer". Both lists are the data module's, opened while
// the window is shown.
class TF_Procedure : public QDialog {
    Q_OBJECT
public:
    explicit TF_Procedure(QWidget* owner = nullptr);
    ~TF_Procedure() override;

    tulm::widgets::DataGrid* G_P_amiable;
    tulm::widgets::DataGrid* G_P_judiciaires;
    QPushButton* Fermer;

    // "Ajouter" (nouvelle) or "Modifier" of a list: the dialog over the row,
    // posted when it names a step, cancelled otherwise.
    void saisir(tulm::db::Dataset& liste, bool nouvelle);
    // "Supprimer": twice confirmed.
    void supprimer(tulm::db::Dataset& liste);

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    tulm::widgets::DataGrid* liste(tulm::db::Dataset& ds, const QString& nom, const QString& prefixe);

    tulm::widgets::SingleInstance<TF_Procedure> m_instance{this, F_Procedure};
};
