#pragma once
// The floor most benchmarks compare with: every row of a statement read bare,
// each column's value taken, through a forward-only query.

#include "db/Connection.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

#include <vector>

#include <benchmark/benchmark.h>

namespace tulm::bench {

// The number of rows read. Parameters are bound as the program binds them.
inline int lectureNue(db::Connection& c, const QString& sql, const QVariantMap& params)
{
    db::Query q(c);
    q.sql().setForwardOnly(true);
    q.prepare(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    int rows = 0;
    const int columns = q.sql().record().count();
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            benchmark::DoNotOptimize(q.value(i));
        ++rows;
    }
    q.sql().finish();
    return rows;
}

// Rows kept as vectors of their values: the floor of a window that holds
// the rows it lists.
using LignesGardees = std::vector<std::vector<QVariant>>;

// Appends every row of an executed query to `rows`.
inline void garderLignes(QSqlQuery& q, LignesGardees& rows)
{
    const int n = q.record().count();
    while (q.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.push_back(q.value(i));
        rows.push_back(std::move(row));
    }
}

} // namespace tulm::bench
