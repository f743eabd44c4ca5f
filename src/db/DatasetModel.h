#pragma once

#include "db/Dataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

namespace tulm::db {

// A table model over a Dataset, for grids: one row per visible row of the
// dataset, one column per visible field (or per field of a chosen list).
// DisplayRole gives the program's own formats (dd/MM/yyyy, dd/MM/yyyy
// HH:mm:ss, HH:mm:ss, amounts with "." and two decimals, no grouping),
// EditRole the typed value, CheckStateRole the value of Bool fields.
// Editing a cell moves the dataset to that row (posting the row being left),
// puts it in edit and sets the value; posting is left to the dataset's own
// rules. Values are read from the dataset on demand: nothing is copied.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);
    DatasetModel(Dataset* dataset, const QStringList& fieldNames, QObject* parent = nullptr);

    Dataset* dataset() const { return m_dataset; }

    // The fields shown, in order; empty: every visible field.
    void setColumns(const QStringList& fieldNames);
    const QStringList& columnNames() const { return m_names; }
    int fieldIndex(int column) const; // the dataset's field index, -1 when none
    int columnOf(QStringView fieldName) const; // -1 when not shown

    // Which rows may be edited (beyond the fields' own read-only state);
    // an empty function allows every row.
    void setRowEditable(std::function<bool(int visibleRow)> editable);

    // The text DisplayRole shows for a value.
    static QString displayText(const QVariant& value);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Horizontal headers: DisplayRole the column's caption (set with
    // setHeaderData, else the field's label, else its name); Qt::UserRole the
    // field name the column shows.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void mapColumns();
    bool isEditable(const QModelIndex& index) const;
    const FieldDef* fieldAt(int column) const;

    QPointer<Dataset> m_dataset;
    QStringList m_names;        // chosen field names; empty: visible fields
    std::vector<int> m_columns; // dataset field index of each column
    std::function<bool(int)> m_rowEditable;
    QHash<QString, QString> m_captions; // column captions set by field name (lower-cased)
    bool m_resetting = false;
};

} // namespace tulm::db
