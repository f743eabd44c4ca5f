#include "db/Schema.h"

#include "db/Connection.h"
#include "db/Dialect.h"

#include <QSqlQuery>

namespace tulm::db {

namespace {
// The program's own bookkeeping: schema version and per-database keys.
const QString MetaTable = QStringLiteral("tulm_meta");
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
    bool hasKey = false;
    for (const Column& c : columns)
        hasKey = hasKey || c.isKey() || c.isIdentity();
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

QStringList Table::writeKey() const
{
    if (const Column* id = identity())
        return {id->name};
    return keyColumns();
}

void Schema::add(Table table)
{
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

const Table* Schema::table(QStringView name) const
{
    for (const Table& t : m_tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

int Schema::version() const
{
    int v = 1;
    for (const Upgrade& u : m_upgrades)
        v = std::max(v, u.version);
    return v;
}

QStringList Schema::createStatements(const Dialect& dialect) const
{
    QStringList out;
    out << QStringLiteral("create table %1 (name %2 not null primary key, value %3)")
               .arg(MetaTable, dialect.engine() == Engine::Postgres ? QStringLiteral("VARCHAR(50)") : QStringLiteral("TEXT"),
                    QStringLiteral("TEXT"));
    for (const Table& t : m_tables) {
        QStringList defs;
        const Column* id = t.identity();
        // With an identity column, the identity alone is the primary key; the
        // other key columns stay NOT NULL and, with the identity, form a
        // unique set (they alone may repeat: several rows per debtor).
        const bool inlineIdentity = id && dialect.identityInline();
        for (const Column& c : t.columns)
            defs << dialect.columnDefinition(c, inlineIdentity && &c == id);
        QStringList keys = t.keyColumns();
        if (id) {
            keys.removeAll(id->name);
            if (!inlineIdentity)
                defs << QStringLiteral("primary key (%1)").arg(id->name);
            if (!keys.isEmpty())
                defs << QStringLiteral("unique (%1)").arg((keys + QStringList{id->name}).join(u", "));
        } else if (!keys.isEmpty()) {
            defs << QStringLiteral("primary key (%1)").arg(keys.join(u", "));
        }
        for (const Column& c : t.columns)
            if (c.isUnique())
                defs << QStringLiteral("unique (%1)").arg(c.name);
        for (const QStringList& u : t.uniques)
            defs << QStringLiteral("unique (%1)").arg(u.join(u", "));
        out << QStringLiteral("create table %1 (\n  %2\n)").arg(t.name, defs.join(QStringLiteral(",\n  ")));
    }
    return out;
}

void Schema::create(Connection& connection) const
{
    Transaction tx(connection);
    for (const QString& sql : createStatements(connection.dialect()))
        connection.exec(sql);
    for (const SeedFn& seed : m_seeds)
        seed(connection);
    connection.exec(QStringLiteral("insert into %1 (name, value) values ('schema_version', :v)").arg(MetaTable),
                    {{QStringLiteral("v"), QString::number(version())}});
    tx.commit();
}

int Schema::storedVersion(Connection& connection)
{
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
    if (current > version())
        throw Error(QStringLiteral("La base de données a été créée par une version plus récente du programme."));
    for (int v = current + 1; v <= version(); ++v) {
        for (const Upgrade& u : m_upgrades) {
            if (u.version != v)
                continue;
            Transaction tx(connection);
            u.apply(connection);
            connection.exec(QStringLiteral("update %1 set value = :v where name = 'schema_version'").arg(MetaTable),
                            {{QStringLiteral("v"), QString::number(v)}});
            tx.commit();
        }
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
