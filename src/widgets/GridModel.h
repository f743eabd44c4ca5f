#pragma once

#include "db/DatasetModel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace tulm::widgets {

// The look of one grid row (an invalid colour keeps the default).
struct RowStyle {
    QColor background;
    QColor foreground;
    bool bold = false;
};

// The model a DataGrid shows: the rows of a DatasetModel that pass the find
// text and the row filter, with the grid's own options (row styles,
// read-only columns or grid, a tick column). Rows map to the dataset's
// visible rows ("source rows"); columns are the source's columns one to one,
// after the tick column when there is one.
//
// Finding works on one folded text per row (the display texts of the shown
// columns, lower-cased without accents), built when first needed and dropped
// for a row whose values change, so that a keystroke only runs substring
// tests. A row keeps its place while its values change; only a new find text
// or a re-read of the rows applies the find again. New rows are always shown,
// and so is the row the dataset is editing.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using StyleFn = std::function<RowStyle(const db::RowView&)>;

    explicit GridModel(db::DatasetModel* source, QObject* parent = nullptr);

    db::DatasetModel* source() const { return m_source; }
    db::Dataset* dataset() const { return m_source ? m_source->dataset() : nullptr; }

    // Applies a find text (empty: every row); compared folded.
    void setFindText(const QString& text);
    // A condition the shown rows meet besides the find text (empty: none).
    using RowFilterFn = std::function<bool(const db::RowView&)>;
    void setRowFilter(RowFilterFn filter);
    bool hasRowFilter() const { return bool(m_rowFilter); }
    const QString& findText() const { return m_findText; }
    bool isFiltered() const { return m_filtered; }
    // Rows are being inserted, removed or reset: a move of the view's
    // current row now follows the change and must not move the dataset.
    bool isChangingRows() const { return m_changing; }

    int sourceRow(int row) const;    // -1 when out of range
    int rowOf(int sourceRow) const;  // -1 when hidden or out of range
    QString fieldName(int column) const;
    int fieldIndex(int column) const { return isTickColumn(column) ? -1 : m_source->fieldIndex(sourceColumn(column)); }
    const db::FieldDef* fieldDef(int column) const;

    void setRowStyle(StyleFn style);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setColumnReadOnly(const QString& field, bool readOnly);
    bool isColumnReadOnly(int column) const;
    // How a column shows its values (a rate as "19.00%"); empty: as the
    // dataset shows them. Editing still starts from the value itself.
    using FormatFn = std::function<QString(const QVariant&)>;
    void setColumnFormat(const QString& field, FormatFn format);
    // Which cells may be edited, by the dataset's row number and field name,
    // beyond the read-only grid, columns and rows; empty: all.
    using CellFn = std::function<bool(int sourceRow, const QString& field)>;
    void setCellEditable(CellFn editable);
    // A change the user makes in a column is handed to `handler` (with the
    // dataset's row and the new value, a Bool as bool) instead of being set
    // in the row: the form runs its own checks and steps.
    using EditFn = std::function<void(int sourceRow, const QVariant& value)>;
    void setEditHandler(const QString& field, EditFn handler);

    // A first column of check boxes bound to no field: the ticked rows are
    // kept by the values of `keyFields`, so a re-read keeps them. Its header
    // is checked when every shown row is ticked; setting it ticks (or
    // unticks) every shown row; the caption is the header's hint.
    void setTickColumn(const QStringList& keyFields, const QString& caption = {});
    bool hasTickColumn() const { return !m_tickKeys.isEmpty(); }
    bool isTickColumn(int column) const { return hasTickColumn() && column == 0; }
    bool isTicked(int sourceRow) const;
    void setTicked(int sourceRow, bool ticked);
    // Ticks or unticks every shown row.
    void setAllTicked(bool ticked);
    // The dataset's rows that are ticked, ascending (shown or not).
    QList<int> tickedRows() const;
    void clearTicks();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Edits go to the dataset; a value the field refuses is reported through
    // Messages (warning) and changes nothing; any other failure is shown as
    // the application shows errors. Never throws.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // The rows shown changed as a whole (a new find text or a re-read).
    void refiltered();
    void ticksChanged();

private:
    // The source's column of a column, -1 for the tick column.
    int sourceColumn(int column) const { return column - (hasTickColumn() ? 1 : 0); }
    QString tickKey(int sourceRow) const;
    Qt::CheckState headerTickState() const;
    void ticksTouched(int firstRow, int lastRow);
    // The folded text of a row; valid until the next call.
    QStringView rowText(int sourceRow) const;
    void appendRowText(std::u16string& out, int sourceRow) const;
    void prepareTexts() const;
    void buildTexts() const; // every row that has no text yet
    void dropText(int sourceRow);
    bool matches(int sourceRow, const QString& needle) const;
    void refilter(bool narrowing);
    void rebuildReverse();
    void forgetTexts() const;
    // Shown rows in [first, last] of the source: [begin, end) of m_rows.
    std::pair<int, int> shownRange(int first, int last) const;

    QPointer<db::DatasetModel> m_source;
    QString m_findText;
    QString m_needle; // folded find text
    bool m_filtered = false;
    bool m_changedSinceFind = false; // texts dropped since the last full pass
    std::vector<int> m_rows;         // source rows shown, ascending (while filtered)
    std::vector<int> m_shownAt;      // source row -> shown row, -1 hidden (while filtered)
    // The folded texts of the rows, one after the other in a few large
    // blocks; per source row, where its text is (block -1: not built).
    struct TextRef {
        int block = -1;
        int length = 0;
        qsizetype start = 0;
    };
    mutable std::vector<TextRef> m_texts;
    mutable std::vector<std::u16string> m_blocks;
    mutable int m_looseBlock = -1;  // the block of rows built one at a time
    mutable qsizetype m_textSize = 0; // characters in the blocks
    mutable qsizetype m_dropped = 0;  // of which texts of rows that changed since
    StyleFn m_style;
    bool m_readOnly = false;
    QSet<QString> m_readOnlyFields; // lower-cased field names
    QHash<QString, FormatFn> m_formats; // by lower-cased field name
    CellFn m_cellEditable;
    QHash<QString, EditFn> m_editHandlers; // by lower-cased field name
    RowFilterFn m_rowFilter;
    QStringList m_tickKeys;
    QString m_tickCaption;
    QSet<QString> m_ticked;
    mutable int m_headerTick = -1; // the header's check state, -1 until asked
    std::pair<int, int> m_removing{0, 0};
    bool m_changing = false;
};

} // namespace tulm::widgets
