#include "db/Dataset.h"

#include <QHash>

#include "db/Money.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace tulm::db {

namespace {

using Row = std::unique_ptr<QVariant[]>;

// The type a stored value has once read (fromDb), to skip converting values
// the driver already hands over in that type.
QMetaType storedMetaType(Type type)
{
    switch (type) {
    case Type::Integer: return QMetaType::fromType<int>();
    case Type::BigInt: return QMetaType::fromType<qlonglong>();
    case Type::Text:
    case Type::Memo: return QMetaType::fromType<QString>();
    case Type::Money: return QMetaType::fromType<Money>();
    case Type::Bool: return QMetaType::fromType<bool>();
    case Type::Date: return QMetaType::fromType<QDate>();
    case Type::DateTime: return {}; // always converted: the driver's time spec varies
    case Type::Time: return QMetaType::fromType<QTime>();
    case Type::Real: return QMetaType::fromType<double>();
    case Type::Blob: return QMetaType::fromType<QByteArray>();
    }
    return {};
}

QString labelOf(const FieldDef& f)
{
    return f.label.isEmpty() ? f.name : f.label;
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The ":name" parameters of a statement, each once, outside quotes and
// comments; "::" (a PostgreSQL cast) is not a parameter.
QStringList parameterNames(const QString& sql)
{
    QStringList out;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n && sql[j] != c)
                ++j;
            i = j;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u':') {
            if (i + 1 < n && sql[i + 1] == u':') {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            if (j > i + 1) {
                const QString name = sql.mid(i + 1, j - i - 1);
                if (!out.contains(name, Qt::CaseInsensitive))
                    out << name;
                i = j - 1;
            }
        }
    }
    return out;
}

int indexOfName(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool na = a.isNull(), nb = b.isNull();
    if (na || nb)
        return na == nb;
    if (a.metaType() == QMetaType::fromType<Money>() && b.metaType() == QMetaType::fromType<Money>())
        return a.value<Money>() == b.value<Money>();
    return a == b;
}

bool isTextValue(const QVariant& v)
{
    return v.metaType().id() == QMetaType::QString;
}

QDate dateFromText(const QString& text, const Dialect& dialect)
{
    const QString s = text.trimmed();
    const QDate regional = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
    if (regional.isValid())
        return regional;
    return dialect.fromDb(s, Type::Date).toDate();
}

QDateTime dateTimeFromText(const QString& text, const Dialect& dialect)
{
    const QString s = text.trimmed();
    for (const char* format : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy"}) {
        const QDateTime regional = QDateTime::fromString(s, QString::fromLatin1(format));
        if (regional.isValid())
            return regional;
    }
    return dialect.fromDb(s, Type::DateTime).toDateTime();
}

} // namespace

// ---------------------------------------------------------------------------

struct Dataset::Private {
    explicit Private(Dataset* owner) : q(owner) {}

    Dataset* q;
    std::vector<Row> rows;          // the buffer; one array of field values per row
    std::vector<int> visible;       // buffer rows passing the filter (only while filtered)
    std::vector<QVariant> original; // the edited row as it was at edit()
    int beforeInsert = -1;          // visible row that was current before append()

    std::vector<FieldDef> declared;
    QHash<QString, QString> labels; // display labels set by name (lower-cased key)
    std::vector<int> queryColumn;   // per field: column of the SELECT, -1 when not read
    std::vector<char> typed;        // per field: values converted by the field's type
    std::vector<char> writable;     // per field: a column of the table that post writes
    bool fieldsFromQuery = false;   // false: fields predicted from the declarations
    // The SELECT without parameters last read through the driver, its columns
    // and its number of rows: read again, the dialect may send it its own way
    // (unless that way would not do for it: refusedAgain).
    QString againSql;
    QSqlRecord againColumns;
    size_t againRows = 0;
    QString refusedAgain;
    QStringList parameters;         // ":name" parameters of the SELECT

    std::vector<Dataset*> details;
    bool linkKnown = false;         // the last read was made with lastLink
    bool linkEmpty = true;
    QVariantList lastLink;

    std::vector<Handler> onAfterOpen, onAfterClose, onAfterInsert, onBeforeEdit, onBeforePost, onAfterPost,
        onBeforeDelete, onAfterDelete, onAfterScroll, onAfterCancel, onAfterWrite;
    std::vector<CalcHandler> onCalc;

    enum class Follow { Scroll, Reread, Open };

    // What the current row shows may have changed: followers are told once
    // the outermost operation under way ends (at once outside of one).
    int operations = 0;
    bool touched = false;

    // A write (post, remove) under way: its handlers may post or re-read
    // other datasets, but the row being written stays where it is until the
    // write ends.
    bool writing = false;
    // This dataset's own UPDATE matched no row: another workstation changed
    // or deleted it. Only then is a conflict the post's own to handle.
    bool ownConflict = false;
    // The master moved or was read again while this dataset was posting: it
    // reads its rows again once the post is over.
    bool followDeferred = false;

    // Marks the write of a row (post, remove) under way.
    class Writing {
    public:
        explicit Writing(Private& d) : m_d(d) { m_d.writing = true; }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
        ~Writing() { m_d.writing = false; }

    private:
        Private& m_d;
    };

    void touch()
    {
        if (operations > 0)
            touched = true;
        else
            Q_EMIT q->currentRowUpdated();
    }

    // Marks one public operation; the outermost one tells the followers at
    // its end, also when it fails.
    class Operation {
    public:
        explicit Operation(Private& d) : m_d(d), m_exceptions(std::uncaught_exceptions()) { ++m_d.operations; }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        ~Operation() noexcept(false)
        {
            if (--m_d.operations > 0 || !m_d.touched)
                return;
            m_d.touched = false;
            if (std::uncaught_exceptions() == m_exceptions) {
                Q_EMIT m_d.q->currentRowUpdated();
                return;
            }
            // The operation's own failure is on its way to the user and
            // matters more than one of a follower.
            try {
                Q_EMIT m_d.q->currentRowUpdated();
            } catch (...) {
            }
        }

    private:
        Private& m_d;
        int m_exceptions;
    };

    int fieldCount() const { return int(q->m_fields.size()); }
    int currentBuffer() const { return q->bufferRow(q->m_current); }
    QVariant* currentRow() const
    {
        const int b = currentBuffer();
        return b < 0 ? nullptr : rows[size_t(b)].get();
    }

    void run(const std::vector<Handler>& handlers)
    {
        // By index: a handler may install another one.
        for (size_t i = 0; i < handlers.size(); ++i)
            handlers[i](*q);
    }

    void recalc(int buffer)
    {
        for (size_t i = 0; i < onCalc.size(); ++i)
            onCalc[i](*q, buffer);
    }

    [[noreturn]] void fail(const QString& message) const { throw Error(message); }

    void checkActive() const
    {
        if (!q->isActive())
            fail(QStringLiteral("Le jeu de données « %1 » est fermé.").arg(q->m_name));
    }

    void checkWritable() const
    {
        if (!q->m_table)
            fail(QStringLiteral("Le jeu de données « %1 » est en lecture seule : il ne peut pas être modifié.")
                     .arg(q->m_name));
    }

    void checkWriteKey() const
    {
        for (const QString& k : q->m_table->writeKey())
            if (q->fieldIndex(k) < 0)
                fail(QStringLiteral("Le jeu de données « %1 » ne lit pas la clé « %2 » de la table « %3 ».")
                         .arg(q->m_name, k, q->m_table->name));
    }

    int indexOrThrow(QStringView name) const
    {
        const int i = q->fieldIndex(name);
        if (i < 0)
            fail(QStringLiteral("Le champ « %1 » n'existe pas dans « %2 ».").arg(name.toString(), q->m_name));
        return i;
    }

    // --- fields ------------------------------------------------------------

    const FieldDef* declaredField(QStringView name) const
    {
        for (const FieldDef& f : declared)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }

    // One field from a table column and/or a declaration (either may be null).
    FieldDef makeField(const Column* column, const FieldDef* decl) const
    {
        FieldDef f = makeFieldUnlabelled(column, decl);
        const auto it = labels.constFind(f.name.toLower());
        if (it != labels.constEnd())
            f.label = *it;
        return f;
    }

    FieldDef makeFieldUnlabelled(const Column* column, const FieldDef* decl) const
    {
        FieldDef f;
        if (column) {
            f.name = column->name;
            f.type = column->type;
            f.size = column->size;
            f.required = column->isRequired();
            f.key = column->isKey();
            f.identity = column->isIdentity();
            f.visible = !(q->m_table->hasSurrogateKey() && column->name == Table::SurrogateKey);
        }
        if (decl) {
            if (!column) {
                f = *decl;
                return f;
            }
            f.type = decl->type;
            if (decl->size > 0)
                f.size = decl->size;
            f.readOnly = decl->readOnly;
            f.calculated = decl->calculated;
            f.visible = f.visible && decl->visible;
            f.label = decl->label;
        }
        return f;
    }

    struct FieldSet {
        std::vector<FieldDef> fields;
        std::vector<int> queryColumn;
        std::vector<char> typed;
        std::vector<char> writable;

        void add(FieldDef f, int column, bool isTyped, bool isWritable)
        {
            fields.push_back(std::move(f));
            queryColumn.push_back(column);
            typed.push_back(isTyped);
            writable.push_back(isWritable);
        }
    };

    // The query's columns (canonical names from the table and the
    // declarations), then the declared fields the query does not read.
    FieldSet fieldsOf(const QSqlRecord& record) const
    {
        FieldSet set;
        std::vector<char> used(declared.size(), 0);
        const Table* table = q->m_table;
        for (int i = 0; i < record.count(); ++i) {
            const QString name = record.fieldName(i);
            const Column* column = table ? table->column(name) : nullptr;
            const FieldDef* decl = declaredField(name);
            if (decl)
                used[size_t(decl - declared.data())] = 1;
            if (!column && !decl) {
                FieldDef f;
                f.name = name;
                f.label = labels.value(name.toLower());
                // The type of a query column nothing declares, from what the driver reports.
                f.type = typeOfValue(QVariant(record.field(i).metaType()));
                set.add(std::move(f), i, false, false);
                continue;
            }
            FieldDef f = makeField(column, decl);
            const bool writable = column && !f.readOnly && !f.calculated;
            const int col = f.calculated ? -1 : i;
            set.add(std::move(f), col, true, writable);
        }
        for (size_t k = 0; k < declared.size(); ++k)
            if (!used[k])
                set.add(declared[k], -1, true, false);
        return set;
    }

    // Before the first read: the table's columns and the declared fields.
    void predictFields()
    {
        if (fieldsFromQuery)
            return;
        FieldSet set;
        std::vector<char> used(declared.size(), 0);
        if (const Table* table = q->m_table) {
            for (const Column& c : table->columns) {
                const FieldDef* decl = declaredField(c.name);
                if (decl)
                    used[size_t(decl - declared.data())] = 1;
                FieldDef f = makeField(&c, decl);
                const bool writable = !f.readOnly && !f.calculated;
                set.add(std::move(f), -1, true, writable);
            }
        }
        for (size_t k = 0; k < declared.size(); ++k)
            if (!used[k])
                set.add(declared[k], -1, true, false);
        adopt(std::move(set));
    }

    // Reads the rows of a query into arrays of field values, converted by
    // the fields' types. A text that comes again down a column (a file's
    // code on each of its payments, an agent's name on each of his rows) is
    // kept once, shared by the rows that hold it: a long list keeps far fewer
    // strings.
    class RowReader {
    public:
        RowReader(const std::vector<FieldDef>& fields, const std::vector<int>& queryColumn,
                  const std::vector<char>& typed, const Dialect& dialect)
            : m_dialect(dialect), m_count(int(fields.size()))
        {
            for (int f = 0; f < m_count; ++f) {
                if (queryColumn[size_t(f)] < 0)
                    continue;
                const Type type = fields[size_t(f)].type;
                const int text = type == Type::Text ? int(m_texts.size()) : -1;
                if (text >= 0)
                    m_texts.emplace_back();
                m_readers.push_back({f, queryColumn[size_t(f)], type, storedMetaType(type), typed[size_t(f)] != 0, text});
            }
        }
        Row read(const RowSource& source)
        {
            Row row(new QVariant[size_t(m_count)]);
            for (const Reader& r : m_readers) {
                QVariant v = source.value(r.column);
                if (v.isNull())
                    continue; // NULL stays an invalid QVariant
                if (r.typed && v.metaType() != r.meta)
                    v = m_dialect.fromDb(v, r.type);
                if (r.text >= 0 && v.metaType().id() == QMetaType::QString)
                    share(m_texts[size_t(r.text)], v);
                row[size_t(r.field)] = std::move(v);
            }
            return row;
        }

    private:
        static constexpr size_t SlotCount = 64;
        // Given a seed, Qt hashes a text with the processor's AES
        // instructions where it has them: far cheaper than without one.
        static constexpr size_t HashSeed = 0x9e3779b9;
        // A column's texts are looked at by rounds of this many: a round in
        // which fewer than one in RoundShare came again ends the sharing of
        // that column for the rest of the read (names, messages, addresses:
        // a text met once costs a hash and a slot for nothing).
        static constexpr int Round = 512;
        static constexpr int RoundShare = 16;
        // A kept text with its hash: most texts of a long list are met once,
        // and a hash that differs settles it without comparing characters.
        struct Slot {
            size_t hash = 0;
            QString text;
        };
        struct TextSlots {
            std::array<Slot, SlotCount> slots;
            int seen = 0;   // texts of the current round
            int shared = 0; // of which came again
            bool sharing = true;
        };
        // The value takes the string already kept when it is the same text.
        static void share(TextSlots& column, QVariant& v)
        {
            if (!column.sharing)
                return;
            const QString& text = *static_cast<const QString*>(v.constData());
            const size_t hash = qHash(text, HashSeed);
            Slot& slot = column.slots[hash % SlotCount];
            // An empty text is not a null one (which binds as NULL).
            if (slot.hash == hash && slot.text.isNull() == text.isNull() && slot.text == text) {
                v = QVariant(slot.text);
                ++column.shared;
            } else {
                slot.hash = hash;
                slot.text = text;
            }
            if (++column.seen == Round) {
                if (column.shared * RoundShare < Round) {
                    column.sharing = false;
                    column.slots = {};
                }
                column.seen = column.shared = 0;
            }
        }
        struct Reader {
            int field;
            int column;
            Type type;
            QMetaType meta;
            bool typed;
            int text; // its slots of texts kept, -1 for a field that is not text
        };
        const Dialect& m_dialect;
        int m_count;
        std::vector<Reader> m_readers;
        std::vector<TextSlots> m_texts;
    };

    void adopt(FieldSet&& set)
    {
        q->m_fields = std::move(set.fields);
        queryColumn = std::move(set.queryColumn);
        typed = std::move(set.typed);
        writable = std::move(set.writable);
    }

    void invalidateFields()
    {
        fieldsFromQuery = false;
        againSql.clear();
        if (!q->isActive())
            predictFields();
    }

    // --- reading -------------------------------------------------------------

    // The master's current link values; false while it has none to give
    // (inactive, empty, or a link value still NULL on a new row).
    bool masterLink(QVariantList& out) const
    {
        out.clear();
        const Dataset* m = q->m_master;
        if (!m || !m->isActive() || m->m_current < 0)
            return false;
        const QVariant* row = m->d->currentRow();
        for (const QString& link : q->m_linkFields) {
            const int i = m->fieldIndex(link);
            if (i < 0)
                fail(QStringLiteral("Le champ de liaison « %1 » n'existe pas dans « %2 ».").arg(link, m->m_name));
            if (row[i].isNull())
                return false;
            out << row[i];
        }
        return true;
    }

    void bind(QSqlQuery& query, const QVariantList& link, bool allNull) const
    {
        const Dialect& dialect = q->m_connection.dialect();
        for (const QString& p : parameters) {
            QVariant value;
            Type type = Type::Text;
            const int li = q->m_master ? indexOfName(q->m_linkFields, p) : -1;
            if (li >= 0) {
                if (!allNull && li < link.size()) {
                    value = link[li];
                    const int mi = q->m_master->fieldIndex(p);
                    type = mi >= 0 ? q->m_master->m_fields[size_t(mi)].type : typeOfValue(value);
                }
            } else if (!allNull) {
                value = q->param(p);
                type = typeOfValue(value);
            }
            query.bindValue(u':' + p, dialect.toDb(value, type));
        }
    }

    // The field list of a SELECT that is not run (a detail whose master has
    // no row): the same statement wrapped to give no row.
    FieldSet fieldsWithoutRows() const
    {
        QString inner = q->m_sql.trimmed();
        while (inner.endsWith(u';'))
            inner.chop(1);
        const QString sql = QStringLiteral("select * from (%1) tulm_fields where 1 = 0").arg(inner);
        Statement statement(q->m_connection, sql);
        bind(statement.query(), {}, true);
        statement.exec();
        return fieldsOf(statement.query().record());
    }

    // Reads the rows (and fields) into the buffer. On failure the buffer is
    // left as it was.
    void load()
    {
        QVariantList link;
        const bool linked = q->m_master != nullptr;
        const bool hasLink = linked && masterLink(link);
        std::vector<Row> fresh;
        FieldSet set;
        if (linked && !hasLink) {
            if (!fieldsFromQuery) {
                set = fieldsWithoutRows();
                adopt(std::move(set));
                fieldsFromQuery = true;
            }
        } else {
            // Forward only: the rows come one at a time (PostgreSQL's
            // single-row mode), the driver holds no copy of the result. A
            // SELECT without parameters read again may come the engine's own
            // cheaper way (PostgreSQL: by COPY), its columns those of the
            // last read through the driver.
            q->m_connection.ensureSession();
            const Dialect& dialect = q->m_connection.dialect();
            std::optional<Statement> statement;
            std::optional<QSqlQuery> plain;
            std::unique_ptr<RowSource> source;
            QSqlRecord columns;
            if (fieldsFromQuery && !againSql.isEmpty() && againSql == q->m_sql) {
                bool tryAgain = true;
                source = dialect.rowsAgain(q->m_connection.database(), q->m_sql, againColumns, tryAgain);
                if (!tryAgain) {
                    refusedAgain = againSql;
                    againSql.clear();
                }
            }
            if (source) {
                columns = againColumns;
                fresh.reserve(againRows);
            } else {
                QSqlQuery* read = nullptr;
                if (parameters.isEmpty() && !dialect.preparesPlainReads()) {
                    read = &plain.emplace(q->m_connection.database());
                    read->setForwardOnly(true);
                    q->m_connection.settleReads();
                    if (!read->exec(q->m_sql))
                        q->m_connection.fail(*read, q->m_sql);
                } else {
                    statement.emplace(q->m_connection, q->m_sql);
                    read = &statement->query();
                    bind(*read, link, false);
                    statement->exec();
                }
                columns = read->record();
                if (read->size() > 0)
                    fresh.reserve(size_t(read->size()));
                source = dialect.rows(*read);
            }
            set = fieldsOf(columns);
            RowReader reader(set.fields, set.queryColumn, set.typed, dialect);
            while (source->next())
                fresh.push_back(reader.read(*source));
            // A read that fails part way is an error, not a shorter list.
            if (source->error().isValid()) {
                if (plain)
                    q->m_connection.fail(*plain, source->error(), q->m_sql);
                q->m_connection.raise(source->error(), q->m_sql);
            }
            if (plain && q->m_sql != refusedAgain) {
                againSql = q->m_sql;
                againColumns = columns;
            }
            againRows = fresh.size();
            adopt(std::move(set));
            fieldsFromQuery = true;
        }
        rows = std::move(fresh);
        original.clear();
        linkKnown = linked;
        linkEmpty = !hasLink;
        lastLink = link;
        for (size_t b = 0; b < rows.size() && !onCalc.empty(); ++b)
            recalc(int(b));
        visible = filtered();
    }

    std::vector<int> filtered() const
    {
        std::vector<int> out;
        if (!q->m_filter)
            return out;
        for (size_t b = 0; b < rows.size(); ++b)
            if (q->m_filter(RowView(*q, int(b))))
                out.push_back(int(b));
        return out;
    }

    int visibleOf(int buffer) const
    {
        if (buffer < 0)
            return -1;
        if (!q->m_filter)
            return buffer < int(rows.size()) ? buffer : -1;
        const auto it = std::find(visible.begin(), visible.end(), buffer);
        return it == visible.end() ? -1 : int(it - visible.begin());
    }

    void positionFirst()
    {
        const int n = q->recordCount();
        q->m_current = n > 0 ? 0 : -1;
        q->m_bof = true;
        q->m_eof = n == 0;
    }

    void clampCursor(int wanted)
    {
        const int n = q->recordCount();
        q->m_current = n == 0 ? -1 : std::clamp(wanted, 0, n - 1);
        q->m_bof = q->m_eof = n == 0;
    }

    // Removes a buffer row (and its place among the visible rows).
    void eraseBuffer(int buffer)
    {
        rows.erase(rows.begin() + buffer);
        if (q->m_filter) {
            std::vector<int> kept;
            kept.reserve(visible.size());
            for (int b : visible)
                if (b != buffer)
                    kept.push_back(b > buffer ? b - 1 : b);
            visible = std::move(kept);
        }
    }

    // --- moving ----------------------------------------------------------------

    void notifyDetails(Follow how)
    {
        const std::vector<Dataset*> list = details; // a handler may detach one
        for (Dataset* detail : list)
            detail->d->followMaster(how);
    }

    // After the current row changed: details follow, then the handlers.
    void afterMove()
    {
        notifyDetails(Follow::Scroll);
        run(onAfterScroll);
        Q_EMIT q->currentChanged(q->m_current);
    }

    void postDetails()
    {
        for (Dataset* detail : std::vector<Dataset*>(details)) {
            // A detail whose post is under way (the master is moved or read
            // again by one of its handlers) is written by that post.
            if (detail->d->writing)
                continue;
            detail->d->postDetails();
            if (detail->isEditing())
                detail->post();
        }
    }

    // Before leaving the current row: its edit and its details' edits are posted.
    void leaveRow()
    {
        if (q->isEditing())
            q->post();
        postDetails();
    }

    bool goTo(int visibleRow)
    {
        if (visibleRow == q->m_current)
            return false;
        q->m_current = visibleRow;
        afterMove();
        return true;
    }

    void reread(Follow cascade)
    {
        Q_EMIT q->rowsAboutToBeReset();
        try {
            load();
        } catch (...) {
            Q_EMIT q->rowsReset();
            throw;
        }
        positionFirst();
        Q_EMIT q->rowsReset();
        notifyDetails(cascade);
        run(onAfterScroll);
        Q_EMIT q->currentChanged(q->m_current);
    }

    void followMaster(Follow how)
    {
        const Operation operation(*this);
        // A closed detail stays closed: the form that shows it opens it, and
        // only then does it follow its master (opening the user table at
        // login must not read every debtor of the user).
        if (!q->isActive())
            return;
        // The rows of a post under way are not replaced under it: they are
        // read again when it ends (or on the master's next move when it fails).
        if (writing) {
            followDeferred = true;
            linkKnown = false;
            return;
        }
        if (how == Follow::Scroll && linkKnown) {
            QVariantList link;
            const bool has = masterLink(link);
            if (has == !linkEmpty && (!has || std::equal(link.begin(), link.end(), lastLink.begin(), lastLink.end(),
                                                         sameValue)))
                return;
        }
        if (q->isEditing())
            q->post();
        reread(how == Follow::Scroll ? Follow::Scroll : Follow::Reread);
    }

    // --- editing -----------------------------------------------------------------

    QVariant converted(const QVariant& value, const FieldDef& f, bool typedField) const;

    void restoreRow(int buffer, const std::vector<QVariant>& values)
    {
        QVariant* row = rows[size_t(buffer)].get();
        std::copy(values.begin(), values.end(), row);
        Q_EMIT q->rowChanged(visibleOf(buffer));
    }

    void checkRequired(const QVariant* row) const
    {
        for (int i = 0; i < fieldCount(); ++i) {
            const FieldDef& f = q->m_fields[size_t(i)];
            if (f.required && !f.identity && writable[size_t(i)] && row[i].isNull())
                fail(QStringLiteral("Le champ « %1 » est obligatoire.").arg(labelOf(f)));
        }
    }

    void write(int buffer);

    // The values of the write key in a row, or nothing when the dataset
    // has no table or does not read its whole key.
    std::optional<std::vector<std::pair<int, QVariant>>> keyOf(const QVariant* row) const
    {
        if (!q->m_table)
            return std::nullopt;
        std::vector<std::pair<int, QVariant>> key;
        for (const QString& k : q->m_table->writeKey()) {
            const int i = q->fieldIndex(k);
            if (i < 0)
                return std::nullopt;
            key.emplace_back(i, row[i]);
        }
        return key;
    }

    // Reads one row of the SELECT again, found by its key; false when the
    // database no longer holds it.
    bool readAgain(int buffer, const std::vector<std::pair<int, QVariant>>& key)
    {
        QString inner = q->m_sql.trimmed();
        while (inner.endsWith(u';'))
            inner.chop(1);
        QStringList where;
        for (size_t k = 0; k < key.size(); ++k)
            where << QStringLiteral("%1 = :tulm_key%2").arg(q->m_fields[size_t(key[k].first)].name).arg(k);
        const QString sql = QStringLiteral("select * from (%1) tulm_row where %2")
                                .arg(inner, where.join(QStringLiteral(" and ")));
        QVariantList link;
        if (q->m_master && !masterLink(link))
            return false;
        Statement statement(q->m_connection, sql);
        QSqlQuery& query = statement.query();
        bind(query, link, false);
        const Dialect& dialect = q->m_connection.dialect();
        for (size_t k = 0; k < key.size(); ++k)
            query.bindValue(QStringLiteral(":tulm_key%1").arg(k),
                            dialect.toDb(key[k].second, q->m_fields[size_t(key[k].first)].type));
        statement.exec();
        const std::unique_ptr<RowSource> source = dialect.rows(query);
        if (!source->next()) {
            if (source->error().isValid())
                q->m_connection.raise(source->error(), sql);
            return false;
        }
        rows[size_t(buffer)] = RowReader(q->m_fields, queryColumn, typed, dialect).read(*source);
        recalc(buffer);
        return true;
    }

    // Puts the database's version of a row in the buffer: its new values
    // (the row leaves the visible rows when it no longer passes the
    // filter), or no row at all when it is gone. Returns whether it exists.
    bool replaceFromDatabase(int buffer, const std::vector<std::pair<int, QVariant>>& key)
    {
        const bool exists = readAgain(buffer, key);
        const int v = visibleOf(buffer);
        if (exists) {
            Q_EMIT q->rowChanged(v);
            if (!hideIfFiltered(buffer)) {
                notifyDetails(Follow::Scroll);
                return true;
            }
        } else {
            Q_EMIT q->rowAboutToBeRemoved(v);
            eraseBuffer(buffer);
            Q_EMIT q->rowRemoved(v);
            clampCursor(v);
            if (q->m_current >= 0)
                q->m_bof = q->m_eof = false;
        }
        afterMove();
        return exists;
    }

    // Removes a row that no longer passes the filter from the visible rows;
    // the cursor goes to the next one. Returns whether it was removed.
    bool hideIfFiltered(int buffer)
    {
        if (!q->m_filter || q->m_filter(RowView(*q, buffer)))
            return false;
        const int v = visibleOf(buffer);
        Q_EMIT q->rowAboutToBeRemoved(v);
        visible.erase(visible.begin() + v);
        Q_EMIT q->rowRemoved(v);
        clampCursor(v);
        return true;
    }

    // Another workstation changed or deleted the row being posted, so the
    // update matched nothing: the row is read again from the database, the
    // edit ends and the user is told; their changes are not written. The row
    // is found by the key it had when the edit began.
    [[noreturn]] void conflict(int buffer)
    {
        const QString table = q->m_table->name;
        const bool known = buffer >= 0 && size_t(buffer) < rows.size();
        std::optional<std::vector<std::pair<int, QVariant>>> key;
        if (known)
            key = keyOf(original.size() == size_t(fieldCount()) ? original.data() : rows[size_t(buffer)].get());
        q->m_state = Browse;
        original.clear();
        Q_EMIT q->stateChanged(q->m_state);
        const bool exists = key && replaceFromDatabase(buffer, *key);
        followPendingQuietly();
        if (exists)
            throw Error(QStringLiteral("Un autre poste a modifié cet enregistrement (« %1 ») pendant votre "
                                       "modification : vos changements n'ont pas été enregistrés. "
                                       "L'enregistrement affiche maintenant les valeurs de la base.")
                            .arg(table),
                        Error::Kind::Conflict);
        throw Error(QStringLiteral("Un autre poste a supprimé cet enregistrement (« %1 ») pendant votre "
                                   "modification : vos changements n'ont pas été enregistrés.")
                        .arg(table),
                    Error::Kind::Conflict);
    }

    // A post that failed while the master moved leaves the row in edit on
    // the rows read before; they follow the master once the edit ends.
    // Returns whether they were read again.
    bool followPending()
    {
        if (q->isEditing() || !std::exchange(followDeferred, false))
            return false;
        followMaster(Follow::Scroll);
        return true;
    }

    // The same on the way of a failure to the user, which matters more.
    void followPendingQuietly()
    {
        try {
            followPending();
        } catch (...) {
        }
    }

    // A re-read (or another change) of this dataset's rows while its own
    // write is under way would take the row being written from under it.
    void checkNotWriting() const
    {
        if (writing)
            fail(QStringLiteral("« %1 » est en cours d'enregistrement : ses lignes ne peuvent pas être relues ni "
                                "changées avant la fin de l'enregistrement.")
                     .arg(q->m_name));
    }

    void rollbackQuietly()
    {
        try {
            q->m_connection.rollback();
        } catch (...) {
            // The failure being reported matters more than this one.
        }
    }
};

// ---------------------------------------------------------------------------

QVariant Dataset::Private::converted(const QVariant& value, const FieldDef& f, bool typedField) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (!typedField)
        return value;
    const Dialect& dialect = q->m_connection.dialect();
    const int id = value.metaType().id();
    const bool text = id == QMetaType::QString;
    const auto bad = [&]() -> QVariant {
        fail(QStringLiteral("La valeur « %1 » n'est pas valide pour le champ « %2 ».")
                 .arg(value.toString(), labelOf(f)));
    };
    bool ok = true;
    switch (f.type) {
    case Type::Text:
    case Type::Memo: {
        if (value.metaType() == QMetaType::fromType<Money>())
            return value.value<Money>().toString(4);
        QString s = value.toString();
        // A NUL character or half of a surrogate pair is not text: the
        // engines would refuse it or each store it their own way.
        if (s.contains(QChar(u'\0')) || !QStringView(s).isValidUtf16())
            fail(QStringLiteral("Le champ « %1 » contient un caractère non valide (caractère nul ou caractère "
                                "Unicode incomplet) : la valeur n'est pas acceptée.")
                     .arg(labelOf(f)));
        return QVariant(std::move(s));
    }
    case Type::Integer: {
        const qlonglong v = text ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()
            || value.metaType() == QMetaType::fromType<Money>())
            return bad();
        return QVariant(int(v));
    }
    case Type::BigInt: {
        const qlonglong v = text ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok || value.metaType() == QMetaType::fromType<Money>())
            return bad();
        return QVariant(v);
    }
    case Type::Money: {
        if (value.metaType() == QMetaType::fromType<Money>())
            return value;
        if (id == QMetaType::Double || id == QMetaType::Float) {
            // A value from a floating-point editor: read through its decimal text.
            const auto m = Money::parse(QString::number(value.toDouble(), 'f', 4));
            return m ? QVariant::fromValue(*m) : bad();
        }
        if (text) {
            const auto m = Money::parse(value.toString());
            return m ? QVariant::fromValue(*m) : bad();
        }
        // Whole units of currency, within what a Money holds.
        const qlonglong units = value.toLongLong(&ok);
        constexpr qlonglong most = std::numeric_limits<qint64>::max() / Money::Scale;
        return ok && units >= -most && units <= most ? QVariant::fromValue(Money::fromUnits(units)) : bad();
    }
    case Type::Bool:
        return QVariant(value.toBool());
    case Type::Date: {
        const QDate d = id == QMetaType::QDateTime ? value.toDateTime().date()
                        : text                     ? dateFromText(value.toString(), dialect)
                                                   : value.toDate();
        return d.isValid() ? QVariant(d) : bad();
    }
    case Type::DateTime: {
        QDateTime dt = id == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                       : text                 ? dateTimeFromText(value.toString(), dialect)
                                              : dialect.fromDb(dialect.toDb(value, Type::DateTime), Type::DateTime)
                                                    .toDateTime();
        return dt.isValid() ? QVariant(dt) : bad();
    }
    case Type::Time: {
        const QTime t = dialect.fromDb(dialect.toDb(value, Type::Time), Type::Time).toTime();
        return t.isValid() ? QVariant(t) : bad();
    }
    case Type::Real: {
        const double v = text ? value.toString().trimmed().replace(u',', u'.').toDouble(&ok) : value.toDouble(&ok);
        return ok ? QVariant(v) : bad();
    }
    case Type::Blob:
        return QVariant(value.toByteArray());
    }
    return value;
}

void Dataset::Private::write(int buffer)
{
    QVariant* row = rows[size_t(buffer)].get();
    const Table& table = *q->m_table;
    const Dialect& dialect = q->m_connection.dialect();
    const int n = fieldCount();
    QString sql;
    if (q->m_state == Insert) {
        QStringList columns, marks;
        std::vector<int> bound;
        for (int i = 0; i < n; ++i) {
            const FieldDef& f = q->m_fields[size_t(i)];
            if (!writable[size_t(i)] || f.identity || row[i].isNull())
                continue;
            columns << f.name;
            marks << QStringLiteral("?");
            bound.push_back(i);
        }
        sql = columns.isEmpty() ? QStringLiteral("insert into %1 default values").arg(table.name)
                                : QStringLiteral("insert into %1 (%2) values (%3)")
                                      .arg(table.name, columns.join(QStringLiteral(", ")),
                                           marks.join(QStringLiteral(", ")));
        const Column* identity = table.identity();
        const int identityField = identity ? q->fieldIndex(identity->name) : -1;
        if (identityField >= 0)
            sql += QStringLiteral(" returning ") + identity->name;
        Statement statement(q->m_connection, sql, false);
        QSqlQuery& query = statement.query();
        for (int i : bound)
            query.addBindValue(dialect.toDb(row[i], q->m_fields[size_t(i)].type));
        statement.exec();
        if (identityField >= 0) {
            if (!query.next())
                fail(QStringLiteral("Le numéro donné par le serveur à la nouvelle ligne de « %1 » n'a pas pu être lu.")
                         .arg(table.name));
            row[identityField] = dialect.fromDb(query.value(0), q->m_fields[size_t(identityField)].type);
        }
        return;
    }

    QStringList sets;
    std::vector<int> changed;
    for (int i = 0; i < n; ++i) {
        if (writable[size_t(i)] && !sameValue(row[i], original[size_t(i)])) {
            sets << q->m_fields[size_t(i)].name + QStringLiteral(" = ?");
            changed.push_back(i);
        }
    }
    if (changed.empty())
        return;
    // The row is found by its key, and only while the columns written still
    // hold the values read: a change made meanwhile by another workstation
    // is never overwritten.
    QStringList where;
    std::vector<int> keys;
    for (const QString& k : table.writeKey()) {
        const int i = q->fieldIndex(k);
        where << q->m_fields[size_t(i)].name + QStringLiteral(" = ?");
        keys.push_back(i);
    }
    for (int i : changed)
        where << dialect.nullSafeEquals(q->m_fields[size_t(i)].name, QStringLiteral("?"));
    sql = QStringLiteral("update %1 set %2 where %3")
              .arg(table.name, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" and ")));
    Statement statement(q->m_connection, sql, false);
    QSqlQuery& query = statement.query();
    for (int i : changed)
        query.addBindValue(dialect.toDb(row[i], q->m_fields[size_t(i)].type));
    for (int i : keys)
        query.addBindValue(dialect.toDb(original[size_t(i)], q->m_fields[size_t(i)].type));
    for (int i : changed)
        query.addBindValue(dialect.toDb(original[size_t(i)], q->m_fields[size_t(i)].type));
    statement.exec();
    if (query.numRowsAffected() == 0) {
        ownConflict = true;
        throw Error(QStringLiteral("Un autre poste a modifié ou supprimé cet enregistrement (« %1 ») pendant votre "
                                   "modification : vos changements n'ont pas été enregistrés.")
                        .arg(table.name),
                    Error::Kind::Conflict, sql);
    }
}

// ---------------------------------------------------------------------------

FieldRef& FieldRef::operator=(const QVariant& value)
{
    m_d->setValue(m_index, value);
    return *this;
}

QVariant FieldRef::value() const
{
    const QVariant* row = m_d->d->currentRow();
    return row && m_d->isActive() ? row[m_index] : QVariant();
}

bool FieldRef::isNull() const
{
    return value().isNull();
}

Money FieldRef::toMoney() const
{
    const QVariant v = value();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    if (v.isNull())
        return Money();
    if (v.metaType().id() == QMetaType::QString)
        return Money::parse(v.toString()).value_or(Money());
    return Money::fromUnits(v.toLongLong());
}

const FieldDef& FieldRef::def() const
{
    return m_d->m_fields.at(size_t(m_index));
}

QVariant RowView::value(const QString& field) const
{
    return value(m_d.d->indexOrThrow(field));
}

QVariant RowView::value(int fieldIndex) const
{
    return at(fieldIndex);
}

const QVariant& RowView::at(int fieldIndex) const
{
    static const QVariant none;
    if (m_row < 0 || size_t(m_row) >= m_d.d->rows.size() || fieldIndex < 0 || fieldIndex >= m_d.d->fieldCount())
        return none;
    return m_d.d->rows[size_t(m_row)][fieldIndex];
}

// ---------------------------------------------------------------------------

Dataset::Dataset(Connection& connection, const QString& name, QObject* parent)
    : QObject(parent), m_name(name), m_connection(connection), d(std::make_unique<Private>(this))
{
    connect(this, &Dataset::currentChanged, this, [this] { d->touch(); });
    connect(this, &Dataset::rowsReset, this, [this] { d->touch(); });
    connect(this, &Dataset::stateChanged, this, [this] { d->touch(); });
    connect(this, &Dataset::rowChanged, this, [this](int row) {
        if (row == m_current)
            d->touch();
    });
    // The rows shown may have changed while the server was away: read them
    // again once the action that opened the session anew is over. A detail
    // is read again by its master; a row being edited is left to its post.
    connection.onAfterReconnect(this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isActive() || isEditing() || (m_master && m_master->isActive()))
                    return;
                try {
                    refresh();
                } catch (const std::exception& e) {
                    // The next action that reads it says what is wrong.
                    qWarning("%s: not read again after the reconnection: %s", qPrintable(m_name), e.what());
                }
            },
            Qt::QueuedConnection);
    });
}

QMetaObject::Connection Dataset::followCurrentRow(QObject* context, std::function<void()> follow)
{
    return connect(this, &Dataset::currentRowUpdated, context, std::move(follow));
}

Dataset::~Dataset()
{
    if (m_master) {
        auto& list = m_master->d->details;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    for (Dataset* detail : d->details)
        detail->m_master = nullptr;
}

void Dataset::setSql(const QString& select)
{
    const Private::Operation operation(*d);
    if (select == m_sql)
        return;
    close();
    m_sql = select;
    d->parameters = parameterNames(select);
    d->invalidateFields();
}

void Dataset::setTable(const Table* table)
{
    m_table = table;
    d->invalidateFields();
}

void Dataset::setFieldLabel(const QString& name, const QString& label)
{
    d->labels.insert(name.toLower(), label);
    const int i = fieldIndex(name);
    if (i >= 0)
        m_fields[size_t(i)].label = label;
    Q_EMIT labelsChanged();
}

void Dataset::declareField(const FieldDef& def)
{
    for (FieldDef& f : d->declared) {
        if (f.name.compare(def.name, Qt::CaseInsensitive) == 0) {
            f = def;
            d->invalidateFields();
            return;
        }
    }
    d->declared.push_back(def);
    d->invalidateFields();
}

void Dataset::setMaster(Dataset* master, const QStringList& linkFields)
{
    const Private::Operation operation(*d);
    for (Dataset* m = master; m; m = m->m_master)
        if (m == this)
            throw Error(QStringLiteral("Le jeu de données « %1 » ne peut pas suivre lui-même.").arg(m_name));
    if (m_master) {
        auto& list = m_master->d->details;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_master = master;
    m_linkFields = linkFields;
    d->linkKnown = false;
    if (master)
        master->d->details.push_back(this);
    if (isActive())
        d->followMaster(Private::Follow::Reread);
}

void Dataset::setParam(const QString& name, const QVariant& value)
{
    for (auto it = m_params.begin(); it != m_params.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            return;
        }
    }
    m_params.insert(name, value);
}

QVariant Dataset::param(const QString& name) const
{
    const auto exact = m_params.constFind(name);
    if (exact != m_params.constEnd())
        return exact.value();
    for (auto it = m_params.begin(); it != m_params.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return QVariant();
}

void Dataset::afterOpen(Handler h) { d->onAfterOpen.push_back(std::move(h)); }
void Dataset::afterClose(Handler h) { d->onAfterClose.push_back(std::move(h)); }
void Dataset::afterInsert(Handler h) { d->onAfterInsert.push_back(std::move(h)); }
void Dataset::beforeEdit(Handler h) { d->onBeforeEdit.push_back(std::move(h)); }
void Dataset::beforePost(Handler h) { d->onBeforePost.push_back(std::move(h)); }
void Dataset::afterPost(Handler h) { d->onAfterPost.push_back(std::move(h)); }
void Dataset::afterWrite(Handler h) { d->onAfterWrite.push_back(std::move(h)); }
void Dataset::beforeDelete(Handler h) { d->onBeforeDelete.push_back(std::move(h)); }
void Dataset::afterDelete(Handler h) { d->onAfterDelete.push_back(std::move(h)); }
void Dataset::afterScroll(Handler h) { d->onAfterScroll.push_back(std::move(h)); }
void Dataset::afterCancel(Handler h) { d->onAfterCancel.push_back(std::move(h)); }
void Dataset::onCalc(CalcHandler h) { d->onCalc.push_back(std::move(h)); }

// --- life cycle ---------------------------------------------------------------

void Dataset::open()
{
    const Private::Operation operation(*d);
    if (isActive())
        return;
    if (m_sql.trimmed().isEmpty())
        throw Error(QStringLiteral("Le jeu de données « %1 » n'a pas de requête.").arg(m_name));
    Q_EMIT rowsAboutToBeReset();
    try {
        d->load();
    } catch (...) {
        Q_EMIT rowsReset();
        throw;
    }
    m_state = Browse;
    d->positionFirst();
    Q_EMIT stateChanged(m_state);
    Q_EMIT rowsReset();
    d->notifyDetails(Private::Follow::Open);
    d->run(d->onAfterOpen);
    d->run(d->onAfterScroll);
    Q_EMIT currentChanged(m_current);
}

void Dataset::close()
{
    const Private::Operation operation(*d);
    if (!isActive())
        return;
    d->checkNotWriting();
    Q_EMIT rowsAboutToBeReset();
    d->rows.clear();
    d->visible.clear();
    d->original.clear();
    d->linkKnown = false;
    m_state = Inactive;
    m_current = -1;
    m_bof = m_eof = true;
    Q_EMIT stateChanged(m_state);
    Q_EMIT rowsReset();
    d->notifyDetails(Private::Follow::Reread);
    d->run(d->onAfterClose);
}

void Dataset::refresh()
{
    const Private::Operation operation(*d);
    if (!isActive())
        return;
    d->checkNotWriting();
    d->leaveRow();
    // The current row is found again by its write key, else by its place.
    std::vector<int> keyFields;
    QVariantList key;
    if (m_table && m_current >= 0) {
        for (const QString& k : m_table->writeKey()) {
            const int i = fieldIndex(k);
            if (i < 0) {
                keyFields.clear();
                break;
            }
            keyFields.push_back(i);
        }
        for (int i : keyFields)
            key << d->currentRow()[i];
    }
    const int oldRow = m_current;
    Q_EMIT rowsAboutToBeReset();
    try {
        d->load();
    } catch (...) {
        d->clampCursor(oldRow);
        Q_EMIT rowsReset();
        throw;
    }
    int found = -1;
    if (!keyFields.empty()) {
        for (int v = 0, n = recordCount(); v < n && found < 0; ++v) {
            const QVariant* row = d->rows[size_t(bufferRow(v))].get();
            bool same = true;
            for (size_t k = 0; k < keyFields.size() && same; ++k)
                same = sameValue(row[keyFields[k]], key[qsizetype(k)]);
            if (same)
                found = v;
        }
    }
    const bool kept = keyFields.empty() ? oldRow >= 0 && oldRow < recordCount() : found >= 0;
    d->clampCursor(found >= 0 ? found : oldRow);
    if (m_current >= 0)
        m_bof = m_eof = false;
    Q_EMIT rowsReset();
    d->notifyDetails(Private::Follow::Reread);
    if (!kept)
        d->run(d->onAfterScroll);
    Q_EMIT currentChanged(m_current);
}

void Dataset::refreshRow()
{
    const Private::Operation operation(*d);
    if (!isActive())
        return;
    d->checkNotWriting();
    // The details stay linked to the same key: their own edits are theirs
    // to post (they are posted when the row leaves).
    if (isEditing())
        post();
    const QVariant* row = d->currentRow();
    if (!row)
        return;
    const auto key = d->keyOf(row);
    if (!key) {
        refresh();
        return;
    }
    d->replaceFromDatabase(d->currentBuffer(), *key);
}

// --- fields -------------------------------------------------------------------

int Dataset::fieldIndex(QStringView name) const
{
    const int n = int(m_fields.size());
    for (int i = 0; i < n; ++i)
        if (m_fields[size_t(i)].name == name)
            return i;
    for (int i = 0; i < n; ++i)
        if (m_fields[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

FieldRef Dataset::operator[](const QString& name)
{
    return FieldRef(*this, d->indexOrThrow(name));
}

QVariant Dataset::value(const QString& name) const
{
    const int i = d->indexOrThrow(name);
    const QVariant* row = isActive() ? d->currentRow() : nullptr;
    return row ? row[i] : QVariant();
}

QVariant Dataset::value(int visibleRow, int fieldIndex) const
{
    const int b = bufferRow(visibleRow);
    if (b < 0 || fieldIndex < 0 || fieldIndex >= d->fieldCount())
        return QVariant();
    return d->rows[size_t(b)][fieldIndex];
}

void Dataset::setValue(const QString& name, const QVariant& value)
{
    setValue(d->indexOrThrow(name), value);
}

void Dataset::setValue(int index, const QVariant& value)
{
    const Private::Operation operation(*d);
    if (!isEditing())
        throw Error(QStringLiteral("Le jeu de données « %1 » n'est pas en modification.").arg(m_name));
    if (index < 0 || index >= d->fieldCount())
        throw Error(QStringLiteral("Champ inconnu dans « %1 ».").arg(m_name));
    const FieldDef& f = m_fields[size_t(index)];
    if (f.calculated)
        throw Error(QStringLiteral("Le champ « %1 » est calculé : il ne peut pas être modifié.").arg(labelOf(f)));
    if (f.readOnly || f.identity)
        throw Error(QStringLiteral("Le champ « %1 » est en lecture seule.").arg(labelOf(f)));
    QVariant v = d->converted(value, f, d->typed[size_t(index)] != 0);
    if (f.type == Type::Text && f.size > 0 && v.toString().size() > f.size)
        throw Error(QStringLiteral("Le champ « %1 » dépasse %2 caractères.").arg(labelOf(f)).arg(f.size));
    const int b = d->currentBuffer();
    d->rows[size_t(b)][index] = std::move(v);
    d->recalc(b);
    Q_EMIT rowChanged(m_current);
}

bool Dataset::isModified(const QString& name) const
{
    const int i = d->indexOrThrow(name);
    const QVariant* row = d->currentRow();
    if (!row)
        return false;
    if (m_state == Insert)
        return !row[i].isNull();
    if (m_state == Edit)
        return !sameValue(row[i], d->original[size_t(i)]);
    return false;
}

void Dataset::setCalc(int bufferRow, const QString& field, const QVariant& value)
{
    setCalc(bufferRow, d->indexOrThrow(field), value);
}

void Dataset::setCalc(int bufferRow, int fieldIndex, const QVariant& value)
{
    if (bufferRow < 0 || size_t(bufferRow) >= d->rows.size())
        return;
    if (fieldIndex < 0 || fieldIndex >= d->fieldCount())
        d->fail(QStringLiteral("Le champ n° %1 n'existe pas dans « %2 ».").arg(fieldIndex).arg(m_name));
    d->rows[size_t(bufferRow)][fieldIndex] = value;
}

// --- navigation -----------------------------------------------------------------

int Dataset::recordCount() const
{
    return m_filter ? int(d->visible.size()) : int(d->rows.size());
}

int Dataset::bufferRow(int visibleRow) const
{
    if (visibleRow < 0 || visibleRow >= recordCount())
        return -1;
    return m_filter ? d->visible[size_t(visibleRow)] : visibleRow;
}

bool Dataset::first()
{
    const Private::Operation operation(*d);
    d->checkActive();
    d->leaveRow();
    m_bof = true;
    m_eof = isEmpty();
    if (isEmpty())
        return false;
    d->goTo(0);
    return true;
}

bool Dataset::last()
{
    const Private::Operation operation(*d);
    d->checkActive();
    d->leaveRow();
    m_eof = true;
    m_bof = isEmpty();
    if (isEmpty())
        return false;
    d->goTo(recordCount() - 1);
    return true;
}

bool Dataset::next()
{
    const Private::Operation operation(*d);
    d->checkActive();
    d->leaveRow();
    if (m_current + 1 >= recordCount()) {
        m_eof = true;
        return false;
    }
    m_bof = m_eof = false;
    d->goTo(m_current + 1);
    return true;
}

bool Dataset::prior()
{
    const Private::Operation operation(*d);
    d->checkActive();
    d->leaveRow();
    if (m_current <= 0) {
        m_bof = true;
        return false;
    }
    m_bof = m_eof = false;
    d->goTo(m_current - 1);
    return true;
}

bool Dataset::moveTo(int visibleRow)
{
    const Private::Operation operation(*d);
    d->checkActive();
    if (visibleRow < 0 || visibleRow >= recordCount())
        return false;
    d->leaveRow();
    if (visibleRow >= recordCount())
        return false;
    m_bof = m_eof = false;
    d->goTo(visibleRow);
    return true;
}

bool Dataset::locate(const QStringList& fields, const QVariantList& values, int options)
{
    const Private::Operation operation(*d);
    d->checkActive();
    if (fields.size() != values.size())
        throw Error(QStringLiteral("Recherche dans « %1 » : autant de valeurs que de champs sont attendues.").arg(m_name));
    d->leaveRow();
    const bool insensitive = options & CaseInsensitive;
    const bool partial = options & PartialKey;
    struct Criterion {
        int field;
        bool text;
        QString s;
        QVariant v;
    };
    std::vector<Criterion> criteria;
    for (qsizetype k = 0; k < fields.size(); ++k) {
        const int i = d->indexOrThrow(fields[k]);
        const FieldDef& f = m_fields[size_t(i)];
        Criterion c{i, f.type == Type::Text || f.type == Type::Memo, {}, {}};
        if (values[k].isNull()) {
            c.text = false;
        } else if (c.text || (!d->typed[size_t(i)] && isTextValue(values[k]))) {
            c.text = true;
            c.s = values[k].toString();
        } else {
            try {
                c.v = d->converted(values[k], f, d->typed[size_t(i)] != 0);
            } catch (const Error&) {
                return false; // a value the field cannot hold matches no row
            }
        }
        criteria.push_back(std::move(c));
    }
    const Qt::CaseSensitivity cs = insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int v = 0, n = recordCount(); v < n; ++v) {
        const QVariant* row = d->rows[size_t(bufferRow(v))].get();
        bool match = true;
        for (const Criterion& c : criteria) {
            const QVariant& cell = row[c.field];
            if (c.text) {
                if (cell.isNull()) {
                    match = false;
                } else {
                    const QString s = cell.toString();
                    match = partial ? s.startsWith(c.s, cs) : s.compare(c.s, cs) == 0;
                }
            } else {
                match = sameValue(cell, c.v);
            }
            if (!match)
                break;
        }
        if (match) {
            m_bof = m_eof = false;
            d->goTo(v);
            return true;
        }
    }
    return false;
}

// --- editing ------------------------------------------------------------------

void Dataset::append()
{
    const Private::Operation operation(*d);
    d->checkActive();
    d->checkWritable();
    d->leaveRow();
    const int v = recordCount();
    const int b = int(d->rows.size());
    Q_EMIT rowAboutToBeInserted(v);
    d->rows.push_back(Row(new QVariant[size_t(d->fieldCount())]));
    if (m_filter)
        d->visible.push_back(b);
    Q_EMIT rowInserted(v);
    d->beforeInsert = m_current;
    d->original.clear();
    m_current = v;
    m_state = Insert;
    m_bof = m_eof = false;
    Q_EMIT stateChanged(m_state);
    try {
        d->recalc(b);
        d->run(d->onAfterInsert);
    } catch (...) {
        // A new row whose defaults failed is not kept.
        cancel();
        throw;
    }
    d->afterMove();
}

void Dataset::edit()
{
    const Private::Operation operation(*d);
    d->checkActive();
    d->checkWritable();
    if (isEditing())
        return;
    if (isEmpty()) {
        append();
        return;
    }
    d->checkWriteKey();
    d->run(d->onBeforeEdit);
    const QVariant* row = d->currentRow();
    d->original.assign(row, row + d->fieldCount());
    m_state = Edit;
    Q_EMIT stateChanged(m_state);
}

void Dataset::post()
{
    const Private::Operation operation(*d);
    // Asked again by one of its own handlers: the post under way writes the row.
    if (!isEditing() || d->writing)
        return;
    d->checkWritable();
    if (m_state == Edit)
        d->checkWriteKey();
    const int b = d->currentBuffer();
    const QVariant* row = d->rows[size_t(b)].get();
    // The user's values: restored when a try fails, so that a retry (or the
    // user) starts again from them.
    const std::vector<QVariant> userValues(row, row + d->fieldCount());
    for (int attempt = 0;; ++attempt) {
        std::optional<Private::Writing> posting(std::in_place, *d);
        d->ownConflict = false;
        m_connection.begin();
        try {
            const QString lock = m_connection.dialect().insertLockSql();
            if (m_state == Insert && !lock.isEmpty()) {
                Statement statement(m_connection, lock);
                statement.query().bindValue(QStringLiteral(":t"), m_table->name);
                statement.exec();
            }
            d->run(d->onBeforePost);
            d->checkRequired(d->rows[size_t(b)].get());
            d->write(b);
            d->run(d->onAfterWrite);
            m_connection.commit();
            break;
        } catch (const Error& e) {
            posting.reset();
            d->rollbackQuietly();
            d->restoreRow(b, userValues);
            // Only this dataset's own UPDATE that matched nothing is its
            // conflict; one met by a post its handlers made was handled there
            // and goes on to the user as it is.
            if (e.isConflict() && std::exchange(d->ownConflict, false))
                d->conflict(b);
            if (!e.isUniqueViolation())
                throw;
            if (attempt < PostRetries)
                continue;
            throw Error(QStringLiteral("Enregistrement impossible dans « %1 » : une ligne avec la même valeur "
                                       "unique existe déjà.\n%2")
                            .arg(m_table->name, e.message()),
                        Error::Kind::UniqueViolation, e.statement());
        } catch (...) {
            posting.reset();
            d->rollbackQuietly();
            d->restoreRow(b, userValues);
            throw;
        }
    }
    m_state = Browse;
    d->original.clear();
    d->recalc(b);
    Q_EMIT rowChanged(m_current);
    Q_EMIT stateChanged(m_state);
    // A row that no longer passes the filter leaves the visible rows.
    const bool hidden = d->hideIfFiltered(b);
    const bool follow = std::exchange(d->followDeferred, false);
    if (!follow)
        d->notifyDetails(Private::Follow::Scroll);
    d->run(d->onAfterPost);
    if (follow) {
        // The master moved while the row was written: the rows follow it now.
        d->followMaster(Private::Follow::Scroll);
        return;
    }
    if (hidden) {
        d->run(d->onAfterScroll);
        Q_EMIT currentChanged(m_current);
    }
}

void Dataset::cancel()
{
    const Private::Operation operation(*d);
    if (!isEditing())
        return;
    d->checkNotWriting();
    const int b = d->currentBuffer();
    if (m_state == Insert) {
        const int v = m_current;
        Q_EMIT rowAboutToBeRemoved(v);
        d->eraseBuffer(b);
        Q_EMIT rowRemoved(v);
        m_state = Browse;
        d->clampCursor(d->beforeInsert);
        if (m_current >= 0)
            m_bof = m_eof = false;
        Q_EMIT stateChanged(m_state);
        d->run(d->onAfterCancel);
        if (!d->followPending())
            d->afterMove();
        return;
    }
    d->restoreRow(b, d->original);
    d->original.clear();
    d->recalc(b);
    m_state = Browse;
    Q_EMIT rowChanged(m_current);
    Q_EMIT stateChanged(m_state);
    d->run(d->onAfterCancel);
    d->followPending();
}

void Dataset::remove()
{
    const Private::Operation operation(*d);
    d->checkActive();
    d->checkWritable();
    d->checkNotWriting();
    if (m_state == Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw Error(QStringLiteral("Le jeu de données « %1 » est vide : aucune ligne à supprimer.").arg(m_name));
    d->checkWriteKey();
    if (m_state == Edit) {
        // Deleting the row drops its unposted changes.
        d->restoreRow(d->currentBuffer(), d->original);
        d->original.clear();
        m_state = Browse;
        Q_EMIT stateChanged(m_state);
    }
    d->postDetails();
    d->run(d->onBeforeDelete);
    const int b = d->currentBuffer();
    const QVariant* row = d->rows[size_t(b)].get();
    QStringList where;
    QVariantList values;
    for (const QString& k : m_table->writeKey()) {
        const int i = fieldIndex(k);
        where << m_fields[size_t(i)].name + QStringLiteral(" = ?");
        values << m_connection.dialect().toDb(row[i], m_fields[size_t(i)].type);
    }
    const QString sql =
        QStringLiteral("delete from %1 where %2").arg(m_table->name, where.join(QStringLiteral(" and ")));
    std::optional<Private::Writing> removing(std::in_place, *d);
    m_connection.begin();
    try {
        {
            Statement statement(m_connection, sql, false);
            for (const QVariant& value : values)
                statement.query().addBindValue(value);
            statement.exec();
        }
        d->run(d->onAfterWrite);
        m_connection.commit();
    } catch (...) {
        removing.reset();
        d->rollbackQuietly();
        d->followPendingQuietly();
        throw;
    }
    removing.reset();
    const int v = m_current;
    Q_EMIT rowAboutToBeRemoved(v);
    d->eraseBuffer(b);
    Q_EMIT rowRemoved(v);
    d->clampCursor(v);
    if (m_current >= 0)
        m_bof = m_eof = false;
    const bool follow = std::exchange(d->followDeferred, false);
    if (!follow)
        d->notifyDetails(Private::Follow::Scroll);
    d->run(d->onAfterDelete);
    if (follow) {
        d->followMaster(Private::Follow::Scroll);
        return;
    }
    d->run(d->onAfterScroll);
    Q_EMIT currentChanged(m_current);
}

// --- filter -------------------------------------------------------------------

void Dataset::setFilter(FilterFn filter)
{
    const Private::Operation operation(*d);
    if (!isActive()) {
        m_filter = std::move(filter);
        return;
    }
    d->leaveRow();
    const int buffer = bufferRow(m_current);
    FilterFn previous = std::move(m_filter);
    m_filter = std::move(filter);
    std::vector<int> visible;
    try {
        visible = d->filtered();
    } catch (...) {
        m_filter = std::move(previous);
        throw;
    }
    Q_EMIT rowsAboutToBeReset();
    d->visible = std::move(visible);
    const int kept = d->visibleOf(buffer);
    Q_EMIT rowsReset();
    if (kept >= 0) {
        m_current = kept;
        m_bof = m_eof = false;
        Q_EMIT currentChanged(m_current);
        return;
    }
    d->positionFirst();
    d->afterMove();
}

} // namespace tulm::db
