#include "db/Repair.h"

#include "db/Error.h"
#include "db/SqliteHandle.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cctype>
#include <cstring>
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

QString escaped(const QString& name)
{
    return QString(name).replace(u'"', QStringLiteral("\"\""));
}

// Rows of one table copied from a damaged file into the rebuilt one, by
// rowid. A page that cannot be read ends a scan; the scan starts again at
// the first rowid whose page can be reached, so that only the rows of the
// damaged pages are lost.
class TableCopy {
public:
    TableCopy(const SqliteHandle& from, const SqliteHandle& to, const QString& table, const QStringList& columns)
        : m_read(from, QStringLiteral("select rowid, %1 from \"%2\" where rowid >= ?1 order by rowid")
                           .arg(quoted(columns), escaped(table))),
          m_probe(from, QStringLiteral("select rowid from \"%1\" where rowid >= ?1 order by rowid limit 1").arg(escaped(table))),
          m_write(to, QStringLiteral("insert into \"%1\" (rowid, %2) values (%3)")
                          .arg(escaped(table), quoted(columns), placeholders(columns.size() + 1)))
    {
    }

    // Copies what can be read; counts the rows read and the rowids the
    // unreadable parts span into `rows`.
    void run(TableRows& rows)
    {
        qint64 from = std::numeric_limits<qint64>::min();
        for (;;) {
            const std::optional<qint64> last = readFrom(from, rows);
            if (!last)
                return; // read to the end
            const std::optional<qint64> next = nextReadable(*last);
            if (!next) {
                rows.unreadSpan = -1;
                return;
            }
            if (rows.unreadSpan >= 0)
                rows.unreadSpan += *next - *last - 1;
            from = *next;
        }
    }

private:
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
    std::optional<qint64> readFrom(qint64 from, TableRows& rows)
    {
        m_read.reset();
        sqlite3_bind_int64(m_read.get(), 1, from);
        qint64 last = from == std::numeric_limits<qint64>::min() ? from : from - 1;
        int rc;
        while ((rc = m_read.step()) == SQLITE_ROW) {
            ++rows.read;
            const int n = sqlite3_column_count(m_read.get());
            m_write.reset();
            for (int i = 0; i < n; ++i)
                sqlite3_bind_value(m_write.get(), i + 1, sqlite3_column_value(m_read.get(), i));
            m_write.step(); // a row the new table refuses is counted lost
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

    SqliteStatement m_read;
    SqliteStatement m_probe;
    SqliteStatement m_write;
};

// The first count(*) of `sql` the file can give, or -1.
qint64 countOnce(const SqliteHandle& db, const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db.get(), sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

// How many rows a table of the damaged file holds, where it can tell: by the
// table itself, else by any of its full (not partial) indexes, which a
// damaged table page does not touch. An index is read through its first
// column, its NULL entries then the others, so that SQLite reads the index
// and not the table. -1 when none can be read whole.
qint64 countRows(const SqliteHandle& from, const QString& table)
{
    const QString name = escaped(table);
    const qint64 n = countOnce(from, QStringLiteral("select count(*) from \"%1\"").arg(name));
    if (n >= 0)
        return n;
    QList<std::pair<QString, QString>> indexes; // name, first column
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(from.get(),
                           "select l.name, i.name from pragma_index_list(?1) l join pragma_index_info(l.name) i "
                           "where l.partial = 0 and i.seqno = 0 and i.name is not null",
                           -1, &list, nullptr) == SQLITE_OK) {
        sqlite3_bind_text16(list, 1, table.utf16(), int(table.size() * 2), SQLITE_TRANSIENT);
        while (sqlite3_step(list) == SQLITE_ROW)
            indexes.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 0))),
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 1)))});
    }
    sqlite3_finalize(list);
    for (const auto& [index, column] : std::as_const(indexes)) {
        const QString source = QStringLiteral("from \"%1\" indexed by \"%2\" where \"%3\"")
                                  .arg(name, escaped(index), escaped(column));
        const qint64 byIndex = countOnce(
            from, QStringLiteral("select (select count(*) %1 is null) + (select count(*) %1 is not null)").arg(source));
        if (byIndex >= 0)
            return byIndex;
    }
    return -1;
}

// What may follow the one statement of a stored definition: blanks and
// comments only.
bool onlyBlanks(const char* p)
{
    while (*p) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            if (!end)
                return true; // a comment that runs to the end
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// A piece of stored SQL as quoted in a report: on one line, bounded.
QString excerpt(const QString& sql)
{
    constexpr qsizetype Longest = 160;
    const QString line = sql.simplified();
    return line.size() <= Longest ? line : line.left(Longest) + u'…';
}

// One object of the damaged file's schema.
struct SchemaObject {
    QString type, name, sql;

    int createAction() const
    {
        if (type == u"table")
            return SQLITE_CREATE_TABLE;
        if (type == u"index")
            return SQLITE_CREATE_INDEX;
        if (type == u"view")
            return SQLITE_CREATE_VIEW;
        if (type == u"trigger")
            return SQLITE_CREATE_TRIGGER;
        return 0;
    }
    QString described() const
    {
        if (type == u"table")
            return QStringLiteral("de la table « %1 »").arg(name);
        if (type == u"index")
            return QStringLiteral("de l'index « %1 »").arg(name);
        if (type == u"view")
            return QStringLiteral("de la vue « %1 »").arg(name);
        if (type == u"trigger")
            return QStringLiteral("du déclencheur « %1 »").arg(name);
        return QStringLiteral("de l'objet « %1 » (%2)").arg(name, type);
    }
};

// What the authorizer saw while one stored definition was prepared.
struct DefinitionGate {
    int creates = 0;   // CREATE actions seen, besides those a table makes for itself
    int action = 0;    // the first of them
    QString name;      // the object it creates
    QString database;  // in which database
};

int gateAuthorizer(void* gate, int action, const char* a1, const char* a2, const char* database, const char*)
{
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH)
        return SQLITE_DENY;
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE: {
        auto* g = static_cast<DefinitionGate*>(gate);
        const QString object = QString::fromUtf8(a1 ? a1 : "");
        // What a CREATE TABLE makes with it: the indexes of its keys and
        // the counters of AUTOINCREMENT.
        if (g->creates == 1 && g->action == SQLITE_CREATE_TABLE &&
            ((action == SQLITE_CREATE_INDEX && object.startsWith(u"sqlite_autoindex_") &&
              QString::fromUtf8(a2 ? a2 : "").compare(g->name, Qt::CaseInsensitive) == 0) ||
             (action == SQLITE_CREATE_TABLE && object == u"sqlite_sequence")))
            break;
        if (g->creates++ == 0) {
            g->action = action;
            g->name = object;
            g->database = QString::fromUtf8(database ? database : "");
        }
        break;
    }
    default:
        break;
    }
    return SQLITE_OK;
}

// Runs the stored definition of `o` in `to`: exactly one statement, which
// must create that object, of that kind, in the main database. Whatever
// follows that statement is never run. Returns whether the object was
// created; what was refused goes to `refused`.
bool replayDefinition(const SqliteHandle& to, const SchemaObject& o, QStringList& refused)
{
    const QByteArray sql = o.sql.toUtf8();
    DefinitionGate gate;
    sqlite3_set_authorizer(to.get(), &gateAuthorizer, &gate);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int prepared = sqlite3_prepare_v2(to.get(), sql.constData(), int(sql.size()), &stmt, &tail);
    const DefinitionGate seen = gate;
    bool created = false;
    if (prepared != SQLITE_OK) {
        refused << QStringLiteral("La définition %1 n'a pas pu être reprise : %2.").arg(o.described(), to.message());
    } else if (!stmt || seen.creates != 1 || seen.action != o.createAction() || seen.database != u"main" ||
               seen.name.compare(o.name, Qt::CaseInsensitive) != 0) {
        refused << QStringLiteral("La définition %1 ne crée pas cet objet et n'a pas été exécutée : « %2 ».")
                       .arg(o.described(), excerpt(o.sql));
    } else {
        if (tail && !onlyBlanks(tail))
            refused << QStringLiteral("La définition %1 est suivie d'autres instructions, qui n'ont pas été "
                                      "exécutées : « %2 ».")
                           .arg(o.described(), excerpt(QString::fromUtf8(tail)));
        if (sqlite3_step(stmt) == SQLITE_DONE)
            created = true;
        else
            refused << QStringLiteral("La définition %1 n'a pas pu être reprise : %2.")
                           .arg(o.described(), to.message());
    }
    sqlite3_finalize(stmt);
    sqlite3_set_authorizer(to.get(), &denyAttach, nullptr);
    return created;
}

struct Rebuilt {
    std::vector<TableRows> tables;
    QStringList refused;
};

// Builds `target` from what can be read of the damaged file `damaged`: its
// schema, every readable row of every table, then its indexes, triggers and
// views. Both files are handled as files from outside.
Rebuilt rebuildFrom(const QString& damaged, const QString& target)
{
    SqliteHandle from(damaged, SQLITE_OPEN_READONLY, Origin::Outside);
    SqliteHandle to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, Origin::Outside);
    to.exec(QStringLiteral("pragma journal_mode=memory"));
    to.exec(QStringLiteral("pragma synchronous=off"));
    std::vector<SchemaObject> objects;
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
    Rebuilt out;
    to.exec(QStringLiteral("begin"));
    for (const SchemaObject& o : objects) {
        if (o.type != u"table")
            continue;
        TableRows rows{o.name};
        rows.before = countRows(from, o.name);
        if (replayDefinition(to, o, out.refused)) {
            QStringList columns;
            SqliteStatement info(from, QStringLiteral("select name from pragma_table_info(?1)"));
            sqlite3_bind_text16(info.get(), 1, o.name.utf16(), int(o.name.size() * 2), SQLITE_TRANSIENT);
            while (info.step() == SQLITE_ROW)
                columns << info.text(0);
            TableCopy(from, to, o.name, columns).run(rows);
            const QString count = QStringLiteral("select count(*) from \"%1\"").arg(escaped(o.name));
            rows.after = std::max<qint64>(0, countOnce(to, count));
        }
        out.tables.push_back(rows);
    }
    for (const SchemaObject& o : objects)
        if (o.type != u"table")
            replayDefinition(to, o, out.refused);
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
    return out;
}

// The connection's SQLite handle in the guarded mode of files from outside.
void guardConnection(Connection& c)
{
    if (sqlite3* db = sqliteHandleOf(c.database()))
        guardOutsideFile(db);
}

// Rebuilds a damaged SQLite file from what can be read; the damaged file
// (with its journal files) is kept beside under a dated name, given in
// report.keptCopy.
void rebuildSqlite(Connection& c, RepairReport& report)
{
    const ConnectionParams params = c.params();
    const QString file = params.sqliteFile();
    try {
        c.exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
    } catch (const Error&) {
        // What the journal holds is kept with the damaged copy.
    }
    c.close();
    const auto reopen = [&] {
        c.open(params);
        guardConnection(c);
    };
    const QString rebuilt = file + QStringLiteral(".rebuild");
    QFile::remove(rebuilt);
    Rebuilt result;
    try {
        result = rebuildFrom(file, rebuilt);
    } catch (...) {
        QFile::remove(rebuilt);
        reopen();
        throw;
    }

    const QString kept = file + QStringLiteral(".abime-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(file + suffix))
            QFile::rename(file + suffix, kept + suffix);
    if (!QFile::rename(file, kept)) {
        QFile::remove(rebuilt);
        reopen();
        throw Error(QStringLiteral("La base « %1 » n'a pas pu être mise de côté : la réparation est abandonnée.")
                        .arg(params.database));
    }
    if (!QFile::rename(rebuilt, file)) {
        QFile::rename(kept, file);
        reopen();
        throw Error(QStringLiteral("La base réparée n'a pas pu remplacer « %1 ».").arg(params.database));
    }
    reopen();
    report.keptCopy = kept;
    report.tables = std::move(result.tables);
    report.refused = std::move(result.refused);
}

} // namespace

QStringList checkDatabase(Connection& c, QStringList* notes)
{
    QStringList ignored;
    return c.engine() == Engine::Sqlite ? sqliteCheck(c) : postgresCheck(c, notes ? *notes : ignored);
}

qint64 sessionId(Connection& c)
{
    if (c.engine() != Engine::Postgres)
        return -1;
    return c.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
}

void endOtherSessions(Connection& c, const QList<qint64>& keep)
{
    if (c.engine() != Engine::Postgres)
        return;
    // The identifiers are numbers of the program's own, written as such.
    QString spared = QStringLiteral("pg_backend_pid()");
    for (const qint64 id : keep)
        spared += u", " + QString::number(id);
    // Each ended session is waited for (up to 5 s): its locks go with it.
    c.exec(QStringLiteral("select pg_terminate_backend(pid, 5000) from pg_stat_activity "
                          "where datname = current_database() and pid not in (%1)")
               .arg(spared));
}

RepairReport repairDatabase(Connection& c)
{
    RepairReport report;
    if (c.engine() == Engine::Sqlite)
        guardConnection(c);
    report.found = checkDatabase(c, &report.notes);
    if (c.engine() == Engine::Sqlite) {
        if (report.found.isEmpty())
            return report; // nothing to rebuild
        rebuildSqlite(c, report);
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
