/*
 * Presents a dataset to Qt views as a table, turning each column into a dataset field index
 * through m_columns and reading values when a view asks. That mapping is rebuilt inside a model
 * reset when the dataset's rows are reset or other columns are chosen. The dataset's signals
 * become the begin and end calls Qt requires around a change, so each "about to" signal must be
 * followed by its completing one. Edits travel the other way through setData, which emits no
 * dataChanged itself: cell changes are announced from the dataset's rowChanged.
 */
#include "db/DatasetModel.h"

#include "db/Money.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace tulm::db {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent) : DatasetModel(dataset, {}, parent) {}

DatasetModel::DatasetModel(Dataset* dataset, const QStringList& fieldNames, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_names(fieldNames)
{
    // Runs before the null test because it copes with a missing dataset, leaving a model with no
    // rows or columns.
    mapColumns();
    if (!dataset)
        return;
    // Views must hear of a reset before the old rows go. The flag keeps a repeated notice from
    // opening a second reset.
    connect(dataset, &Dataset::rowsAboutToBeReset, this, [this] {
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    });
    connect(dataset, &Dataset::labelsChanged, this, [this] {
        if (columnCount() > 0)
            Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    });
    connect(dataset, &Dataset::rowsReset, this, [this] {
        // The fields may have changed with the statement: map them again.
        if (!m_resetting)
            beginResetModel();
        mapColumns();
        // Cleared before endResetModel, whose modelReset signal may lead a listener to reload the
        // dataset: that reload then opens its own reset.
        m_resetting = false;
        endResetModel();
    });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        // Without columns the last index would be column -1, which is invalid.
        if (row >= 0 && row < rowCount() && !m_columns.empty())
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(dataset, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataset, &Dataset::rowInserted, this, [this](int) { endInsertRows(); });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataset, &Dataset::rowRemoved, this, [this](int) { endRemoveRows(); });
}

void DatasetModel::setColumns(const QStringList& fieldNames)
{
    beginResetModel();
    m_names = fieldNames;
    mapColumns();
    endResetModel();
}

// Call only between beginResetModel and endResetModel once views are attached, as the column count
// may change. Without chosen names, fields whose visibility is yes, no, yes map to 0 and 2.
void DatasetModel::mapColumns()
{
    m_columns.clear();
    if (!m_dataset)
        return;
    const auto& fields = m_dataset->fields();
    if (m_names.isEmpty()) {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].visible)
                m_columns.push_back(int(i));
        return;
    }
    // A chosen field the statement does not read shows as an empty column.
    for (const QString& name : m_names)
        m_columns.push_back(m_dataset->fieldIndex(name));
}

// Gives -1 both for a column out of range and for a chosen field absent from the statement.
int DatasetModel::fieldIndex(int column) const
{
    return column >= 0 && size_t(column) < m_columns.size() ? m_columns[size_t(column)] : -1;
}

int DatasetModel::columnOf(QStringView fieldName) const
{
    if (!m_dataset)
        return -1;
    const int field = m_dataset->fieldIndex(fieldName);
    // Absent fields are also stored as -1, so without the test on field an unknown name would
    // match such a column.
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (field >= 0 && m_columns[c] == field)
            return int(c);
    return -1;
}

// The pointer leads into the dataset's own field list, so it is looked up for each use and not
// kept.
const FieldDef* DatasetModel::fieldAt(int column) const
{
    const int f = fieldIndex(column);
    if (f < 0 || !m_dataset || size_t(f) >= m_dataset->fields().size())
        return nullptr;
    return &m_dataset->fields()[size_t(f)];
}

void DatasetModel::setRowEditable(std::function<bool(int)> editable)
{
    m_rowEditable = std::move(editable);
    // The empty role list means that every role may have changed.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

QString DatasetModel::displayText(const QVariant& value)
{
    // Tested before the type, since a null number would otherwise read as 0.
    if (value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toString(2);
    switch (value.metaType().id()) {
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        // A date kept in a date-and-time column (no time part) reads as a date.
        const QDateTime dt = value.toDateTime();
        // The comparison includes milliseconds: 5 March 2024 at 00:00:00.000 shows 05/03/2024, but
        // half a second later shows 05/03/2024 00:00:00.
        return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool: return {}; // shown as a check box
    case QMetaType::QByteArray: return {};
    case QMetaType::Double:
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads 0.3.
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', 15);
    default: return value.toString();
    }
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // Table cells have no children, so a valid parent has no rows.
    if (parent.isValid() || !m_dataset)
        return 0;
    return m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    const FieldDef* f = fieldAt(index.column());
    if (!index.isValid() || !f)
        return {};
    const QVariant value = m_dataset->value(index.row(), fieldIndex(index.column()));
    switch (role) {
    case Qt::DisplayRole: {
        const QString text = displayText(value);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::EditRole: return value;
    case Qt::CheckStateRole:
        // An invalid result keeps views from drawing a check box on other types. A null Bool reads
        // as unchecked.
        if (f->type != Type::Bool)
            return {};
        return value.toBool() ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::UserRole)) {
        QString name;
        if (const FieldDef* f = fieldAt(section))
            name = f->name;
        else if (section >= 0 && section < m_names.size())
            name = m_names[section];
        else
            return {};
        if (role == Qt::UserRole)
            return name;
        const auto it = m_captions.constFind(name.toLower());
        if (it != m_captions.constEnd())
            return *it;
        if (const FieldDef* f = fieldAt(section); f && !f->label.isEmpty())
            return f->label;
        return name;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DatasetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    const QString name = headerData(section, orientation, Qt::UserRole).toString();
    if (name.isEmpty())
        return false;
    // Keyed by field name, not position: a caption set on column 2 follows its field to column 0
    // after setColumns.
    m_captions.insert(name.toLower(), value.toString());
    Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

bool DatasetModel::isEditable(const QModelIndex& index) const
{
    const FieldDef* f = fieldAt(index.column());
    // Testing f first also covers a missing dataset, for which fieldAt gives null.
    if (!f || !m_dataset->table() || f->readOnly || f->calculated || f->identity)
        return false;
    if (!m_dataset->table()->column(f->name))
        return false; // read alongside the table (a join): not written back
    return !m_rowEditable || m_rowEditable(index.row());
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isEditable(index)) {
        const FieldDef* f = fieldAt(index.column());
        // Bool cells toggle in place through CheckStateRole instead of opening an editor.
        flags |= f->type == Type::Bool ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    }
    return flags;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !isEditable(index))
        return false;
    const FieldDef* f = fieldAt(index.column());
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        if (f->type != Type::Bool)
            return false;
        // Only Qt::Checked gives true; a partial check counts as false.
        v = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    Dataset& ds = *m_dataset;
    const int field = fieldIndex(index.column());
    // The move comes before edit, so that the edit opens on the target row.
    if (ds.recNo() != index.row())
        ds.moveTo(index.row());
    // An edit already open on this row is kept, so changes to several cells gather in it.
    if (!ds.isEditing())
        ds.edit();
    ds.setValue(field, v);
    return true;
}

} // namespace tulm::db
