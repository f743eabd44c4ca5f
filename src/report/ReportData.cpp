/*
 * Gives reports one read-only, index-based view of rows, whether they come from a live dataset, a
 * fixed list or a grid, and joins detail rows to master rows by key text. The static factories
 * return one of two private adapters; grid rows are first given typed fields and then served as a
 * fixed list. LinkIndex turns the key fields of a detail row into one tagged string and files the
 * row number under it, so a master row is matched by building its own string the same way. The
 * registry compares names without regard to case and keeps links apart from datasets, so either
 * may be declared first.
 */
#include "report/ReportData.h"

#include "db/Dataset.h"
#include "db/Money.h"
#include "report/ReportTemplate.h"
#include "widgets/DataGrid.h"

#include <QPointer>

namespace tulm::report {

using namespace Qt::StringLiterals;

namespace {

// A live view of a db::Dataset: rows read by index, the cursor never moved.
class DbReportDataset final : public ReportDataset {
public:
    // The dataset is watched, not owned: once it is destroyed the QPointer is null, and later
    // reads find no fields and no rows.
    DbReportDataset(const QString& name, const db::Dataset& ds, RowRange range, const QStringList& hidden)
        : ReportDataset(name), m_ds(&ds), m_range(range), m_hidden(hidden) {}

    QList<ReportField> fields() const override
    {
        // A field number given to value() is a position in m_map, so the map is rebuilt together
        // with the list returned here.
        refreshMap();
        QList<ReportField> out;
        for (int i : m_map)
            out.append({m_ds->field(i).name, m_ds->field(i).type});
        return out;
    }
    int rowCount() const override
    {
        if (!m_ds || !m_ds->isActive())
            return 0;
        if (m_range == RowRange::CurrentRow)
            return m_ds->recNo() >= 0 ? 1 : 0;
        return m_ds->recordCount();
    }
    QVariant value(int row, int field) const override
    {
        if (!m_ds || !m_ds->isActive() || row < 0 || row >= rowCount())
            return {};
        // A read may come before any call of fields(). Later reads reuse the map as it stands.
        if (m_map.isEmpty())
            refreshMap();
        if (field < 0 || field >= m_map.size())
            return {};
        // A CurrentRow view has one row, number 0, which stands for the cursor's record: with the
        // cursor on record 7, row 0 reads record 7.
        return m_ds->value(m_range == RowRange::CurrentRow ? m_ds->recNo() : row, m_map[field]);
    }
    int currentRow() const override
    {
        if (!m_ds || !m_ds->isActive() || m_ds->recNo() < 0)
            return -1;
        return m_range == RowRange::CurrentRow ? 0 : m_ds->recNo();
    }

private:
    // The offered fields: every visible field of the dataset not hidden by
    // the caller (a query may change its fields when reopened).
    void refreshMap() const
    {
        // Maps report field numbers to dataset field numbers. With fields id (not visible), name
        // and amount the map is [1, 2], so report field 0 reads dataset field 1.
        m_map.clear();
        if (!m_ds)
            return;
        const auto& defs = m_ds->fields();
        for (int i = 0; i < int(defs.size()); ++i) {
            if (defs[size_t(i)].visible && !m_hidden.contains(defs[size_t(i)].name, Qt::CaseInsensitive))
                m_map.append(i);
        }
    }

    QPointer<const db::Dataset> m_ds;
    RowRange m_range;
    QStringList m_hidden;
    mutable QList<int> m_map;
};

class RowsReportDataset final : public ReportDataset {
public:
    RowsReportDataset(const QString& name, const QList<ReportField>& fields, const QList<QVariantList>& rows)
        : ReportDataset(name), m_fields(fields), m_rows(rows) {}

    QList<ReportField> fields() const override { return m_fields; }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int field) const override
    {
        if (row < 0 || row >= m_rows.size())
            return {};
        // A row may be shorter than the field list; its missing values read as NULL.
        const QVariantList& r = m_rows[row];
        return field >= 0 && field < r.size() ? r[field] : QVariant();
    }

private:
    QList<ReportField> m_fields;
    QList<QVariantList> m_rows;
};

// Money is tested before the switch because its meta type id is not a compile-time constant. UInt
// goes to BigInt since its upper half does not fit a 32-bit integer.
db::Type typeOf(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<db::Money>())
        return db::Type::Money;
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: return db::Type::Integer;
    case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: return db::Type::BigInt;
    case QMetaType::Bool: return db::Type::Bool;
    case QMetaType::QDate: return db::Type::Date;
    case QMetaType::QDateTime: return db::Type::DateTime;
    case QMetaType::QTime: return db::Type::Time;
    case QMetaType::Double: case QMetaType::Float: return db::Type::Real;
    case QMetaType::QByteArray: return db::Type::Blob;
    default: return db::Type::Text;
    }
}

// A key value as text tagged so that equal values (whatever their integer
// width) meet and different types do not; empty for NULL.
QString keyText(const QVariant& v)
{
    // Only NULL gives an empty result: an empty text still gives its tag "s", so the two stay
    // apart.
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<db::Money>())
        return u"m"_s + QString::number(v.value<db::Money>().raw());
    // The int 42 and the qlonglong 42 both give "i42", while the text "42" gives "s42". A bool
    // shares the integer tag, so true meets 1.
    switch (typeOf(v)) {
    case db::Type::Integer: case db::Type::BigInt: case db::Type::Bool:
        return u"i"_s + QString::number(v.toLongLong());
    case db::Type::Date: return u"d"_s + v.toDate().toString(Qt::ISODate);
    case db::Type::DateTime: return u"t"_s + v.toDateTime().toString(Qt::ISODateWithMs);
    // Seventeen significant digits are enough to tell any two different doubles apart.
    case db::Type::Real: return u"r"_s + QString::number(v.toDouble(), 'g', 17);
    default: return u"s"_s + v.toString();
    }
}

QList<int> keyIndexes(const ReportDataset& ds, const QStringList& keys)
{
    QList<int> out;
    for (const QString& k : keys) {
        const int i = ds.fieldIndex(k);
        if (i < 0)
            throw ReportError(u"Le champ de liaison « %1 » n'existe pas dans « %2 »."_s.arg(k, ds.name()));
        out.append(i);
    }
    return out;
}

// The joined key of one row; empty when a key value is NULL.
QString rowKey(const ReportDataset& ds, int row, const QList<int>& fields)
{
    QString key;
    for (int f : fields) {
        const QString part = keyText(ds.value(row, f));
        // One NULL part voids the whole key, so a row with a partly NULL key links to nothing.
        if (part.isEmpty())
            return {};
        // The separator ends each part, so ("ab", "c") and ("a", "bc") give different keys. An
        // empty field list leaves the key empty and links nothing.
        key += part + QChar(0x1f);
    }
    return key;
}

} // namespace

ReportDataset::~ReportDataset() = default;

int ReportDataset::fieldIndex(QStringView field) const
{
    // Each call asks for the whole field list, so a loop over rows should look the index up once
    // beforehand. Of two equal names the first wins.
    const QList<ReportField> fs = fields();
    for (int i = 0; i < fs.size(); ++i) {
        if (fs[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant ReportDataset::value(int row, QStringView field) const
{
    const int i = fieldIndex(field);
    return i < 0 ? QVariant() : value(row, i);
}

QList<int> ReportDataset::rowsLinkedTo(const ReportDataset& master, int masterRow, const QStringList& keyFields) const
{
    // Indexes every row for this single look-up; to link many master rows, keep one LinkIndex.
    return LinkIndex(*this, keyFields).rows(master, masterRow);
}

std::shared_ptr<ReportDataset> ReportDataset::fromDataset(const QString& name, const db::Dataset& dataset,
                                                          RowRange range, const QStringList& hiddenFields)
{
    return std::make_shared<DbReportDataset>(name, dataset, range, hiddenFields);
}

std::shared_ptr<ReportDataset> ReportDataset::fromRows(const QString& name, const QList<ReportField>& fields,
                                                       const QList<QVariantList>& rows)
{
    return std::make_shared<RowsReportDataset>(name, fields, rows);
}

std::shared_ptr<ReportDataset> ReportDataset::fromGridRows(const QString& name, const widgets::GridRows& rows)
{
    QList<ReportField> fields;
    for (int f = 0; f < rows.fields.size(); ++f) {
        // A column without a single non-NULL value stays Text.
        ReportField rf{rows.fields[f], db::Type::Text};
        for (const QVariantList& r : rows.rows) {
            if (f < r.size() && r[f].isValid() && !r[f].isNull()) {
                rf.type = typeOf(r[f]);
                break;
            }
        }
        fields.append(rf);
    }
    return fromRows(name, fields, rows.rows);
}

LinkIndex::LinkIndex(const ReportDataset& detail, const QStringList& keyFields) : m_keys(keyFields)
{
    // Missing key fields throw here, before any row is read.
    const QList<int> fields = keyIndexes(detail, keyFields);
    const int n = detail.rowCount();
    // Rows are visited in ascending order, which is what keeps each list in m_rows ascending.
    for (int r = 0; r < n; ++r) {
        const QString key = rowKey(detail, r, fields);
        if (!key.isEmpty())
            m_rows[key].append(r);
    }
}

QList<int> LinkIndex::rows(const ReportDataset& master, int masterRow) const
{
    const QString key = rowKey(master, masterRow, keyIndexes(master, m_keys));
    return key.isEmpty() ? QList<int>() : m_rows.value(key);
}

void ReportDataRegistry::add(std::shared_ptr<ReportDataset> dataset)
{
    if (!dataset)
        return;
    // A replaced dataset moves to the end of names(). The parameter holds its own reference, so
    // adding the same object again is not undone by this removal.
    remove(dataset->name());
    m_datasets.append(std::move(dataset));
}

void ReportDataRegistry::remove(const QString& name)
{
    // Declared links are left in place, so they apply again when a dataset of that name comes
    // back.
    m_datasets.removeIf([&](const auto& d) { return d->name().compare(name, Qt::CaseInsensitive) == 0; });
}

void ReportDataRegistry::clear()
{
    m_datasets.clear();
    m_links.clear();
}

const ReportDataset* ReportDataRegistry::find(QStringView name) const
{
    for (const auto& d : m_datasets) {
        // The pointer is borrowed: it holds only while someone, normally this registry, keeps the
        // dataset.
        if (d->name().compare(name, Qt::CaseInsensitive) == 0)
            return d.get();
    }
    return nullptr;
}

QStringList ReportDataRegistry::names() const
{
    QStringList out;
    for (const auto& d : m_datasets)
        out.append(d->name());
    return out;
}

void ReportDataRegistry::link(const QString& detail, const QString& master, const QStringList& keyFields)
{
    // A pair has one link at most; declaring it again replaces its key fields.
    m_links.removeIf([&](const Link& l) {
        return l.detail.compare(detail, Qt::CaseInsensitive) == 0 && l.master.compare(master, Qt::CaseInsensitive) == 0;
    });
    m_links.append({detail, master, keyFields});
}

QStringList ReportDataRegistry::linkFields(QStringView detail, QStringView master) const
{
    // The order of the pair matters: a link from A to B is not found when asked for B to A. No
    // link gives an empty list.
    for (const Link& l : m_links) {
        if (l.detail.compare(detail, Qt::CaseInsensitive) == 0 && l.master.compare(master, Qt::CaseInsensitive) == 0)
            return l.keys;
    }
    return {};
}

} // namespace tulm::report
