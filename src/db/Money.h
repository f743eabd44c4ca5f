#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace tulm::db {

// A fixed-point currency amount: a signed count of ten-thousandths (four
// decimals, as the database stores it). All arithmetic is integer; products
// and quotients go through 128-bit intermediates and are rounded half to even
// by an explicit choice of precision. No floating point ever touches an amount.
class Money {
public:
    static constexpr std::int64_t Scale = 10000;

    // To the cent, to four decimals, or to whole units (a stamp duty).
    enum class Round { Cent, FourDecimals, Units };

    constexpr Money() = default;

    static constexpr Money fromRaw(std::int64_t tenThousandths) { return Money(tenThousandths); }
    static constexpr Money fromUnits(std::int64_t units) { return Money(units * Scale); }
    // 1234 cents -> 12.34
    static constexpr Money fromCents(std::int64_t cents) { return Money(cents * 100); }

    // Parses "1234", "-12.5", "1 234,56", "12.3456". Blanks (also non-breaking)
    // are ignored; "," or "." is the decimal mark. More than four decimals are
    // rounded half to even, however many there are. Returns nothing for empty
    // or malformed text and for an amount beyond what a Money holds.
    static std::optional<Money> parse(QStringView text);

    constexpr std::int64_t raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return m_raw < 0; }

    // Whole units, truncated toward zero, and the remaining ten-thousandths.
    constexpr std::int64_t units() const { return m_raw / Scale; }
    constexpr std::int64_t fraction() const { return m_raw % Scale; }

    Money rounded(Round r) const;

    constexpr Money operator-() const { return Money(-m_raw); }
    constexpr Money operator+(Money o) const { return Money(m_raw + o.m_raw); }
    constexpr Money operator-(Money o) const { return Money(m_raw - o.m_raw); }
    constexpr Money& operator+=(Money o) { m_raw += o.m_raw; return *this; }
    constexpr Money& operator-=(Money o) { m_raw -= o.m_raw; return *this; }
    constexpr Money operator*(std::int64_t n) const { return Money(m_raw * n); }

    // this x other (both four-decimal values), rounded as asked.
    Money times(Money other, Round r) const;
    // this x rate / 100, the rate being a percentage (19 means 19 %).
    Money percent(Money rate, Round r) const;
    // this / n, rounded as asked; n must not be zero.
    Money dividedBy(std::int64_t n, Round r) const;
    // this / other as a value (for ratios), rounded as asked; other must not be zero.
    Money dividedBy(Money other, Round r) const;

    friend constexpr auto operator<=>(Money a, Money b) = default;
    friend constexpr bool operator==(Money a, Money b) = default;

    // Plain text with "." as decimal mark and no grouping: "-1234.50".
    QString toString(int decimals = 2) const;

private:
    constexpr explicit Money(std::int64_t raw) : m_raw(raw) {}
    std::int64_t m_raw = 0;
};

// Divides a 128-bit value by a positive divisor, rounding half to even.
std::int64_t divideHalfEven(__int128 numerator, __int128 divisor);

} // namespace tulm::db

Q_DECLARE_METATYPE(tulm::db::Money)
