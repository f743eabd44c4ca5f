#pragma once

#include "widgets/SingleInstance.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tulm::db {
class Dataset;
}
namespace tulm::widgets {
class DataGrid;
}

class TF_Categorie;
// Made once at start-up and kept for the whole run; only the cash book shows it.
extern TF_Categorie* F_Categorie;

// The categories of the cash book: a grid of the names and their direction
// over a panel where a new one is typed. Showing it opens the category table
// and starts a new category, money in; "Ok" saves it (a name already there is
// not added twice: that category becomes the current one), "Annuler" drops
// it. The category query stays open after the window closes, for the cash
// book to read the current category; the cash book closes it.
class TF_Categorie : public QDialog {
    Q_OBJECT
public:
    explicit TF_Categorie(QWidget* owner = nullptr);
    ~TF_Categorie() override;

    // The category table (made at the first show: the data module comes later
    // than this window).
    tulm::db::Dataset& categories();
    // The name of the current category row, empty when none.
    QString categorieCourante();
    // Closes the category query.
    void fermerCategories();

    tulm::widgets::DataGrid* Grid = nullptr;
    QLineEdit* Categorie = nullptr;
    QCheckBox* Encaissement = nullptr;
    QPushButton* Sauvgarder = nullptr;
    QPushButton* Anuller = nullptr;

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void construire();
    void SauvgarderClick();
    bool enregistrer();

    std::unique_ptr<tulm::db::Dataset> m_categories;
};
