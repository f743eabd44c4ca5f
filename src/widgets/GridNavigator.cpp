/*
 * Turns button clicks into dataset calls, and dataset signals back into button states. A click
 * goes through runGuarded() to a small action on the dataset; the actions never update the buttons
 * themselves. The dataset's signals lead to refresh(), which recomputes the whole strip from the
 * dataset's current state. The grid supplies the dataset and, after an insert, the view in which
 * typing starts.
 */
#include "widgets/GridNavigator.h"

#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/IconesStandard.h"
#include "widgets/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace tulm::widgets {

using db::Dataset;

GridNavigator::GridNavigator(DataGrid* grid, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_dataset(grid->dataset())
{
    // Must exist before the first addButton(), which appends to layout(); the order of the calls
    // below is the order on screen.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    m_insertButton = addButton(u"Inserer"_s, u"Insérer"_s, iconeStandard(this, QStyle::SP_FileIcon), [this] { insertRow(); });
    m_deleteButton = addButton(u"Supprimer"_s, u"Supprimer"_s, iconeStandard(this, QStyle::SP_TrashIcon),
                                      [this] { deleteRow(); });
    m_postButton = addButton(u"Enregistrer"_s, u"Enregistrer"_s, iconeStandard(this, QStyle::SP_DialogApplyButton),
                                  [this] { m_dataset->post(); });
    m_cancelButton = addButton(u"Annuler"_s, u"Annuler"_s, iconeStandard(this, QStyle::SP_DialogCancelButton),
                              [this] { m_dataset->cancel(); });
    m_info = new QLabel(this);
    m_info->setObjectName(u"PanneauInfo"_s);
    m_info->setContentsMargins(8, 0, 4, 0);
    m_info->hide();
    layout->addWidget(m_info);
    layout->addStretch(1);

    connect(m_dataset, &Dataset::stateChanged, this, &GridNavigator::refresh);
    connect(m_dataset, &Dataset::currentChanged, this, &GridNavigator::refresh);
    connect(m_dataset, &Dataset::rowsReset, this, &GridNavigator::refresh);
    connect(m_dataset, &Dataset::rowInserted, this, &GridNavigator::refresh);
    connect(m_dataset, &Dataset::rowRemoved, this, &GridNavigator::refresh);
    // No signal has arrived yet, so the first states are set here, once the buttons and the label
    // exist.
    refresh();
}

QToolButton* GridNavigator::addButton(const QString& name, const QString& hint, const QIcon& icon,
                                      std::function<void()> action)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, for instance in the grid.
    button->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { runGuarded(action); });
    return button;
}

QAbstractButton* GridNavigator::button(const QString& name) const
{
    return findChild<QAbstractButton*>(name, Qt::FindDirectChildrenOnly);
}

void GridNavigator::setInfoPanelVisible(bool visible)
{
    m_info->setVisible(visible);
}

void GridNavigator::insertRow()
{
    m_dataset->append();
    // Typing starts in the new row's first column.
    QTableView* view = m_grid->view();
    // The dataset's record number is not the view's row, so gridRow() translates it. When the
    // result is negative the row stays appended, but no cell is opened.
    const int row = m_grid->gridRow(m_dataset->recNo());
    if (row < 0)
        return;
    const QModelIndex cell = view->model()->index(row, 0);
    view->setFocus(Qt::OtherFocusReason);
    view->setCurrentIndex(cell);
    view->edit(cell);
}

void GridNavigator::deleteRow()
{
    // A window's own delete takes over entirely: the checks for a closed or empty dataset and the
    // confirmation below are skipped.
    if (m_deleteAction) {
        m_deleteAction();
        return;
    }
    if (!m_dataset->isActive() || m_dataset->isEmpty())
        return;
    // A new row not saved yet is simply dropped.
    if (m_dataset->state() == Dataset::Insert) {
        m_dataset->cancel();
        return;
    }
    if (!Messages::confirmDeletion())
        return;
    m_dataset->remove();
}

void GridNavigator::refresh()
{
    // A closed dataset counts as not editing and with no rows, so it is not asked for either.
    const bool active = m_dataset && m_dataset->isActive();
    const bool editing = active && m_dataset->isEditing();
    const int count = active ? m_dataset->recordCount() : 0;
    m_insertButton->setEnabled(active);
    m_deleteButton->setEnabled(active && count > 0);
    m_postButton->setEnabled(editing);
    m_cancelButton->setEnabled(editing);
    // recNo() counts from 0: record 2 of 5 shows "Enregistrement 3 sur 5", and a closed or empty
    // dataset "Enregistrement 0 sur 0".
    m_info->setText(u"Enregistrement %1 sur %2"_s.arg(active && count > 0 ? m_dataset->recNo() + 1 : 0).arg(count));
}

} // namespace tulm::widgets
