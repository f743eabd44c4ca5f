#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <vector>

namespace tulm::db {

class Connection;
class Dialect;

// Storage type of a column. Text has a size; everything else none.
enum class Type {
    Integer,  // 32-bit integer
    BigInt,   // 64-bit integer
    Text,     // bounded text (nvarchar(n))
    Memo,     // unbounded text
    Money,    // fixed point, four decimals, stored as BIGINT ten-thousandths
    Bool,
    Date,
    DateTime, // date and time, milliseconds
    Time,
    Real,     // floating point (only for non-amount measures, e.g. hours)
    Blob,
};

struct ColumnType {
    Type type = Type::Integer;
    int size = 0;
};

inline constexpr ColumnType Int{Type::Integer};
inline constexpr ColumnType BigInt{Type::BigInt};
inline constexpr ColumnType Memo{Type::Memo};
inline constexpr ColumnType Currency{Type::Money};
inline constexpr ColumnType Bool{Type::Bool};
inline constexpr ColumnType Date{Type::Date};
inline constexpr ColumnType DateTime{Type::DateTime};
inline constexpr ColumnType Time{Type::Time};
inline constexpr ColumnType Real{Type::Real};
inline constexpr ColumnType Blob{Type::Blob};
constexpr ColumnType Text(int size) { return ColumnType{Type::Text, size}; }

enum ColumnFlag : unsigned {
    NoFlag = 0,
    Key = 1u << 0,       // part of the key the program writes rows by (primary key)
    Required = 1u << 1,  // NOT NULL
    Identity = 1u << 2,  // value given by the server
    Unique = 1u << 3,    // unique on its own (globally numbered columns)
};

struct Column {
    Column(const char* n, ColumnType t, unsigned f = NoFlag)
        : name(QString::fromUtf8(n)), type(t.type), size(t.size), flags(f)
    {
        if (f & (Key | Identity))
            flags |= Required;
    }

    QString name;
    Type type;
    int size;
    unsigned flags;

    bool isKey() const { return flags & Key; }
    bool isRequired() const { return flags & Required; }
    bool isIdentity() const { return flags & Identity; }
    bool isUnique() const { return flags & Unique; }
};

// A secondary index: columns the program searches, sorts or joins on beyond
// what the keys already index. Named ix_<table>_<columns> in lower case;
// `since` is the schema version that brought it, so that an older database
// gets it by that version's upgrade.
struct Index {
    QString name;
    QStringList columns;
    bool unique = false;
    int since = 1;
};

// One table of the database. A table without a key column gets a surrogate
// identity column (SurrogateKey) so that every row can be written by its key.
struct Table {
    Table(const char* n, std::initializer_list<Column> cols,
          std::initializer_list<std::initializer_list<const char*>> uniqueSets = {});

    static inline const QString SurrogateKey = QStringLiteral("Id_Ligne");

    QString name;
    std::vector<Column> columns;
    std::vector<QStringList> uniques; // multi-column UNIQUE constraints
    std::vector<Index> indexes;       // secondary indexes, in declaration order
    // The schema version that brought the table: an older database gets it
    // by that version's upgrade.
    int since = 1;

    // Declares a secondary index (chainable). Throws std::logic_error for an
    // unknown column, or for an index the engine would already have: one
    // whose columns lead the primary key, a UNIQUE constraint or another
    // index (and a unique one that repeats a key or a UNIQUE constraint).
    Table& index(std::initializer_list<const char*> columns, int since = 1);
    Table& uniqueIndex(std::initializer_list<const char*> columns, int since = 1);

    const Column* column(QStringView name) const; // case-insensitive
    int indexOf(QStringView name) const;          // case-insensitive, -1 when absent
    // Columns that identify a row when writing: the identity column when there
    // is one, else the key columns (the surrogate when none is declared).
    QStringList writeKey() const;
    QStringList keyColumns() const;
    // The column sets the engine indexes by the table's own constraints: the
    // primary key first, then each UNIQUE constraint.
    std::vector<QStringList> constraintKeys() const;
    const Column* identity() const;
    bool hasSurrogateKey() const;

private:
    Table& addIndex(std::initializer_list<const char*> columns, int since, bool unique);
};

// A seed step run once when a database is created, after the tables.
using SeedFn = std::function<void(Connection&)>;
// An upgrade from version-1 to version, run in a transaction.
struct Upgrade {
    int version;
    std::function<void(Connection&)> apply;
};

// Every table of the application, declared once. DDL for both engines, the
// Dataset field definitions and the report datasets all come from here.
class Schema {
public:
    // Adds a table. Throws std::logic_error when one of its index names is
    // not a valid identifier of at most 63 characters (PostgreSQL's limit) or
    // is already taken by a table or an index (index names are schema-wide).
    void add(Table table);
    void addSeed(SeedFn seed);
    void addUpgrade(Upgrade upgrade);

    const std::vector<Table>& tables() const { return m_tables; }
    const Table* table(QStringView name) const; // case-insensitive
    // The latest version: the highest of the upgrades and of the versions
    // that brought a table or an index (1 when there is none).
    int version() const;

    // Statements creating every table, then every secondary index, for the
    // given dialect.
    QStringList createStatements(const Dialect& dialect) const;
    // "create [unique] index if not exists ..." of one index of a table.
    static QString indexStatement(const Table& table, const Index& index);

    // Creates every table, runs the seeds and stamps the version, in one
    // transaction. The database must be empty.
    void create(Connection& connection) const;
    // Stored version of the database (0 when it has no version table).
    static int storedVersion(Connection& connection);
    // Brings an older database up to version(), one numbered step at a time,
    // each in its own transaction: the tables that version brought, the
    // step's upgrades, then the indexes that version brought. Throws on a
    // database newer than the program.
    void upgrade(Connection& connection) const;
    // Creates a new database or upgrades an existing one.
    void createOrUpgrade(Connection& connection) const;

    // The program's own per-database values (schema version, keys).
    static QString metaValue(Connection& connection, const QString& name);
    static void setMetaValue(Connection& connection, const QString& name, const QString& value);

private:
    std::vector<Table> m_tables;
    std::vector<SeedFn> m_seeds;
    std::vector<Upgrade> m_upgrades;
};

} // namespace tulm::db
