#pragma once

#include "db/Dataset.h"
#include "widgets/GridModel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

namespace tulm::db {
class DatasetModel;
}

namespace tulm::widgets {

class GridDelegate;
class GridFooter;

// One column of a grid: the field it shows, its caption (empty: the field's
// label) and its width in pixels (0: sized to its contents).
struct GridColumn {
    QString field;
    QString caption;
    int width = 0;
};

// What a grid's footer shows under a column, over the rows that pass the
// find text: the number of rows, or the sum of the column (amounts summed
// exactly, as Money).
enum class Summary { None, Count, Sum };

// The rows a grid shows, for a spreadsheet export: shown columns in screen
// order, rows in grid order (only those passing the find text), typed values
// (Money, QDate, bool, ...; NULL is an invalid QVariant).
struct GridRows {
    QStringList fields;
    QStringList captions;
    QList<QVariantList> rows;
};

// The grid of every list: a find panel (search as you type) over a table of a
// dataset's rows, with a footer of counts and sums.
//
// The grid's current row and the dataset's cursor follow each other: picking
// a row moves the dataset (which posts the row being left; a failed post is
// shown and the grid goes back to the row still in edit), and a move of the
// dataset selects its row. When the find text hides the current row, the
// dataset moves to the first row shown; a dataset row the find text hides
// leaves the grid without a current row.
//
// The find text filters the grid only, never the dataset: code walking the
// dataset still sees every row. Cells are edited in place unless the grid,
// the column or the row is read-only: Bool fields are check boxes, pick-list
// columns combo boxes, amounts are typed (and refused with a message when
// they do not read as an amount), dates use a "dd/MM/yyyy" date editor.
// Escape cancels the row's pending edit.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(db::Dataset* dataset, QWidget* parent = nullptr);
    ~DataGrid() override;

    db::Dataset* dataset() const { return m_dataset; }
    QTableView* view() const { return m_view; }
    QLineEdit* findPanel() const { return m_find; }
    GridModel* model() const { return m_model; }

    // The fields shown, in order, with their captions.
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return m_columns; }

    // --- finding ------------------------------------------------------------
    void setFindPanelVisible(bool visible);
    // Applies a find text at once (typing in the panel applies it after a
    // short pause).
    void setFindText(const QString& text);
    QString findText() const;
    int rowCount() const;                  // rows shown
    int datasetRow(int gridRow) const;     // -1 when none
    int gridRow(int datasetRow) const;     // -1 when hidden
    // The dataset has a current row and the grid shows it.
    bool hasCurrentRow() const;

    // A condition the shown rows meet beyond the find text, set by the
    // window; a bar over the grid says "Filtre : <description>" with an
    // "Effacer" button that clears it. Footers and exports count only the
    // rows that pass it (and the find text); the dataset keeps every row.
    void setRowFilter(const QString& description, std::function<bool(const db::RowView&)> filter);
    void clearRowFilter();
    bool hasRowFilter() const;

    // --- ticks ------------------------------------------------------------------
    // A first column of check boxes bound to no field, with a box in its
    // header that ticks or unticks every shown row (the caption is its
    // hint). Ticks are kept by the values of `keyFields` across re-reads.
    void setTickColumn(const QStringList& keyFields, const QString& caption = {});
    bool isTicked(int datasetRow) const;
    void setTicked(int datasetRow, bool ticked);
    QList<int> tickedRows() const; // dataset rows, ascending
    void clearTicks();

    // --- footer ---------------------------------------------------------------
    void setFooter(const QString& field, Summary summary);
    // What the footer shows under a field (empty when nothing), and its value
    // (int count; Money, qlonglong or double sum).
    QString footerText(const QString& field) const;
    QVariant footerValue(const QString& field) const;

    // --- look and editing ---------------------------------------------------------
    void setRowStyle(std::function<RowStyle(const db::RowView&)> style);
    void setPickList(const QString& field, const QStringList& items);
    QStringList pickList(const QString& field) const;
    void setColumnReadOnly(const QString& field, bool readOnly = true);
    // How a column shows its values (see GridModel::setColumnFormat).
    void setColumnFormat(const QString& field, GridModel::FormatFn format);
    // Which rows may be edited, by the dataset's row number; empty: all.
    void setRowEditable(std::function<bool(int datasetRow)> editable);
    // Which cells may be edited, by the dataset's row number and the field;
    // empty: all (the grid, column and row settings still apply).
    void setCellEditable(std::function<bool(int datasetRow, const QString& field)> editable);
    // The user's change of a cell of `field` goes to `handler` (the dataset
    // is first moved to that row) instead of into the row.
    void setEditHandler(const QString& field, std::function<void(int datasetRow, const QVariant& value)> handler);
    // Asks the view to read the editability of its cells again.
    void refreshEditability();
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    // Enter moves to the next editable cell (after the last one of a row,
    // the first of the next row) instead of only closing the editor.
    void setEnterMovesToNextCell(bool moves);
    bool enterMovesToNextCell() const { return m_enterMoves; }
    // Makes the next editable cell after the current one current, and opens
    // its editor. False when there is none.
    bool moveToNextCell();

    // The shown rows and columns, for the spreadsheet export.
    GridRows exportRows() const;

Q_SIGNALS:
    // A row was double-clicked.
    void rowActivated();
    // The user cleared the row filter ("Effacer").
    void rowFilterCleared();
    void ticksChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class GridFooter;
    void applyFind();
    void followFind();
    void syncFromDataset();
    void syncToDataset(const QModelIndex& current);
    void ensureSummaries() const;
    void footerChanged();
    void keepWidths();
    void restoreWidths();
    int screenRows() const;
    void fitFooters();
    void widenForFooter(int column, int width);
    void refilterFollowing(const std::function<void()>& change);

    QPointer<db::Dataset> m_dataset;
    db::DatasetModel* m_source = nullptr;
    GridModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    GridDelegate* m_delegate = nullptr;
    QLineEdit* m_find = nullptr;
    QWidget* m_filterBar = nullptr;
    QLabel* m_filterLabel = nullptr;
    QTimer* m_findTimer = nullptr;
    GridFooter* m_footer = nullptr;
    QHash<QString, Summary> m_summaries;    // by lower-cased field name
    QHash<QString, QStringList> m_pickLists; // by lower-cased field name
    mutable QHash<QString, QVariant> m_sums; // computed summaries, by lower-cased field name
    mutable bool m_sumsDirty = true;
    QList<GridColumn> m_columns;
    QHash<QString, int> m_widths;           // column widths kept across re-reads
    bool m_sized = false;                   // columns sized to their contents once
    bool m_sizeWhenShown = false;           // rows came while hidden: sized at the first show
    QHash<int, int> m_footerWidths;         // columns the footer needs wider
    bool m_fitPending = false;
    bool m_enterMoves = false;
    bool m_syncing = false;
    bool m_finding = false;
};

} // namespace tulm::widgets
