/*
 * Reads indexes and query plans back from a live SQLite or PostgreSQL database so that tests can
 * check them. The connection's engine picks the catalogue query and the form of EXPLAIN. The lines
 * from queryPlan() are meant for planSearchesByIndex(), which must be given the same engine
 * because the two plan formats are worded differently.
 */
#include "support/Catalogue.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace tulm::test {

namespace {

// The columns of "create [unique] index n on t [using btree] (a, b)".
QStringList columnsOf(const QString& definition)
{
    // Expects a list of plain column names in the last pair of parentheses: "(a, B)" gives "a" and
    // "b".
    const qsizetype open = definition.lastIndexOf(u'(');
    const qsizetype close = definition.lastIndexOf(u')');
    QStringList columns;
    for (const QString& c : definition.mid(open + 1, close - open - 1).split(u','))
        columns << c.trimmed().toLower();
    return columns;
}

} // namespace

QMap<QString, StoredIndex> storedIndexes(db::Connection& c)
{
    const bool pg = c.engine() == db::Engine::Postgres;
    // Both queries return name, table and statement in this order, since the loop reads them by
    // position.
    QSqlQuery q = c.exec(
        pg ? u"select i.indexname, i.tablename, i.indexdef from pg_indexes i where i.schemaname = current_schema() "
              "and not exists (select 1 from pg_constraint k where k.conname = i.indexname)"_s
           // Indexes behind keys and UNIQUE constraints have no statement of their own.
           : u"select name, tbl_name, sql from sqlite_master where type = 'index' and sql is not null"_s);
    QMap<QString, StoredIndex> out;
    while (q.next()) {
        const QString definition = q.value(2).toString();
        out.insert(q.value(0).toString().toLower(),
                   {q.value(1).toString().toLower(), columnsOf(definition),
                    definition.simplified().startsWith(u"create unique"_s, Qt::CaseInsensitive)});
    }
    return out;
}

QStringList queryPlan(db::Connection& c, const QString& select)
{
    const bool pg = c.engine() == db::Engine::Postgres;
    // PostgreSQL returns the plan text in its only column, SQLite in the fourth one (detail).
    QSqlQuery q = c.exec((pg ? u"explain "_s : u"explain query plan "_s) + select);
    QStringList lines;
    while (q.next())
        lines << q.value(pg ? 0 : 3).toString();
    return lines;
}

bool planSearchesByIndex(db::Engine engine, const QStringList& plan)
{
    // Stays false for a plan that is empty or uses no index condition.
    bool searched = false;
    for (const QString& line : plan) {
        if (engine == db::Engine::Postgres) {
            // Matched anywhere in the line, because PostgreSQL indents its steps and puts an arrow
            // before them.
            if (line.contains(u"Seq Scan"_s))
                return false;
            searched = searched || line.contains(u"Index Cond"_s);
        } else {
            if (line.startsWith(u"SCAN "_s))
                return false;
            searched = searched || (line.startsWith(u"SEARCH "_s) && line.contains(u" USING "_s));
        }
    }
    return searched;
}

} // namespace tulm::test
