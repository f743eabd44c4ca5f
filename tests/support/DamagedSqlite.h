#pragma once
// A SQLite database damaged on purpose: bytes of one leaf page of a table
// overwritten, the rows of the other pages and tables intact.

#include "db/Connection.h"

#include <QFile>
#include <QString>

namespace tulm::test {

// Fills `table` (id, nom) with `rows` rows of about 200 bytes each.
inline void fillTable(db::Connection& c, const QString& table, int rows)
{
    c.exec(QStringLiteral("create table %1 (id integer primary key, nom text)").arg(table));
    c.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ") +
           QString::number(rows) + QStringLiteral(") insert into ") + table +
           QStringLiteral(" select i, printf('%0200d', i) from n"));
}

// Overwrites the third leaf page of `table` in the file of `params` (the
// connection c is closed first so that the file holds every page). Returns
// the number of rows that page held.
inline int damageLeafPage(db::Connection& c, const QString& table)
{
    const db::ConnectionParams params = c.params();
    const qint64 pageSize = c.scalar(QStringLiteral("pragma page_size")).toLongLong();
    QSqlQuery q = c.exec(QStringLiteral("select pageno, ncell from dbstat where name = :t and pagetype = 'leaf' "
                                        "order by pageno limit 1 offset 2"),
                         {{QStringLiteral("t"), table}});
    if (!q.next())
        throw std::runtime_error("no leaf page to damage");
    const qint64 page = q.value(0).toLongLong();
    const int cells = q.value(1).toInt();
    q.finish();
    c.close();
    QFile f(params.sqliteFile());
    if (!f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * pageSize))
        throw std::runtime_error("cannot open the database file");
    f.write(QByteArray(int(pageSize), char(0x5a)));
    f.close();
    return cells;
}

} // namespace tulm::test
