#include "db/Repair.h"

#include "db/Error.h"
#include "db/SqliteHandle.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <limits>
#include <optional>
#include <vector>

namespace tulm::db {

namespace {

QStringList sqliteCheck(Connection& c)
{
    QStringList found;
    try {
        QSqlQuery q = c.exec(QStringLiteral("pragma integrity_check"));
        while (q.next()) {
            const QString line = q.value(0).toString();
            if (line != u"ok")
                found << line;
        }
        q = c.exec(QStringLiteral("pragma foreign_key_check"));
        while (q.next())
            found << QStringLiteral("Clé étrangère sans parent : table %1, ligne %2, parent %3")
                         .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    } catch (const Error& e) {
        // A database too damaged to be checked at all.
        found << e.message();
    }
    return found;
}

QStringList postgresCheck(Connection& c, QStringList& notes)
{
    QStringList found;
    bool amcheck = false;
    try {
        c.exec(QStringLiteral("create extension if not exists amcheck"));
        amcheck = true;
    } catch (const Error&) {
        amcheck = c.scalar(QStringLiteral("select count(*) from pg_extension where extname = 'amcheck'")).toInt() > 0;
    }
    QStringList tables;
    {
        QSqlQuery q = c.exec(QStringLiteral("select c.oid::regclass::text from pg_class c join pg_namespace n on "
                                            "n.oid = c.relnamespace where c.relkind = 'r' and n.nspname = 'public' "
                                            "order by 1"));
        while (q.next())
            tables << q.value(0).toString();
    }
    if (!amcheck) {
        notes << QStringLiteral("La vérification amcheck n'est pas permise à ce rôle : les tables ont seulement été lues.");
        for (const QString& t : tables) {
            try {
                c.exec(QStringLiteral("select count(*) from ") + t); // names from the catalogue
            } catch (const Error& e) {
                found << QStringLiteral("%1 : %2").arg(t, e.message());
            }
        }
        return found;
    }
    for (const QString& t : tables) {
        try {
            QSqlQuery q = c.exec(QStringLiteral("select blkno, offnum, msg from verify_heapam(:t::regclass)"),
                                 {{QStringLiteral("t"), t}});
            while (q.next())
                found << QStringLiteral("%1, page %2, ligne %3 : %4")
                             .arg(t, q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        } catch (const Error& e) {
            found << QStringLiteral("%1 : %2").arg(t, e.message());
        }
    }
    QSqlQuery idx = c.exec(QStringLiteral(
        "select i.indexrelid::regclass::text from pg_index i join pg_class c on c.oid = i.indexrelid "
        "join pg_namespace n on n.oid = c.relnamespace join pg_am a on a.oid = c.relam "
        "where n.nspname = 'public' and a.amname = 'btree' and i.indisvalid order by 1"));
    QStringList indexes;
    while (idx.next())
        indexes << idx.value(0).toString();
    for (const QString& i : indexes) {
        try {
            c.exec(QStringLiteral("select bt_index_check(:i::regclass, true)"), {{QStringLiteral("i"), i}});
        } catch (const Error& e) {
            found << QStringLiteral("%1 : %2").arg(i, e.message());
        }
    }
    return found;
}

// Rows of one table copied from a damaged file into the rebuilt one, by
// rowid. A page that cannot be read ends a scan; the scan starts again at
// the first rowid whose page can be reached, so that only the rows of the
// damaged pages are lost.
class TableCopy {
public:
    TableCopy(const SqliteHandle& from, const SqliteHandle& to, const QString& table, const QStringList& columns)
        : m_from(from),
          m_read(from, QStringLiteral("select rowid, %1 from \"%2\" where rowid >= ?1 order by rowid")
                           .arg(quoted(columns), escaped(table))),
          m_probe(from, QStringLiteral("select rowid from \"%1\" where rowid >= ?1 order by rowid limit 1").arg(escaped(table))),
          m_write(to, QStringLiteral("insert into \"%1\" (rowid, %2) values (%3)")
                          .arg(escaped(table), quoted(columns), placeholders(columns.size() + 1)))
    {
    }

    void run()
    {
        qint64 from = std::numeric_limits<qint64>::min();
        for (;;) {
            const std::optional<qint64> last = readFrom(from);
            if (!last)
                return; // read to the end
            const std::optional<qint64> next = nextReadable(*last);
            if (!next)
                return;
            from = *next;
        }
    }

private:
    static QString escaped(const QString& name) { return QString(name).replace(u'"', QStringLiteral("\"\"")); }
    static QString quoted(const QStringList& columns)
    {
        QStringList out;
        for (const QString& c : columns)
            out << u'"' + escaped(c) + u'"';
        return out.join(QStringLiteral(", "));
    }
    static QString placeholders(qsizetype n)
    {
        QStringList out;
        for (qsizetype i = 1; i <= n; ++i)
            out << u'?' + QString::number(i);
        return out.join(QStringLiteral(", "));
    }
    static qint64 plus(qint64 a, quint64 b)
    {
        const quint64 room = quint64(std::numeric_limits<qint64>::max()) - quint64(a);
        return b >= room ? std::numeric_limits<qint64>::max() : qint64(quint64(a) + b);
    }

    // Copies rows from rowid `from` on; nothing when the table was read to
    // its end, else the last rowid before the unreadable page (or from - 1).
    std::optional<qint64> readFrom(qint64 from)
    {
        m_read.reset();
        sqlite3_bind_int64(m_read.get(), 1, from);
        qint64 last = from == std::numeric_limits<qint64>::min() ? from : from - 1;
        int rc;
        while ((rc = m_read.step()) == SQLITE_ROW) {
            const int n = sqlite3_column_count(m_read.get());
            m_write.reset();
            for (int i = 0; i < n; ++i)
                sqlite3_bind_value(m_write.get(), i + 1, sqlite3_column_value(m_read.get(), i));
            m_write.step(); // a row the new table refuses is lost with the damage
            last = sqlite3_column_int64(m_read.get(), 0);
        }
        if (rc == SQLITE_DONE)
            return std::nullopt;
        return last;
    }

    // Whether the page holding rowid x (or the next one) can be reached.
    bool reachable(qint64 x)
    {
        m_probe.reset();
        sqlite3_bind_int64(m_probe.get(), 1, x);
        const int rc = m_probe.step();
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // The first rowid after `last` from which the table can be read again:
    // steps that double until one lands beyond the damage, then halving back.
    std::optional<qint64> nextReadable(qint64 last)
    {
        qint64 bad = last;
        quint64 step = 1;
        qint64 good = plus(last, step);
        while (!reachable(good)) {
            if (good == std::numeric_limits<qint64>::max())
                return std::nullopt;
            bad = good;
            step *= 2;
            good = plus(last, step);
        }
        while (good - bad > 1) {
            const qint64 mid = bad + (good - bad) / 2;
            if (reachable(mid))
                good = mid;
            else
                bad = mid;
        }
        return good;
    }

    const SqliteHandle& m_from;
    SqliteStatement m_read;
    SqliteStatement m_probe;
    SqliteStatement m_write;
};

// Builds `target` from what can be read of the damaged file `damaged`: its
// schema, every readable row of every table, then its indexes, triggers and
// views.
void rebuildFrom(const QString& damaged, const QString& target)
{
    SqliteHandle from(damaged, SQLITE_OPEN_READONLY);
    SqliteHandle to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    to.exec(QStringLiteral("pragma journal_mode=off"));
    to.exec(QStringLiteral("pragma synchronous=off"));
    struct Object {
        QString type, name, sql;
    };
    std::vector<Object> objects;
    {
        SqliteStatement schema(from, QStringLiteral("select type, name, sql from sqlite_schema where sql is not null "
                                                    "and name not like 'sqlite_%' order by rowid"));
        int rc;
        while ((rc = schema.step()) == SQLITE_ROW)
            objects.push_back({schema.text(0), schema.text(1), schema.text(2)});
        if (rc != SQLITE_DONE)
            throw Error(QStringLiteral("Le schéma de la base est illisible : elle ne peut pas être reconstruite (%1).")
                            .arg(from.message()));
    }
    to.exec(QStringLiteral("begin"));
    for (const Object& o : objects) {
        if (o.type != u"table")
            continue;
        to.exec(o.sql);
        QStringList columns;
        SqliteStatement info(from, QStringLiteral("select name from pragma_table_info(?1)"));
        sqlite3_bind_text16(info.get(), 1, o.name.utf16(), int(o.name.size() * 2), SQLITE_TRANSIENT);
        while (info.step() == SQLITE_ROW)
            columns << info.text(0);
        TableCopy(from, to, o.name, columns).run();
    }
    for (const Object& o : objects)
        if (o.type != u"table")
            to.exec(o.sql);
    // The counters of AUTOINCREMENT columns, where they can be read.
    const auto hasSequence = [](const SqliteHandle& db) {
        return sqlite3_table_column_metadata(db.get(), nullptr, "sqlite_sequence", "seq", nullptr, nullptr, nullptr,
                                             nullptr, nullptr) == SQLITE_OK;
    };
    if (hasSequence(from) && hasSequence(to)) {
        SqliteStatement seq(from, QStringLiteral("select name, seq from sqlite_sequence"));
        SqliteStatement put(to, QStringLiteral("insert into sqlite_sequence (name, seq) values (?1, ?2)"));
        to.exec(QStringLiteral("delete from sqlite_sequence"));
        while (seq.step() == SQLITE_ROW) {
            put.reset();
            sqlite3_bind_value(put.get(), 1, sqlite3_column_value(seq.get(), 0));
            sqlite3_bind_value(put.get(), 2, sqlite3_column_value(seq.get(), 1));
            put.step();
        }
    }
    to.exec(QStringLiteral("commit"));
}

// Rebuilds a damaged SQLite file from what can be read; the damaged file
// (with its journal files) is kept beside under a dated name.
QString rebuildSqlite(Connection& c)
{
    const ConnectionParams params = c.params();
    const QString file = params.sqliteFile();
    try {
        c.exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
    } catch (const Error&) {
        // What the journal holds is kept with the damaged copy.
    }
    c.close();
    const QString rebuilt = file + QStringLiteral(".rebuild");
    QFile::remove(rebuilt);
    try {
        rebuildFrom(file, rebuilt);
    } catch (...) {
        QFile::remove(rebuilt);
        c.open(params);
        throw;
    }

    const QString kept = file + QStringLiteral(".abime-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(file + suffix))
            QFile::rename(file + suffix, kept + suffix);
    if (!QFile::rename(file, kept)) {
        QFile::remove(rebuilt);
        c.open(params);
        throw Error(QStringLiteral("La base « %1 » n'a pas pu être mise de côté : la réparation est abandonnée.")
                        .arg(params.database));
    }
    if (!QFile::rename(rebuilt, file)) {
        QFile::rename(kept, file);
        c.open(params);
        throw Error(QStringLiteral("La base réparée n'a pas pu remplacer « %1 ».").arg(params.database));
    }
    c.open(params);
    return kept;
}

} // namespace

QStringList checkDatabase(Connection& c, QStringList* notes)
{
    QStringList ignored;
    return c.engine() == Engine::Sqlite ? sqliteCheck(c) : postgresCheck(c, notes ? *notes : ignored);
}

void endOtherSessions(Connection& c)
{
    if (c.engine() != Engine::Postgres)
        return;
    c.exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                          "where datname = current_database() and pid <> pg_backend_pid()"));
}

RepairReport repairDatabase(Connection& c)
{
    RepairReport report;
    report.found = checkDatabase(c, &report.notes);
    if (c.engine() == Engine::Sqlite) {
        if (report.found.isEmpty())
            return report; // nothing to rebuild
        report.keptCopy = rebuildSqlite(c);
    } else {
        checkDatabaseName(c.params().database);
        // The name has been checked to be a plain identifier.
        c.exec(QStringLiteral("reindex database \"%1\"").arg(c.params().database));
        c.exec(QStringLiteral("vacuum (analyze)"));
    }
    report.remaining = checkDatabase(c);
    return report;
}

} // namespace tulm::db
