/*
 * Turns a window's conditions into a row test for the grid or into SQL with bound values. Both
 * ways go first through checkedAll, which throws on a condition that can't be kept and converts
 * the values to the field's type, so that meets and toSql can use them as they are. setGridFilter
 * gives the grid a test over a shared Prepared and stores the checked filter as a property of the
 * grid, where gridFilter finds it again. A new operator needs a case in both meets and toSql, and
 * a rule in checked if it doesn't suit every type.
 */
#include "widgets/GridFilter.h"

#include "db/Dataset.h"
#include "widgets/DataGrid.h"

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using tulm::db::Money;
using tulm::db::Type;

namespace tulm::widgets {

namespace {

// Where the grid keeps the filter set through setGridFilter.
constexpr const char* FilterProperty = "tulmGridFilter";

using Op = FilterCondition::Op;

// Being noreturn, it lets typed end on a refusal without a value to return, and lets fieldOf use
// the index right after its test.
[[noreturn]] void refuse(const FilterCondition& c, const char* why)
{
    throw std::invalid_argument("grid filter on " + c.field.toStdString() + ": " + why);
}

bool isText(Type t)
{
    return t == Type::Text || t == Type::Memo;
}

bool ordering(Op op)
{
    return op == Op::Less || op == Op::LessOrEqual || op == Op::Greater || op == Op::GreaterOrEqual;
}

const db::FieldDef& fieldOf(const db::Dataset& d, const FilterCondition& c)
{
    const int i = d.fieldIndex(c.field);
    if (i < 0)
        refuse(c, "no such field");
    return d.field(i);
}

// A condition's value as a value of the field's type.
QVariant typed(const FilterCondition& c, const QVariant& v, Type type)
{
    // NULL is refused before the switch, because the conversions below would turn it into a plain
    // 0, false or empty text, which could then match real rows.
    if (!v.isValid() || v.isNull())
        refuse(c, "NULL value");
    switch (type) {
    case Type::Money:
        if (v.metaType() == QMetaType::fromType<Money>())
            return v;
        if (v.metaType().id() == QMetaType::QString) {
            if (const auto m = Money::parse(v.toString()))
                return QVariant::fromValue(*m);
            refuse(c, "not an amount");
        }
        // A double is refused rather than rounded, as an amount such as 0.10 has no exact binary
        // form. What remains is read as a whole number of units: 12 becomes a raw value of 12 *
        // Money::Scale.
        if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
            refuse(c, "an amount is never a double");
        return QVariant::fromValue(Money::fromRaw(v.toLongLong() * Money::Scale));
    case Type::Date:
        if (!v.toDate().isValid())
            refuse(c, "not a date");
        return v.toDate();
    case Type::DateTime:
        if (!v.toDateTime().isValid())
            refuse(c, "not a date and time");
        return v.toDateTime();
    case Type::Time:
        return v.toTime();
    case Type::Bool:
        return v.toBool();
    case Type::Integer:
    case Type::BigInt:
        return QVariant::fromValue<qlonglong>(v.toLongLong());
    case Type::Real:
        return v.toDouble();
    case Type::Text:
    case Type::Memo:
        return v.toString();
    case Type::Blob:
        break;
    }
    refuse(c, "a field that cannot be compared");
}

// A condition checked, its values typed.
FilterCondition checked(const db::Dataset& d, const FilterCondition& c)
{
    const Type type = fieldOf(d, c).type;
    if (ordering(c.op) && isText(type))
        refuse(c, "texts are not ordered");
    if (c.op == Op::Contains && !isText(type))
        refuse(c, "only a text contains a text");
    // meets and toSql call values.first() for these operators, which needs a list that isn't
    // empty; this test guarantees it. In takes any number of values, even none.
    if (c.op != Op::In && c.values.size() != 1)
        refuse(c, "one value expected");
    FilterCondition out = c;
    out.values.clear();
    for (const QVariant& v : c.values)
        out.values << typed(c, v, type);
    return out;
}

// a <=> b for two values of the same type (not texts).
int compare(const QVariant& a, const QVariant& b, Type type)
{
    // Needs nothing but < from the types. Booleans go in as 0 and 1, so false comes before true,
    // and the default case serves Integer and BigInt.
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case Type::Money: return cmp(a.value<Money>().raw(), b.value<Money>().raw());
    case Type::Date: return cmp(a.toDate(), b.toDate());
    case Type::DateTime: return cmp(a.toDateTime(), b.toDateTime());
    case Type::Time: return cmp(a.toTime(), b.toTime());
    case Type::Bool: return cmp(int(a.toBool()), int(b.toBool()));
    case Type::Real: return cmp(a.toDouble(), b.toDouble());
    default: return cmp(a.toLongLong(), b.toLongLong());
    }
}

bool equal(const QVariant& a, const QVariant& b, Type type)
{
    return isText(type) ? a.toString() == b.toString() : compare(a, b, type) == 0;
}

bool meets(const FilterCondition& c, const QVariant& value, Type type)
{
    // NULL fails before the operator is looked at, so NotEqual 5 turns down a NULL field just as x
    // <> 5 does in SQL.
    if (!value.isValid() || value.isNull())
        return false;
    switch (c.op) {
    case Op::Equal: return equal(value, c.values.first(), type);
    case Op::NotEqual: return !equal(value, c.values.first(), type);
    case Op::Less: return compare(value, c.values.first(), type) < 0;
    case Op::LessOrEqual: return compare(value, c.values.first(), type) <= 0;
    case Op::Greater: return compare(value, c.values.first(), type) > 0;
    case Op::GreaterOrEqual: return compare(value, c.values.first(), type) >= 0;
    case Op::In:
        // An empty list falls through to false, which toSql matches with 1 = 0.
        for (const QVariant& v : c.values)
            if (equal(value, v, type))
                return true;
        return false;
    case Op::Contains: return value.toString().contains(c.values.first().toString());
    }
    return false;
}

QList<FilterCondition> checkedAll(const GridFilter& filter, const db::Dataset& d)
{
    QList<FilterCondition> out;
    for (const FilterCondition& c : filter.conditions)
        out << checked(d, c);
    return out;
}

// Checked conditions with their fields' places and types, to test rows fast.
struct Prepared {
    struct Test {
        FilterCondition c;
        int index;
        Type type;
    };
    std::vector<Test> tests;

    // Index and type are looked up once here instead of for every row, so a Prepared holds good
    // only while the dataset keeps the same fields in the same places.
    Prepared(const GridFilter& filter, const db::Dataset& d)
    {
        for (const FilterCondition& c : checkedAll(filter, d))
            tests.push_back({c, d.fieldIndex(c.field), fieldOf(d, c).type});
    }
    bool accepts(const db::RowView& row) const
    {
        for (const Test& t : tests)
            if (!meets(t.c, row.value(t.index), t.type))
                return false;
        return true;
    }
};

} // namespace

bool GridFilter::accepts(const db::Dataset& dataset, const db::RowView& row) const
{
    // Checks and prepares the whole filter on each call, so it can throw. To test many rows, keep
    // one Prepared as setGridFilter does.
    return Prepared(*this, dataset).accepts(row);
}

SqlFilter toSql(const GridFilter& filter, const db::Dataset& dataset,
                const std::function<QString(const QString&)>& expressionOf, const QString& prefix)
{
    SqlFilter out;
    QStringList parts;
    const QList<FilterCondition> conditions = checkedAll(filter, dataset);
    for (int i = 0; i < conditions.size(); ++i) {
        const FilterCondition& c = conditions[i];
        const QString x = expressionOf(c.field);
        // With the prefix filtre, the condition at position 2 binds filtre2, and a list there
        // binds filtre2_0, filtre2_1 and so on. Two filters in one query need different prefixes,
        // or their names collide.
        const QString p = prefix + QString::number(i);
        auto bind = [&](const QString& name, const QVariant& v) -> QString {
            out.params.insert(name, v);
            return u':' + name;
        };
        QString sql;
        switch (c.op) {
        case Op::Equal: sql = x + u" = "_s + bind(p, c.values.first()); break;
        case Op::NotEqual: sql = x + u" <> "_s + bind(p, c.values.first()); break;
        case Op::Less: sql = x + u" < "_s + bind(p, c.values.first()); break;
        case Op::LessOrEqual: sql = x + u" <= "_s + bind(p, c.values.first()); break;
        case Op::Greater: sql = x + u" > "_s + bind(p, c.values.first()); break;
        case Op::GreaterOrEqual: sql = x + u" >= "_s + bind(p, c.values.first()); break;
        case Op::In: {
            // Standard SQL has no empty in (), so a condition that is false for every row stands
            // in for it.
            if (c.values.isEmpty()) {
                sql = u"1 = 0"_s;
                break;
            }
            QStringList names;
            for (int j = 0; j < c.values.size(); ++j)
                names << bind(p + u'_' + QString::number(j), c.values[j]);
            sql = x + u" in ("_s + names.join(u", "_s) + u')';
            break;
        }
        case Op::Contains: {
            // Exact, case included, on both engines and in the grid; no
            // pattern characters to escape. Every text contains "".
            const QString text = c.values.first().toString();
            // Taking the text out changes the value only where it occurs: without bc, abcabc
            // becomes aa and differs, while abd stays the same and is left out.
            if (text.isEmpty())
                sql = x + u" is not null"_s;
            else
                sql = u"replace("_s + x + u", "_s + bind(p, text) + u", '') <> "_s + x;
            break;
        }
        }
        // The brackets keep a condition whole whatever operators its expression holds.
        parts << u'(' + sql + u')';
    }
    out.where = parts.join(u" and "_s);
    return out;
}

void setGridFilter(DataGrid& grid, const GridFilter& filter)
{
    db::Dataset* d = grid.dataset();
    if (!d)
        throw std::logic_error("a grid without a dataset has no filter");
    // Worked on as a copy, so a throw comes before the grid is touched. The copy holds typed
    // values, which pass unchanged through the second check that Prepared makes.
    GridFilter ready = filter;
    ready.conditions = checkedAll(filter, *d);
    if (ready.isEmpty()) {
        grid.setProperty(FilterProperty, QVariant());
        grid.clearRowFilter();
        return;
    }
    grid.setProperty(FilterProperty, QVariant::fromValue(ready));
    // Copies of this function share one Prepared instead of each copying the conditions.
    grid.setRowFilter(ready.description,
                      [prepared = std::make_shared<const Prepared>(ready, *d)](const db::RowView& row) {
                          return prepared->accepts(row);
                      });
}

std::optional<GridFilter> gridFilter(const DataGrid& grid)
{
    // Asked before the property is read, so a grid without a row filter gives an empty filter
    // whatever the property still holds.
    if (!grid.hasRowFilter())
        return GridFilter{};
    const QVariant v = grid.property(FilterProperty);
    if (!v.canConvert<GridFilter>())
        return std::nullopt;
    return v.value<GridFilter>();
}

} // namespace tulm::widgets
