#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tulm::db {
class Dataset;
class RowView;
} // namespace tulm::db

namespace tulm::widgets {

class DataGrid;

// One condition of a grid's filter: a field compared with a value, one of a
// list of values, or containing a text. A row whose field is NULL meets no
// condition, as in SQL.
struct FilterCondition {
    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, In, Contains };
    QString field;
    Op op = Op::Equal;
    QVariantList values; // one value; the whole list for In
};

// A filter a window puts on a grid: rows meeting every condition are shown.
// The same conditions can be sent to the server as bound SQL, so that a
// query reads exactly the rows the grid shows.
//
// Values are taken as the field's type (dates as dates, amounts as exact
// Money, Booleans as true/false). Texts compare exactly (case included);
// ordering operators are for numbers, amounts, dates and Booleans, never
// texts, whose order depends on the server's collation. A condition the
// filter cannot keep the same on both sides (an unknown field, a NULL value,
// ordering a text, Contains on a non-text) throws std::invalid_argument.
struct GridFilter {
    QList<FilterCondition> conditions;
    QString description; // what the grid's filter bar says

    bool isEmpty() const { return conditions.isEmpty(); }
    // Whether a row of `dataset` meets every condition.
    bool accepts(const db::Dataset& dataset, const db::RowView& row) const;
};

// The conditions as SQL: `where` is "(...) and (...)" over the expressions
// `expressionOf` gives for the fields (empty when there is no condition),
// `params` the values to bind (typed program values: QDate, Money, bool,
// qlonglong, QString), named after `prefix`.
struct SqlFilter {
    QString where;
    QVariantMap params;
};
SqlFilter toSql(const GridFilter& filter, const db::Dataset& dataset,
                const std::function<QString(const QString& field)>& expressionOf,
                const QString& prefix = QStringLiteral("filtre"));

// Replaces the grid's row filter with this one (an empty filter clears it).
// Checks every condition first: a condition that cannot be kept throws and
// leaves the grid as it was.
void setGridFilter(DataGrid& grid, const GridFilter& filter);
// The filter the grid applies now: empty when it shows every row (its
// "Effacer" cleared it, or none was set); nullopt when its row filter was set
// another way (a bare predicate), which no query can reproduce.
std::optional<GridFilter> gridFilter(const DataGrid& grid);

} // namespace tulm::widgets

Q_DECLARE_METATYPE(tulm::widgets::GridFilter)
