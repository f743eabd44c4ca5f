/*
 * Turns amounts into exact ten-thousandths and back, with one rounding rule for the arithmetic,
 * the parsing and the text. The multiplying, dividing and rounding methods build a 128-bit
 * numerator and divisor and hand them to roundRaw, which picks the step and calls divideHalfEven;
 * toString calls divideHalfEven directly. Parsing works digit by digit and applies the same
 * half-to-even rule itself, returning nothing on bad input where the division throws.
 */
#include "db/Money.h"

#include <limits>
#include <stdexcept>

namespace tulm::db {

// A tie goes to the even quotient: 5 / 2 gives 2, 7 / 2 gives 4 and -7 / 2 gives -4.
std::int64_t divideHalfEven(__int128 numerator, __int128 divisor)
{
    if (divisor == 0)
        throw std::domain_error("division by zero");
    // A Money divisor may be negative; flipping both signs keeps the quotient and lets the
    // remainder test assume a positive divisor.
    if (divisor < 0) {
        numerator = -numerator;
        divisor = -divisor;
    }
    const bool negative = numerator < 0;
    __int128 n = negative ? -numerator : numerator;
    __int128 q = n / divisor;
    const __int128 r = n % divisor;
    const __int128 twice = r * 2;
    if (twice > divisor || (twice == divisor && (q % 2) != 0))
        ++q;
    if (negative)
        q = -q;
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
        throw std::overflow_error("amount out of range");
    return static_cast<std::int64_t>(q);
}

namespace {
constexpr std::int64_t stepOf(Money::Round r)
{
    switch (r) {
    case Money::Round::Units:
        return Money::Scale;
    case Money::Round::Cent:
        return 100;
    case Money::Round::FourDecimals:
        break;
    }
    return 1;
}

std::int64_t roundRaw(__int128 value, __int128 divisor, Money::Round r)
{
    // value / divisor gives ten-thousandths; round to the precision asked.
    const std::int64_t step = stepOf(r);
    // The step joins the divisor so that rounding happens once. An exact 1.005004 becomes 1.01 to
    // the cent; going through four decimals first would make it a tie, 1.0050, and give 1.00.
    return divideHalfEven(value, divisor * step) * step;
}
} // namespace

Money Money::rounded(Round r) const
{
    return Money(roundRaw(m_raw, 1, r));
}

Money Money::times(Money other, Round r) const
{
    return Money(roundRaw(static_cast<__int128>(m_raw) * other.m_raw, Scale, r));
}

Money Money::percent(Money rate, Round r) const
{
    // Scale removes the factor the product holds twice, 100 the percentage: 19 % of 12.34 is
    // 123400 * 190000 / 1000000 = 23446, so 2.34 to the cent.
    return Money(roundRaw(static_cast<__int128>(m_raw) * rate.m_raw, static_cast<__int128>(Scale) * 100, r));
}

Money Money::dividedBy(std::int64_t n, Round r) const
{
    return Money(roundRaw(m_raw, n, r));
}

Money Money::dividedBy(Money other, Round r) const
{
    // The two scales cancel in the quotient, so the numerator is scaled once more: 1 / 3 gives
    // 100000000 / 30000, then 3333.
    return Money(roundRaw(static_cast<__int128>(m_raw) * Scale, other.m_raw, r));
}

std::optional<Money> Money::parse(QStringView text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F))
            continue;
        digits.append(c);
    }
    if (digits.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (digits[0] == u'-' || digits[0] == u'+') {
        negative = digits[0] == u'-';
        i = 1;
    }
    // The magnitude in ten-thousandths, the first decimal beyond the fourth,
    // and whether any non-zero decimal follows that one (for half to even).
    constexpr __int128 Limit = static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 1;
    __int128 magnitude = 0;
    int fracDigits = 0;
    int nextDigit = 0;
    bool beyond = false;
    bool seenMark = false;
    bool any = false;
    for (; i < digits.size(); ++i) {
        const QChar c = digits[i];
        if (c == u'.' || c == u',') {
            if (seenMark)
                return std::nullopt;
            seenMark = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        any = true;
        const int d = c.unicode() - u'0';
        if (!seenMark) {
            magnitude = magnitude * 10 + d * Scale;
            // Checked at each digit, so a long input stops before the 128-bit value can overflow.
            if (magnitude > Limit)
                return std::nullopt;
        } else if (fracDigits < 4) {
            std::int64_t place = Scale;
            for (int k = 0; k <= fracDigits; ++k)
                place /= 10;
            magnitude += d * place;
            ++fracDigits;
        } else if (fracDigits == 4) {
            nextDigit = d;
            ++fracDigits;
        } else if (d != 0) {
            beyond = true;
        }
    }
    if (!any)
        return std::nullopt;
    // 0.00005 stays at 0, 0.00015 becomes 0.0002, and 0.000050001 is past the tie and becomes
    // 0.0001.
    if (nextDigit > 5 || (nextDigit == 5 && (beyond || magnitude % 2 != 0)))
        ++magnitude;
    // The int64 range: one more ten-thousandth below zero than above.
    if (magnitude > (negative ? Limit : Limit - 1))
        return std::nullopt;
    return Money(static_cast<std::int64_t>(negative ? -magnitude : magnitude));
}

QString Money::toString(int decimals) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    std::int64_t step = 1;
    for (int k = decimals; k < 4; ++k)
        step *= 10;
    const std::int64_t scaled = divideHalfEven(m_raw, step); // value in units of 10^-decimals
    // The sign is read after rounding, so -0.004 prints as 0.00 without a minus.
    const bool negative = scaled < 0;
    // Unsigned subtraction gives the magnitude even of the lowest int64, which has no positive
    // counterpart.
    const unsigned long long mag = negative ? 0ULL - static_cast<unsigned long long>(scaled)
                                            : static_cast<unsigned long long>(scaled);
    unsigned long long div = 1;
    for (int k = 0; k < decimals; ++k)
        div *= 10;
    QString out = QString::number(mag / div);
    if (decimals > 0)
        out += u'.' + QStringLiteral("%1").arg(mag % div, decimals, 10, QLatin1Char('0'));
    if (negative)
        out.prepend(u'-');
    return out;
}

} // namespace tulm::db
