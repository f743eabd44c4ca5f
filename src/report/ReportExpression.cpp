/*
 * Reads report texts with bracketed expressions and writes values as text; it computes no
 * expression itself. TextTemplate::parse walks the text, collects literals and hands each bracket
 * to Parser, the two passing the reading position back and forth. The second half is independent
 * of that: formatValue picks a number pattern, a French date format or the plain form according to
 * the format and the value's type. Text or patterns that do not parse are reported by an empty
 * optional or an error text, not by an exception.
 */
#include "report/ReportExpression.h"

#include "db/Money.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace tulm::report {

using namespace Qt::StringLiterals;

namespace {

// Letters of any script count, so an accented name such as Société is accepted; a digit may follow
// but not start a name.
bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Recursive descent over the inside of one pair of brackets.
class Parser {
public:
    // Keeps only a view, so the text must outlive the parser.
    explicit Parser(QStringView s) : m_s(s) {}

    // Parses from the current position up to the closing ']' (consumed).
    std::optional<Expression> expression()
    {
        skipBlanks();
        const QString name = identifier();
        if (name.isEmpty())
            return {};
        skipBlanks();
        Expression e;
        // The character after the name is tested before the keywords, so a dataset may itself be
        // called Date or Page: Date."Jour" is a field, Date alone is the keyword. Keywords are
        // compared without regard to case.
        if (peek() == u'.') {
            ++m_pos;
            if (!fieldRef(name, e))
                return {};
        } else if (peek() == u'(') {
            ++m_pos;
            if (!aggregate(name, e))
                return {};
        } else if (name.compare(u"Page"_s, Qt::CaseInsensitive) == 0) {
            e.kind = Expression::Kind::Page;
        } else if (name.compare(u"TotalPages"_s, Qt::CaseInsensitive) == 0) {
            e.kind = Expression::Kind::TotalPages;
        } else if (name.compare(u"Line"_s, Qt::CaseInsensitive) == 0) {
            e.kind = Expression::Kind::Line;
        } else if (name.compare(u"Date"_s, Qt::CaseInsensitive) == 0) {
            e.kind = Expression::Kind::Date;
        } else {
            return {};
        }
        skipBlanks();
        // Anything left before the bracket makes the whole expression invalid, as in [Page 2].
        // After a failure the position stays where reading stopped and has no further meaning.
        if (peek() != u']')
            return {};
        ++m_pos;
        return e;
    }

    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype p) { m_pos = p; }

private:
    // Past the end this gives a null character, which equals none of the marks tested for; the
    // callers need no separate check for text that breaks off.
    QChar peek() const { return m_pos < m_s.size() ? m_s[m_pos] : QChar(); }
    void skipBlanks()
    {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace())
            ++m_pos;
    }
    // Returns an empty string and leaves the position alone when no name starts here; callers
    // treat that as an error.
    QString identifier()
    {
        const qsizetype start = m_pos;
        if (m_pos < m_s.size() && isNameStart(m_s[m_pos])) {
            ++m_pos;
            while (m_pos < m_s.size() && isNameChar(m_s[m_pos]))
                ++m_pos;
        }
        return m_s.mid(start, m_pos - start).toString();
    }
    // After "Dataset.": a double-quoted field name.
    bool fieldRef(const QString& dataset, Expression& e)
    {
        skipBlanks();
        if (peek() != u'"')
            return false;
        // Everything up to the next quote belongs to the name, including blanks and ']', so
        // [Ventes."Montant [HT]"] is one field. There is no escape for a quote inside a name, and
        // an empty name is refused.
        const qsizetype start = ++m_pos;
        while (m_pos < m_s.size() && m_s[m_pos] != u'"')
            ++m_pos;
        if (m_pos >= m_s.size() || m_pos == start)
            return false;
        e.kind = Expression::Kind::Field;
        e.dataset = dataset;
        e.field = m_s.mid(start, m_pos - start).toString();
        ++m_pos;
        return true;
    }
    // After "SUM(" or "COUNT(": the arguments and the closing parenthesis.
    bool aggregate(const QString& name, Expression& e)
    {
        // Accepts SUM(Dataset."Field"), SUM(Dataset."Field", Band) and COUNT(Band). The band is
        // optional for a sum, where its absence leaves e.band empty, but required for a count.
        skipBlanks();
        if (name.compare(u"SUM"_s, Qt::CaseInsensitive) == 0) {
            const QString dataset = identifier();
            if (dataset.isEmpty())
                return false;
            skipBlanks();
            if (peek() != u'.')
                return false;
            ++m_pos;
            if (!fieldRef(dataset, e))
                return false;
            // Must follow fieldRef, which fills in dataset and field but also sets the kind to
            // Field.
            e.kind = Expression::Kind::Sum;
            skipBlanks();
            if (peek() == u',') {
                ++m_pos;
                skipBlanks();
                e.band = identifier();
                if (e.band.isEmpty())
                    return false;
                skipBlanks();
            }
        } else if (name.compare(u"COUNT"_s, Qt::CaseInsensitive) == 0) {
            e.kind = Expression::Kind::Count;
            e.band = identifier();
            if (e.band.isEmpty())
                return false;
            skipBlanks();
        } else {
            return false;
        }
        if (peek() != u')')
            return false;
        ++m_pos;
        return true;
    }

    QStringView m_s;
    qsizetype m_pos = 0;
};

// A number pattern split into its parts: prefix, digits, suffix.
struct NumberPattern {
    // For "# ##0.00 €" the suffix is " €", minInt 1, minDec 2, maxDec 2 and grouping is on. Values
    // are rounded to maxDec; zeros beyond minDec are then dropped.
    QString prefix, suffix;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool grouping = false;
};

std::optional<NumberPattern> parseNumberPattern(QStringView f)
{
    // The span from the first to the last '#' or '0' is the number, and what lies outside is
    // literal text. Inside it only those two, blanks before the point and one point are allowed,
    // so "0-0" is refused.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == u'#' || f[i] == u'0') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return {};
    // ".00" has decimals only: the point belongs to the number.
    if (first > 0 && f[first - 1] == u'.')
        --first;
    NumberPattern p;
    p.prefix = f.left(first).toString();
    p.suffix = f.mid(last + 1).toString();
    const QStringView core = f.mid(first, last - first + 1);
    const qsizetype dot = core.indexOf(u'.');
    const QStringView intPart = dot < 0 ? core : core.left(dot);
    const QStringView decPart = dot < 0 ? QStringView() : core.mid(dot + 1);
    for (QChar c : intPart) {
        if (c == u'0')
            ++p.minInt;
        else if (c == u' ')
            p.grouping = true;
        else if (c != u'#')
            return {};
    }
    for (qsizetype i = 0; i < decPart.size(); ++i) {
        // The last '0' decides, whatever precedes it: "0.0##" requires 1 decimal and allows 3,
        // while "0.#0" requires 2.
        if (decPart[i] == u'0')
            p.minDec = int(i) + 1;
        else if (decPart[i] != u'#')
            return {};
    }
    p.maxDec = int(decPart.size());
    if (p.maxDec > 10)
        return {};
    return p;
}

// Writes sign, integer digits and decimal digits (already rounded to
// pattern.maxDec decimals) the way the pattern asks.
QString applyNumberPattern(const NumberPattern& p, bool negative, QString intDigits, QString decDigits)
{
    // A zero integer part ends up empty, so only the pattern's own zeros bring it back: 0.5 gives
    // ".5" with "#.##" and "0.5" with "0.##".
    while (intDigits.size() > 1 && intDigits.startsWith(u'0'))
        intDigits.remove(0, 1);
    if (intDigits == u"0"_s)
        intDigits.clear();
    // First filled to maxDec, because whole numbers arrive without decimals and money with at most
    // four, then cut back to minDec. With "0.0##" the value 5 goes through "000" to "0" and is
    // written "5.0".
    while (decDigits.size() < p.maxDec)
        decDigits += u'0';
    while (decDigits.size() > p.minDec && decDigits.endsWith(u'0'))
        decDigits.chop(1);
    // Decided before the padding with zeros, which would make the integer part look filled. It
    // suppresses the minus of a value that rounds to nothing: -0.004 under "0.00" is "0.00".
    const bool zero = intDigits.isEmpty() && std::all_of(decDigits.begin(), decDigits.end(),
                                                         [](QChar c) { return c == u'0'; });
    while (intDigits.size() < p.minInt)
        intDigits.prepend(u'0');
    // Works from the right, so earlier insertions do not shift later ones: "1234567" becomes "1234
    // 567", then "1 234 567". Padding zeros are grouped too: 5 under "0 000" is "0 005".
    if (p.grouping) {
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, u' ');
    }
    // The minus stands between the prefix and the digits. A zero under "#" leaves just prefix and
    // suffix.
    QString out = p.prefix;
    if (negative && !zero)
        out += u'-';
    out += intDigits;
    if (!decDigits.isEmpty())
        out += u'.' + decDigits;
    return out + p.suffix;
}

bool isMoney(const QVariant& v) { return v.metaType() == QMetaType::fromType<db::Money>(); }

// Bool is not in the list, so a truth value under a number format is written in its plain form.
bool isIntegral(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

QString formatNumber(const QVariant& value, const NumberPattern& p)
{
    if (isMoney(value)) {
        const db::Money m = value.value<db::Money>();
        // Money keeps four decimals: more are only zeros.
        QString text = m.toString(std::min(p.maxDec, 4));
        const bool negative = text.startsWith(u'-');
        if (negative)
            text.remove(0, 1);
        const qsizetype dot = text.indexOf(u'.');
        return applyNumberPattern(p, negative, dot < 0 ? text : text.left(dot),
                                  dot < 0 ? QString() : text.mid(dot + 1));
    }
    if (isIntegral(value)) {
        const qlonglong n = value.toLongLong();
        // The sign is taken off the text instead of negating the number, which would overflow for
        // the smallest 64-bit value.
        QString digits = QString::number(n);
        const bool negative = digits.startsWith(u'-');
        if (negative)
            digits.remove(0, 1);
        return applyNumberPattern(p, negative, digits, QString());
    }
    const double d = value.toDouble();
    // Infinity and NaN have no digits to lay out and are written without the pattern.
    if (!std::isfinite(d))
        return QString::number(d);
    // The fixed notation avoids an exponent, which the split at the point could not handle. The
    // absolute value keeps the sign out of the text; it is passed separately as d < 0.
    QString text = QString::number(std::fabs(d), 'f', p.maxDec);
    const qsizetype dot = text.indexOf(u'.');
    return applyNumberPattern(p, d < 0, dot < 0 ? text : text.left(dot),
                              dot < 0 ? QString() : text.mid(dot + 1));
}

// The form used without a format, and the fallback when a format does not suit the value. Money
// gets two decimals; an invalid or null value gives an empty text.
QString plain(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (isMoney(value))
        return value.value<db::Money>().toString(2);
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(u"dd/MM/yyyy"_s);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(u"dd/MM/yyyy HH:mm:ss"_s);
    case QMetaType::QTime:
        return value.toTime().toString(u"HH:mm:ss"_s);
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written "0.3".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return {}; // a blob is never written as text
    default:
        return value.toString();
    }
}

} // namespace

QString Expression::toString() const
{
    // The lambda hides the member of the same name, hence this->field inside it. The text comes
    // without brackets and with the keywords in their standard spelling, so an expression read as
    // "page" is written "Page".
    const auto field = [this] { return QString(dataset + u".\""_s + this->field + u"\""_s); };
    switch (kind) {
    case Kind::Field: return field();
    case Kind::Page: return u"Page"_s;
    case Kind::TotalPages: return u"TotalPages"_s;
    case Kind::Line: return u"Line"_s;
    case Kind::Date: return u"Date"_s;
    case Kind::Sum: return u"SUM("_s + field() + (band.isEmpty() ? QString() : QString(u", "_s + band)) + u")"_s;
    case Kind::Count: return u"COUNT("_s + band + u")"_s;
    }
    return {};
}

// "Page [Page]/[TotalPages]" becomes four segments: "Page ", the page number, "/" and the page
// count. A ']' outside an expression is ordinary text. The first invalid expression ends the parse
// with an empty result.
std::optional<TextTemplate> TextTemplate::parse(QStringView text, QString* error)
{
    TextTemplate t;
    QString literal;
    Parser parser(text);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        // Must be tested before the parser is called: a doubled bracket stands for one literal
        // '[', so "[[Page]" is the text "[Page]".
        if (i + 1 < text.size() && text[i + 1] == u'[') {
            literal += u'[';
            i += 2;
            continue;
        }
        parser.setPos(i + 1);
        std::optional<Expression> e = parser.expression();
        if (!e) {
            if (error) {
                // Quotes the faulty part from its '[' to the next ']', or to the end of the text
                // if there is none, cut at 200 characters.
                qsizetype end = text.indexOf(u']', i);
                end = end < 0 ? text.size() : end + 1;
                *error = u"Expression invalide : %1"_s.arg(text.mid(i, std::min<qsizetype>(end - i, 200)));
            }
            return {};
        }
        // Skipped when two expressions touch or one opens the text, so no empty literal is stored;
        // an empty text gives no segments.
        if (!literal.isEmpty())
            t.m_segments.append(Segment{literal, {}});
        literal.clear();
        t.m_segments.append(Segment{{}, std::move(e)});
        i = parser.pos();
    }
    if (!literal.isEmpty())
        t.m_segments.append(Segment{literal, {}});
    return t;
}

// In the order of the text, with repeated expressions kept.
QList<Expression> TextTemplate::expressions() const
{
    QList<Expression> out;
    for (const Segment& s : m_segments) {
        if (s.expr)
            out.append(*s.expr);
    }
    return out;
}

bool TextTemplate::isConstant() const
{
    return std::none_of(m_segments.begin(), m_segments.end(), [](const Segment& s) { return s.expr.has_value(); });
}

std::optional<Expression> parseFieldRef(QStringView ref)
{
    // Wrapping the reference in brackets reuses the one grammar. Exactly one segment of kind Field
    // is accepted, which rejects keywords, sums and input that closes the bracket early and goes
    // on.
    const auto parsed = TextTemplate::parse(QString(u'[' + ref.toString() + u']'));
    if (!parsed || parsed->segments().size() != 1 || !parsed->segments()[0].expr
        || parsed->segments()[0].expr->kind != Expression::Kind::Field)
        return {};
    return parsed->segments()[0].expr;
}

// A single '#' or '0' anywhere makes it a number format. checkFormat and formatValue both decide
// by this test, so they agree on what is treated as a date format.
bool isNumberFormat(QStringView format)
{
    return format.contains(u'#') || format.contains(u'0');
}

// An empty result means the format is accepted. Only number patterns are examined beyond their
// length; other formats pass as they are.
QString checkFormat(const QString& format)
{
    if (format.size() > 100)
        return u"Format trop long : %1"_s.arg(format.left(100));
    if (isNumberFormat(format) && !parseNumberPattern(format))
        return u"Format invalide : %1"_s.arg(format);
    return {};
}

QString formatValue(const QVariant& value, const QString& format)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (format.isEmpty())
        return plain(value);
    if (isNumberFormat(format)) {
        // A text or date under a number format is not converted but written plainly, as is a
        // number whose pattern does not parse.
        if (!isMoney(value) && !isIntegral(value) && !isFloating(value))
            return plain(value);
        const std::optional<NumberPattern> p = parseNumberPattern(format);
        return p ? formatNumber(value, *p) : plain(value);
    }
    // Fixed to French, so "MMMM" gives French month names whatever the system's language. Values
    // other than dates and times ignore such a format.
    static const QLocale french(QLocale::French);
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return french.toString(value.toDate(), format);
    case QMetaType::QDateTime:
        return french.toString(value.toDateTime(), format);
    case QMetaType::QTime:
        return french.toString(value.toTime(), format);
    default:
        return plain(value);
    }
}

} // namespace tulm::report
