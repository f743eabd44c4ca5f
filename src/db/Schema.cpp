/*
 * Turns table declarations into DDL for either engine and keeps a database at the version those
 * declarations imply. Table completes its columns and refuses redundant indexes as they are
 * declared; Schema::add then takes the finished table and checks its names against those already
 * held. create() and upgrade() build their SQL with the same two statement builders, and both
 * record the version reached in the meta table, where storedVersion() reads it back. Declare a
 * table's indexes before add(), which stores its own Table, and add everything before creating or
 * upgrading.
 */
#include "db/Schema.h"

#include "db/Connection.h"
#include "db/Dialect.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <stdexcept>

namespace tulm::db {

namespace {
// The program's own bookkeeping: schema version and per-database keys.
const QString MetaTable = QStringLiteral("tulm_meta");

// The longest identifier PostgreSQL keeps; a longer one is cut silently, and
// two cut names could then clash.
constexpr int MaxIdentifier = 63;

// Whether `columns` are the leading columns of `set` (names without case).
bool leads(const QStringList& columns, const QStringList& set)
{
    // Besides answering early, this keeps set[i] in range below. An empty `columns` leads every
    // set.
    if (columns.size() > set.size())
        return false;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].compare(set[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

bool sameColumns(const QStringList& a, const QStringList& b)
{
    // With equal sizes the prefix test becomes equality. Order counts: (A, B) and (B, A) are
    // different sets.
    return a.size() == b.size() && leads(a, b);
}

// Throws logic_error because what is refused is a declaration in the program, not the state of a
// database. Being noreturn, it lets callers use a checked pointer straight after the test.
[[noreturn]] void refuse(const QString& what)
{
    throw std::logic_error(what.toStdString());
}
} // namespace

Table::Table(const char* n, std::initializer_list<Column> cols,
             std::initializer_list<std::initializer_list<const char*>> uniqueSets)
    : name(QString::fromUtf8(n)), columns(cols)
{
    for (const auto& set : uniqueSets) {
        QStringList names;
        for (const char* c : set)
            names << QString::fromUtf8(c);
        uniques.push_back(names);
    }
    // An identity counts as a key here; a column that is merely Unique does not, so a table having
    // only that still gets the surrogate.
    bool hasKey = false;
    for (const Column& c : columns)
        hasKey = hasKey || c.isKey() || c.isIdentity();
    // It goes in front because hasSurrogateKey() looks at the first column only, and its name must
    // stay equal to SurrogateKey. The declared columns move up by one: the first of them is then
    // at index 1.
    if (!hasKey)
        columns.insert(columns.begin(), Column("Id_Ligne", BigInt, Identity));
}

int Table::indexOf(QStringView n) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The pointer leads into `columns`, so it holds only until that vector changes or the table is
// moved or destroyed.
const Column* Table::column(QStringView n) const
{
    const int i = indexOf(n);
    return i < 0 ? nullptr : &columns[size_t(i)];
}

const Column* Table::identity() const
{
    for (const Column& c : columns)
        if (c.isIdentity())
            return &c;
    return nullptr;
}

bool Table::hasSurrogateKey() const
{
    return !columns.empty() && columns.front().name == SurrogateKey;
}

QStringList Table::keyColumns() const
{
    QStringList keys;
    for (const Column& c : columns)
        if (c.isKey())
            keys << c.name;
    return keys;
}

// The order matters to tableStatement(), which makes set 0 the primary key and the others UNIQUE
// constraints. For a key column A and an identity N the result is (N), (A, N); for key columns A
// and B without identity it is (A, B).
std::vector<QStringList> Table::constraintKeys() const
{
    std::vector<QStringList> sets;
    QStringList keys = keyColumns();
    if (const Column* id = identity()) {
        // With an identity column, the identity alone is the primary key; the
        // other key columns stay NOT NULL and, with the identity, form a
        // unique set (they alone may repeat: several rows per debtor).
        keys.removeAll(id->name);
        sets.push_back({id->name});
        if (!keys.isEmpty())
            sets.push_back(keys + QStringList{id->name});
    } else {
        // The constructor saw to it that a table without identity has at least one key column, so
        // this set is not empty.
        sets.push_back(keys);
    }
    for (const Column& c : columns)
        if (c.isUnique())
            sets.push_back({c.name});
    for (const QStringList& u : uniques)
        sets.push_back(u);
    return sets;
}

Table& Table::index(std::initializer_list<const char*> cols, int since)
{
    return addIndex(cols, since, false);
}

Table& Table::uniqueIndex(std::initializer_list<const char*> cols, int since)
{
    return addIndex(cols, since, true);
}

// A plain index is redundant when its columns lead a key, a unique set or
// another index, and a plain index that leads a new one becomes redundant; a
// unique one is when it repeats a key, a unique set or another unique index
// (over fewer columns than a key it says more than the key does).
Table& Table::addIndex(std::initializer_list<const char*> cols, int since, bool unique)
{
    Index ix;
    ix.unique = unique;
    ix.since = since;
    for (const char* c : cols)
        ix.columns << QString::fromUtf8(c);
    // Built before the names are replaced by the declared ones, so a message shows the index as
    // the caller wrote it.
    const QString where = QStringLiteral("index (%1) of %2").arg(ix.columns.join(u", "), name);
    if (ix.columns.isEmpty())
        refuse(where + QStringLiteral(": no column"));
    QStringList lower;
    for (QString& c : ix.columns) {
        const Column* col = column(c);
        if (!col)
            refuse(where + QStringLiteral(": no column ") + c);
        // The index keeps the column's declared spelling, while its name is made of lower-case
        // parts: columns A and B of table T give ix_t_a_b.
        c = col->name;
        lower << c.toLower();
    }
    ix.name = QStringLiteral("ix_") + name.toLower() + u'_' + lower.join(u'_');
    // Beside a key (A, B), a plain index on (A) is covered but one on (B) is not, since B does not
    // lead. A unique index on (A) is accepted there, because it forbids repeats of A that the key
    // allows.
    const auto covered = [&](const QStringList& set, bool setIsUnique) {
        return unique ? setIsUnique && sameColumns(ix.columns, set) : leads(ix.columns, set);
    };
    for (const QStringList& set : constraintKeys())
        if (covered(set, true))
            refuse(where + QStringLiteral(": the key or unique set (%1) already indexes it").arg(set.join(u", ")));
    // The second test looks the other way: an existing plain (A) refuses a new (A, B), unique or
    // not. An overlapping pair is thus refused whichever of the two is declared first.
    for (const Index& other : indexes)
        if (covered(other.columns, other.unique) || (!other.unique && leads(other.columns, ix.columns)))
            refuse(where + QStringLiteral(": it and (%1) index the same").arg(other.columns.join(u", ")));
    // Reached only after every check, so a refused index leaves the table as it was.
    indexes.push_back(std::move(ix));
    return *this;
}

QStringList Table::writeKey() const
{
    if (const Column* id = identity())
        return {id->name};
    return keyColumns();
}

void Schema::add(Table table)
{
    // PostgreSQL keeps tables and indexes in one name space per schema and
    // folds names to lower case.
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    // Collected afresh from the tables already accepted; the new table's names join it one by one
    // below.
    QStringList taken;
    for (const Table& t : m_tables) {
        taken << t.name.toLower();
        for (const Index& ix : t.indexes)
            taken << ix.name.toLower();
    }
    if (taken.contains(table.name.toLower()))
        refuse(QStringLiteral("table name %1 is already taken").arg(table.name));
    taken << table.name.toLower();
    for (const Index& ix : table.indexes) {
        const QString lower = ix.name.toLower();
        // The limit bears on the whole name: a table name of 40 characters with two columns of 10
        // gives 3 + 40 + 1 + 10 + 1 + 10 = 65, which is refused.
        if (!identifier.match(lower).hasMatch() || lower.size() > MaxIdentifier)
            refuse(QStringLiteral("index name %1 is not a valid name of at most %2 characters")
                       .arg(ix.name).arg(MaxIdentifier));
        if (taken.contains(lower))
            refuse(QStringLiteral("index name %1 is already taken").arg(ix.name));
        // Two indexes of the same table can clash as well: columns (a_b, c) and (a, b_c) both end
        // in a_b_c.
        taken << lower;
    }
    m_tables.push_back(std::move(table));
}

void Schema::addSeed(SeedFn seed)
{
    m_seeds.push_back(std::move(seed));
}

void Schema::addUpgrade(Upgrade upgrade)
{
    m_upgrades.push_back(std::move(upgrade));
}

// The pointer leads into m_tables; a later add() may move the tables and leave it dangling.
const Table* Schema::table(QStringView name) const
{
    for (const Table& t : m_tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

int Schema::version() const
{
    // With an upgrade to 5, a table since 3 and an index since 4, the result is 5. Taking the
    // highest of all three kinds makes the loop in upgrade() reach each declared step.
    int v = 1;
    for (const Upgrade& u : m_upgrades)
        v = std::max(v, u.version);
    for (const Table& t : m_tables) {
        v = std::max(v, t.since);
        for (const Index& ix : t.indexes)
            v = std::max(v, ix.since);
    }
    return v;
}

QString Schema::indexStatement(const Table& table, const Index& index)
{
    // "if not exists" lets an upgrade step run again over an index already made.
    return QStringLiteral("create %1index if not exists %2 on %3 (%4)")
        .arg(index.unique ? QStringLiteral("unique ") : QString(), index.name, table.name,
             index.columns.join(u", "));
}

namespace {

// "<create> <table> (<columns and constraints>)".
QString tableStatement(const Table& t, const Dialect& dialect, const QString& create)
{
    QStringList defs;
    const Column* id = t.identity();
    // SQLite declares an identity primary key inline, with its column.
    const bool inlineIdentity = id && dialect.identityInline();
    // identity() returns a pointer into this same vector, so comparing addresses picks out that
    // one column.
    for (const Column& c : t.columns)
        defs << dialect.columnDefinition(c, inlineIdentity && &c == id);
    const std::vector<QStringList> keys = t.constraintKeys();
    // Set 0 is left out when the identity is inline, since its column definition already declares
    // the primary key; the remaining sets are written for both engines.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 && !inlineIdentity)
            defs << QStringLiteral("primary key (%1)").arg(keys[i].join(u", "));
        else if (i > 0)
            defs << QStringLiteral("unique (%1)").arg(keys[i].join(u", "));
    }
    return QStringLiteral("%1 %2 (\n  %3\n)").arg(create, t.name, defs.join(QStringLiteral(",\n  ")));
}

} // namespace

QStringList Schema::createStatements(const Dialect& dialect) const
{
    // The list is in execution order: the meta table, the tables, then the indexes that refer to
    // them.
    QStringList out;
    out << QStringLiteral("create table %1 (name %2 not null primary key, value %3)")
               .arg(MetaTable, dialect.engine() == Engine::Postgres ? QStringLiteral("VARCHAR(50)") : QStringLiteral("TEXT"),
                    QStringLiteral("TEXT"));
    for (const Table& t : m_tables)
        out << tableStatement(t, dialect, QStringLiteral("create table"));
    for (const Table& t : m_tables)
        for (const Index& ix : t.indexes)
            out << indexStatement(t, ix);
    return out;
}

void Schema::create(Connection& connection) const
{
    Transaction tx(connection);
    for (const QString& sql : createStatements(connection.dialect()))
        connection.exec(sql);
    for (const SeedFn& seed : m_seeds)
        seed(connection);
    // Stamped with the latest version directly, as the tables were made from the current
    // declarations; the upgrade steps are not run on a new database.
    connection.exec(QStringLiteral("insert into %1 (name, value) values ('schema_version', :v)").arg(MetaTable),
                    {{QStringLiteral("v"), QString::number(version())}});
    tx.commit();
}

int Schema::storedVersion(Connection& connection)
{
    // Looking in the table list first avoids a select on a table that a new database does not
    // have.
    const QStringList tables = connection.database().tables();
    bool hasMeta = false;
    for (const QString& t : tables)
        hasMeta = hasMeta || t.compare(MetaTable, Qt::CaseInsensitive) == 0;
    if (!hasMeta)
        return 0;
    return connection.scalar(QStringLiteral("select value from %1 where name = 'schema_version'").arg(MetaTable)).toInt();
}

void Schema::upgrade(Connection& connection) const
{
    int current = storedVersion(connection);
    // Tested before any step, so a newer database is left unwritten.
    if (current > version())
        throw Error(QStringLiteral("La base de données a été créée par une version plus récente du programme."));
    // From stored version 3 to version 5 this runs step 4, then step 5. Each step commits its own
    // number, so if 5 fails the next start resumes at 5. A database already up to date runs no
    // step.
    for (int v = current + 1; v <= version(); ++v) {
        Transaction tx(connection);
        // A step run again (an interrupted start) finds its tables made.
        for (const Table& t : m_tables)
            if (t.since == v)
                connection.exec(tableStatement(t, connection.dialect(), QStringLiteral("create table if not exists")));
        // After the tables, so that a step can fill them, and before the indexes, which may name
        // columns the step adds. Steps of the same version run in the order they were added.
        for (const Upgrade& u : m_upgrades)
            if (u.version == v)
                u.apply(connection);
        for (const Table& t : m_tables)
            for (const Index& ix : t.indexes)
                if (ix.since == v)
                    connection.exec(indexStatement(t, ix));
        // The number is written in the step's own transaction, so it is committed together with
        // the changes it stands for.
        connection.exec(QStringLiteral("update %1 set value = :v where name = 'schema_version'").arg(MetaTable),
                        {{QStringLiteral("v"), QString::number(v)}});
        tx.commit();
    }
}

QString Schema::metaValue(Connection& connection, const QString& name)
{
    return connection.scalar(QStringLiteral("select value from %1 where name = :n").arg(MetaTable),
                             {{QStringLiteral("n"), name}}).toString();
}

void Schema::setMetaValue(Connection& connection, const QString& name, const QString& value)
{
    const QVariantMap p{{QStringLiteral("n"), name}, {QStringLiteral("v"), value}};
    Transaction tx(connection);
    // Delete then insert covers both a new name and an existing one with the same SQL on both
    // engines; the transaction keeps the two together.
    connection.exec(QStringLiteral("delete from %1 where name = :n").arg(MetaTable), {{QStringLiteral("n"), name}});
    connection.exec(QStringLiteral("insert into %1 (name, value) values (:n, :v)").arg(MetaTable), p);
    tx.commit();
}

void Schema::createOrUpgrade(Connection& connection) const
{
    if (storedVersion(connection) == 0)
        create(connection);
    else
        upgrade(connection);
}

} // namespace tulm::db
