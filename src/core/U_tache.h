#pragma once

#include "db/Dataset.h"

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

// The strip of buttons under an editable grid: insert, delete, post and
// cancel, each enabled by the state of the grid's dataset, and an optional
// panel saying which row is current. Insert appends a row and starts typing
// in its first column; delete asks "Confirmez la Suppression ?" twice, as
// every record form does, unless the window gives its own delete. Every
// action runs guarded: a refusal is silent, an error is shown.
class NavigateurGrille : public QWidget {
    Q_OBJECT
public:
    explicit NavigateurGrille(tulm::widgets::DataGrid* grid, QWidget* parent = nullptr);

    // Buttons by objectName: "Inserer", "Supprimer", "Enregistrer", "Annuler".
    QAbstractButton* bouton(const QString& name) const;
    QLabel* panneauInfo() const { return m_info; }
    void setPanneauInfoVisible(bool visible);
    // Replaces the standard delete (confirm twice, then remove the row).
    void setSuppression(std::function<void()> supprimer) { m_supprimer = std::move(supprimer); }

    // The double question of every deletion; true when both answers are yes.
    static bool confirmerSuppression();

private:
    QToolButton* ajouterBouton(const QString& name, const QString& hint, const QIcon& icon,
                               std::function<void()> action);
    void inserer();
    void supprimer();
    void actualiser();

    tulm::widgets::DataGrid* m_grid;
    tulm::db::Dataset* m_dataset;
    QToolButton* m_inserer = nullptr;
    QToolButton* m_supprimerBouton = nullptr;
    QToolButton* m_enregistrer = nullptr;
    QToolButton* m_annuler = nullptr;
    QLabel* m_info = nullptr;
    std::function<void()> m_supprimer;
};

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
    NavigateurGrille* Navigateur;
    QPushButton* Femer;

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

extern TF_tache* F_tache;
