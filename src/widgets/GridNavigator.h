#pragma once

#include "db/Dataset.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QIcon;
class QLabel;
class QToolButton;

namespace tulm::widgets {

class DataGrid;

// The strip of buttons under an editable grid: insert, delete, post and
// cancel, each enabled by the state of the grid's dataset, and an optional
// panel saying which row is current. Insert appends a row and starts typing
// in its first column; delete asks "Confirmez la Suppression ?" twice, as
// every record form does, unless the window gives its own delete. Every
// action runs guarded: a refusal is silent, an error is shown.
class GridNavigator : public QWidget {
    Q_OBJECT
public:
    explicit GridNavigator(DataGrid* grid, QWidget* parent = nullptr);

    // Buttons by objectName: "Inserer", "Supprimer", "Enregistrer", "Annuler".
    QAbstractButton* button(const QString& name) const;
    QLabel* infoPanel() const { return m_info; }
    void setInfoPanelVisible(bool visible);
    // Replaces the standard delete (confirm twice, then remove the row).
    void setDeleteAction(std::function<void()> action) { m_deleteAction = std::move(action); }

private:
    QToolButton* addButton(const QString& name, const QString& hint, const QIcon& icon,
                           std::function<void()> action);
    void insertRow();
    void deleteRow();
    void refresh();

    DataGrid* m_grid;
    db::Dataset* m_dataset;
    QToolButton* m_insertButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_postButton = nullptr;
    QToolButton* m_cancelButton = nullptr;
    QLabel* m_info = nullptr;
    std::function<void()> m_deleteAction;
};

} // namespace tulm::widgets
