#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace tulm::report {

// The whole expression language of a template. Text items hold literal text
// with expressions in square brackets; nothing but these forms exists, so a
// template can only substitute values and aggregate them, never run code:
//
//   [B_Client."Nom"]              a field of the current row of a dataset
//   [Page] [TotalPages]           page number, number of pages
//   [Line]                        1-based number of the row in its data band
//   [Date]                        today's date (the layout's clock)
//   [SUM(B_X."Montant", Band)]    sum of a field over the rows of data band
//   [SUM(B_X."Montant")]          ... "Band" (default: the data band over B_X)
//   [COUNT(Band)]                 number of rows of data band "Band"
//
// Names of datasets and bands are letters, digits and "_"; field names are in
// double quotes and may hold any character but a double quote. Keywords are
// case-insensitive. "[[" writes a literal "[". Anything else in brackets is
// refused when the template is read.
struct Expression {
    enum class Kind { Field, Page, TotalPages, Line, Date, Sum, Count };
    Kind kind = Kind::Field;
    QString dataset; // Field, Sum
    QString field;   // Field, Sum
    QString band;    // Sum (may be empty: the data band over dataset), Count

    bool isAggregate() const { return kind == Kind::Sum || kind == Kind::Count; }
    // The item's format applies to fields, sums and [Date]; the counters
    // [Page], [TotalPages], [Line] and COUNT are always written plainly, so
    // that "[COUNT(B)] lignes : [SUM(...)]" reads right under an amount format.
    bool takesFormat() const { return kind == Kind::Field || kind == Kind::Sum || kind == Kind::Date; }
    QString toString() const; // canonical source text, without brackets
    bool operator==(const Expression&) const = default;
};

// A text item's text, split into literal runs and expressions.
class TextTemplate {
public:
    struct Segment {
        QString literal;                // when expr is empty
        std::optional<Expression> expr;
        bool operator==(const Segment&) const = default;
    };

    // Parses text; on a syntax error returns nothing and sets *error to a
    // French message naming the faulty expression.
    static std::optional<TextTemplate> parse(QStringView text, QString* error = nullptr);

    const QList<Segment>& segments() const { return m_segments; }
    QList<Expression> expressions() const;
    bool isConstant() const; // no expression at all

    // Values come from resolve (the layout's current rows, page, aggregates);
    // each is written with formatValue(value, format) (see takesFormat()).
    template<class Resolve>
    QString evaluate(Resolve&& resolve, const QString& format) const;

private:
    QList<Segment> m_segments;
};

// Parses a bare field reference `Dataset."Field"` (a picture's blob field);
// nothing when ref is anything else.
std::optional<Expression> parseFieldRef(QStringView ref);

// --- formats -------------------------------------------------------------
// A format is either a number pattern or a date pattern, told apart by the
// "#" or "0" digit placeholders of number patterns:
//   "### ### ###.00"  digits grouped by three with a blank when the integer
//                     part holds a blank; "#" optional and "0" forced digits;
//                     after ".", "0" forced and "#" optional decimals
//   "###.00%"         text before and after the digits is kept as it stands
//                     (19 -> "19.00%": rates are stored as percentages)
//   "dd/MM/yyyy"      Qt date-time pattern (dd, MM, yyyy, HH, mm, ss, ...)
// Amounts (db::Money) are rounded half to even in integers, never through
// double; other numbers to the nearest decimal. A value whose
// type does not fit the format is written plainly.
//
// Plain writing (empty format): Money with two decimals "1234.50", dates
// "dd/MM/yyyy", date-times "dd/MM/yyyy HH:mm:ss", times "HH:mm:ss", booleans
// "True"/"False", numbers with "." as decimal mark, NULL as "".
QString formatValue(const QVariant& value, const QString& format);
bool isNumberFormat(QStringView format);
// Checks a format when a template is read; empty when valid, else a French message.
QString checkFormat(const QString& format);

template<class Resolve>
QString TextTemplate::evaluate(Resolve&& resolve, const QString& format) const
{
    QString out;
    for (const Segment& s : m_segments)
        out += s.expr ? formatValue(resolve(*s.expr), s.expr->takesFormat() ? format : QString()) : s.literal;
    return out;
}

} // namespace tulm::report
