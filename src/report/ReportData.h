#pragma once

#include "db/Schema.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace tulm::db { class Dataset; }
namespace tulm::widgets { struct GridRows; }

namespace tulm::report {

// Which rows of a source a report sees.
enum class RowRange {
    AllRows,    // every row (of a db::Dataset: every row passing its filter, in order)
    CurrentRow, // only the row under the cursor (none when the source is empty)
};

struct ReportField {
    QString name;
    db::Type type = db::Type::Text;
    bool operator==(const ReportField&) const = default;
};

// A named source of rows that templates read as [Name."Field"]. Values are
// typed as the data layer holds them: db::Money for amounts (never double),
// QDate, QDateTime, QTime, bool, int, qlonglong, double, QString, QByteArray
// for blobs; NULL is an invalid QVariant.
//
// A dataset is only read, never moved: an adapter over a db::Dataset reads
// its rows by index, so a report never scrolls a form's cursor nor makes its
// details re-read.
class ReportDataset {
public:
    explicit ReportDataset(QString name) : m_name(std::move(name)) {}
    virtual ~ReportDataset();

    const QString& name() const { return m_name; }
    virtual QList<ReportField> fields() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // The source's current row among rowCount() rows, -1 when none. Used by a
    // band whose range is RowRange::CurrentRow.
    virtual int currentRow() const { return rowCount() > 0 ? 0 : -1; }

    int fieldIndex(QStringView field) const; // case-insensitive, -1 when absent
    QVariant value(int row, QStringView field) const; // invalid when the field is absent

    // The rows (ascending) whose keyFields equal those of masterRow in master
    // (fields looked up by name in each dataset; NULL never matches). Fields
    // missing on either side throw ReportError.
    QList<int> rowsLinkedTo(const ReportDataset& master, int masterRow, const QStringList& keyFields) const;

    // --- adapters --------------------------------------------------------
    // A live view of a db::Dataset, read through its public API only (never
    // its SQL): every row passing its filter, or its current row. Fields in
    // hiddenFields (case-insensitive) are not offered, nor the surrogate key.
    // An inactive or destroyed dataset has no rows.
    static std::shared_ptr<ReportDataset> fromDataset(const QString& name, const db::Dataset& dataset,
                                                      RowRange range = RowRange::AllRows,
                                                      const QStringList& hiddenFields = {});
    // A fixed list of rows the caller passes (each row one value per field).
    static std::shared_ptr<ReportDataset> fromRows(const QString& name, const QList<ReportField>& fields,
                                                   const QList<QVariantList>& rows);
    // The rows a grid shows (DataGrid::exportRows()); each field's type is
    // taken from its first non-NULL value.
    static std::shared_ptr<ReportDataset> fromGridRows(const QString& name, const widgets::GridRows& rows);

private:
    QString m_name;
};

// Rows of a detail dataset by the values of their key fields, built once so
// that linking every master row costs one look-up.
class LinkIndex {
public:
    // Throws ReportError when a key field is missing from detail.
    LinkIndex(const ReportDataset& detail, const QStringList& keyFields);
    // The detail rows (ascending) whose keys equal masterRow's in master;
    // NULL never matches. Throws ReportError when master lacks a key field.
    QList<int> rows(const ReportDataset& master, int masterRow) const;

private:
    QStringList m_keys;
    QHash<QString, QList<int>> m_rows;
};

// The report datasets (by convention named "B_" + a dataset name) a caller
// offers to a template while it is designed, prepared or previewed. A
// template reads only these: a name not registered is an error of the layout.
class ReportDataRegistry {
public:
    // Adds or replaces (same name, case-insensitive) a dataset.
    void add(std::shared_ptr<ReportDataset> dataset);
    void remove(const QString& name);
    void clear();
    const ReportDataset* find(QStringView name) const; // case-insensitive; nullptr when absent
    QStringList names() const;                          // in the order added

    // Declares that detail's rows belong to master's row when keyFields are
    // equal. A detail band of a template that names no link fields of its own
    // uses this link; without either, it prints all its rows under each
    // master row (a detail dataset that already follows its master).
    void link(const QString& detail, const QString& master, const QStringList& keyFields);
    QStringList linkFields(QStringView detail, QStringView master) const;

private:
    struct Link { QString detail, master; QStringList keys; };
    QList<std::shared_ptr<ReportDataset>> m_datasets;
    QList<Link> m_links;
};

} // namespace tulm::report
