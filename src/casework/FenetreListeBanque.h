#pragma once

#include "db/Dataset.h"

#include <QDate>
#include <QDialog>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace tulm::widgets {
class DateEdit;
class DataGrid;
}

// The shape of the read-only list windows: a bar of commands ("Fermer"
// first), optionally the period "Du" (D1) "Au" (D2) with "Filtrer", and a
// grid over the window's own query Q. Commands run guarded; Enter moves to
// the next control as Tab does (the grid keeps it).
class FenetreListeBanque : public QDialog {
    Q_OBJECT
public:
    tulm::db::Dataset Q;
    tulm::widgets::DataGrid* grid() const { return m_grid; }
    tulm::widgets::DateEdit* D1 = nullptr;
    tulm::widgets::DateEdit* D2 = nullptr;

protected:
    FenetreListeBanque(QWidget* owner, const QString& objectName);

    // A push button of the command bar, named `name`.
    QPushButton* commande(const QString& name, const QString& caption, std::function<void()> action);
    // The two dates and "Filtrer", which runs `filtrer`.
    void periode(std::function<void()> filtrer);
    // Q read again for the period D1..D2 (both included) under the loading
    // splash; false, with Q closed, when the query failed.
    bool ouvrirPeriode();
    // The grid's double click runs `action`.
    void surDoubleClic(std::function<void()> action);
    // "  Transfert vers ": the grid to a spreadsheet named `nom`.
    void exporter(const QString& nom);

    void keyPressEvent(QKeyEvent* event) override;

private:
    QHBoxLayout* m_barre;   // the commands
    QHBoxLayout* m_periode; // the dates and "Filtrer"
    tulm::widgets::DataGrid* m_grid;
};
