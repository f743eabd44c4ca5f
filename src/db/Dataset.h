#pragma once

#include "db/Connection.h"
#include "db/Money.h"
#include "db/Schema.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace tulm::db {

class Dataset;

// Description of one field of a dataset.
struct FieldDef {
    QString name;          // canonical name (as the schema declares it)
    Type type = Type::Text;
    int size = 0;          // text size, 0 when unbounded
    bool required = false;
    bool key = false;      // part of the key rows are written by
    bool identity = false; // given by the server, read back after insert
    bool readOnly = false; // read by a sub-select: never written back
    bool calculated = false; // computed by the on-calc handlers, never read nor written
    bool visible = true;   // false for the surrogate key
    QString label;         // display label; the name when empty
};

// A proxy on one field of the current row: d["Nom"] = u"X"_s; d["Nom"].toString().
class FieldRef {
public:
    FieldRef(Dataset& d, int index) : m_d(&d), m_index(index) {}
    FieldRef& operator=(const QVariant& value);
    FieldRef& operator=(const FieldRef& other) { return *this = other.value(); }
    FieldRef& operator=(const Money& value) { return *this = QVariant::fromValue(value); }
    QVariant value() const;
    operator QVariant() const { return value(); }
    bool isNull() const;
    QString toString() const { return value().toString(); }
    int toInt() const { return value().toInt(); }
    qlonglong toLongLong() const { return value().toLongLong(); }
    bool toBool() const { return value().toBool(); }
    QDate toDate() const { return value().toDate(); }
    QDateTime toDateTime() const { return value().toDateTime(); }
    QTime toTime() const { return value().toTime(); }
    Money toMoney() const; // zero when NULL
    const FieldDef& def() const;

private:
    Dataset* m_d;
    int m_index;
};

// Read access to one buffered row, for filters and calculated fields.
class RowView {
public:
    RowView(const Dataset& d, int bufferRow) : m_d(d), m_row(bufferRow) {}
    QVariant value(const QString& field) const;
    QVariant value(int fieldIndex) const;
    // The value as the row holds it, not copied (a rule run on every row
    // read looks at it without touching the text it may hold); a null value
    // out of range. Valid until the row changes.
    const QVariant& at(int fieldIndex) const;
    int bufferRow() const { return m_row; }

private:
    const Dataset& m_d;
    int m_row;
};

// The data-aware record set behind every form: the rows of a SELECT, a
// cursor and a state. Posting writes one table by its key (only changed
// columns on UPDATE, never calculated or read-only ones, and only while they
// still hold the values read), reads identity
// values back and runs inside a transaction (a savepoint when one is open).
// Record rules are handlers of its events, installed by the data module, so
// they apply whichever form edits the row.
//
// Rows are kept as one array of typed values per row (QDate, QDateTime,
// QTime, Money, bool, int, qlonglong, QString, ...; NULL is an invalid
// QVariant); the original values are kept only for the row being edited.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    using Handler = std::function<void(Dataset&)>;
    using CalcHandler = std::function<void(Dataset&, int bufferRow)>; // set calculated values with setCalc
    using FilterFn = std::function<bool(const RowView&)>;

    Dataset(Connection& connection, const QString& name, QObject* parent = nullptr);
    ~Dataset() override;

    const QString& name() const { return m_name; }
    Connection& connection() const { return m_connection; }

    // --- configuration (while inactive) ---------------------------------
    // The SELECT; parameters are ":name". Forms may replace it while closed
    // (replacing it on an open dataset closes it).
    void setSql(const QString& select);
    const QString& sql() const { return m_sql; }
    // The table written by post; its declaration gives types, sizes, keys.
    // Without a table the dataset is a read-only query.
    void setTable(const Table* table);
    const Table* table() const { return m_table; }
    // Declares a field the query adds (sub-select) or a calculated field.
    void declareField(const FieldDef& def);
    // Master-detail: the parameters named after the link fields take the
    // master's current values; the detail re-reads on the master's scroll,
    // post, delete, refresh and open; it is empty while the master is (or
    // while a link value is NULL), without running its SELECT. A re-read
    // only happens when the link values changed (always on the master's
    // open and refresh); it fires afterScroll, not afterOpen/afterClose.
    // Opening the master opens its details.
    void setMaster(Dataset* master, const QStringList& linkFields);
    Dataset* master() const { return m_master; }
    const QStringList& linkFields() const { return m_linkFields; }
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;

    // --- events ----------------------------------------------------------
    void afterOpen(Handler h);
    void afterClose(Handler h);
    void afterInsert(Handler h);   // defaults of a new row
    void beforeEdit(Handler h);
    void beforePost(Handler h);    // inside the post's transaction; may run again on a retry
    void afterPost(Handler h);     // after commit
    // Inside the post's (or delete's) transaction, once the row is written
    // (or deleted): what must be written with the row, or not at all.
    void afterWrite(Handler h);
    void beforeDelete(Handler h);  // before the delete's transaction (may ask or refuse)
    void afterDelete(Handler h);
    void afterScroll(Handler h);
    void afterCancel(Handler h);
    void onCalc(CalcHandler h);

    // --- life cycle -------------------------------------------------------
    void open();    // nothing when already open
    void close();   // discards an unposted edit, then afterClose
    void refresh(); // re-reads, keeping the cursor on the same key when it still exists
    // Re-reads the current row alone, found by its key (an edit is posted
    // first); a row the database no longer holds leaves the dataset.
    void refreshRow();
    bool isActive() const { return m_state != Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == Edit || m_state == Insert; }
    bool isReadOnly() const { return m_table == nullptr; }

    // --- fields -----------------------------------------------------------
    // Before the first open: the table's columns and the declared fields.
    const std::vector<FieldDef>& fields() const { return m_fields; }
    int fieldIndex(QStringView name) const; // case-insensitive, -1 when absent
    bool hasField(QStringView name) const { return fieldIndex(name) >= 0; }
    const FieldDef& field(int index) const { return m_fields.at(size_t(index)); }
    FieldRef operator[](const QString& name);            // throws Error for an unknown field
    QVariant value(const QString& name) const;           // current row; throws Error for an unknown field
    void setValue(const QString& name, const QVariant& value); // current row, must be editing
    void setValue(int fieldIndex, const QVariant& value);
    QVariant value(int visibleRow, int fieldIndex) const; // any visible row (for views)
    bool isModified(const QString& name) const;          // changed since edit/append
    // The display label of a field; it holds across re-reads of the field list.
    void setFieldLabel(const QString& name, const QString& label);
    void setCalc(int bufferRow, const QString& field, const QVariant& value); // from onCalc
    void setCalc(int bufferRow, int fieldIndex, const QVariant& value);       // the same, by place

    // --- navigation (over the rows passing the filter) ---------------------
    // Moving while editing posts the row first (the cursor stays on failure),
    // and so does moving a master while one of its details is editing.
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return m_current; } // visible row index, -1 when empty
    int bufferRow(int visibleRow) const;    // for RowView; -1 when out of range
    bool first();
    bool last();
    bool next();  // on the last row: sets eof and stays
    bool prior(); // on the first row: sets bof and stays
    bool moveTo(int visibleRow);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    enum LocateOption { NoLocateOption = 0, CaseInsensitive = 1, PartialKey = 2 };
    bool locate(const QStringList& fields, const QVariantList& values, int options = NoLocateOption);
    bool locate(const QString& field, const QVariant& value, int options = NoLocateOption)
    {
        return locate(QStringList{field}, QVariantList{value}, options);
    }

    // --- editing ------------------------------------------------------------
    void append(); // new row at the end, afterInsert handlers fill defaults
    void edit();   // on an empty dataset, appends
    // Throws; on failure the row stays in edit with its values, except when
    // another workstation changed or deleted the row meanwhile: then nothing
    // is written, the row shows the database's values (or leaves the dataset)
    // and the edit ends (Error::Kind::Conflict, in French for the user).
    void post();
    void cancel();
    void remove(); // deletes the current row (by key) in a transaction

    // --- filter -------------------------------------------------------------
    void setFilter(FilterFn filter); // client side; empty function = none
    void clearFilter() { setFilter({}); }
    bool isFiltered() const { return static_cast<bool>(m_filter); }

    // --- following the current row ---------------------------------------
    // Calls `follow` each time what the current row shows may have changed:
    // another row became current, the rows were read again (open, close,
    // refresh, filter, the master moved), the current row's values changed,
    // or the state did. It is called once per operation, when the operation
    // is over (a post that also refreshes the row and ends the edit, a move
    // that posts first: one call), also when the operation fails. The link
    // ends with `context`, or by disconnecting the connection returned.
    QMetaObject::Connection followCurrentRow(QObject* context, std::function<void()> follow);

    // How often post retries after a unique violation (numbering races).
    static constexpr int PostRetries = 5;

Q_SIGNALS:
    void stateChanged(tulm::db::Dataset::State state);
    void currentChanged(int visibleRow);     // after scroll
    void rowsAboutToBeReset();
    void rowsReset();                        // opened, closed, refreshed, filtered
    void labelsChanged();                    // a field's display label changed
    void rowChanged(int visibleRow);         // values of a row changed
    void rowAboutToBeInserted(int visibleRow);
    void rowInserted(int visibleRow);
    void rowAboutToBeRemoved(int visibleRow);
    void rowRemoved(int visibleRow);
    void currentRowUpdated();                // see followCurrentRow

private:
    friend class FieldRef;
    friend class RowView;
    struct Private;

    QString m_name;
    Connection& m_connection;
    QString m_sql;
    const Table* m_table = nullptr;
    Dataset* m_master = nullptr;
    QStringList m_linkFields;
    QVariantMap m_params;
    std::vector<FieldDef> m_fields;
    State m_state = Inactive;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    FilterFn m_filter;
    std::unique_ptr<Private> d;
};

} // namespace tulm::db
