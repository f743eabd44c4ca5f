#include "core/CURRTODAFR.h"

#include "widgets/Messages.h"

#include <array>

namespace tulm::core {

namespace {

// Every word carries its leading blank so that words join by concatenation.
constexpr std::array<const char16_t*, 20> Units = {
    u"", u" un", u" deux", u" trois", u" quatre", u" cinq", u" six", u" sept", u" huit", u" neuf",
    u" dix", u" onze", u" douze", u" treize", u" quatorze", u" quinze", u" seize", u" dix-sept",
    u" dix-huit", u" dix-neuf"};
// By the tens digit; the seventies and nineties are built on 60 and 80.
constexpr std::array<const char16_t*, 9> Tens = {
    u"", u"", u" vingt", u" trente", u" quarante", u" cinquante", u" soixante", u"", u" quatre-vingt"};
// By the number of three-digit groups that follow. No plural "s" anywhere.
constexpr std::array<const char16_t*, 5> Scale = {u" cent", u" mille", u" million", u" milliard", u" billion"};

constexpr int MaxDigits = 15;

QString unit(int v) { return QString::fromUtf16(Units[size_t(v)]); }
// The unit word joined by a hyphen: "dix" in "soixante-dix".
QString hyphened(int v) { return u'-' + unit(v).mid(1); }

// Words of a number of one or two digits ("05", "00" gives nothing).
QString deuxChiffresEnLettres(QStringView t)
{
    const int v = t.toInt();
    const int d1 = v / 10;
    const int d2 = v % 10;
    if (v < 20)
        return unit(v);
    if (v < 70) {
        const QString tens = QString::fromUtf16(Tens[size_t(d1)]);
        if (d2 == 0)
            return tens;
        if (d2 == 1)
            return tens + u" et" + unit(1);
        return tens + hyphened(d2);
    }
    if (v < 80)
        return QString::fromUtf16(Tens[6]) + hyphened(v - 60);
    if (v == 80)
        return QString::fromUtf16(Tens[8]);
    return QString::fromUtf16(Tens[8]) + hyphened(v - 80);
}

// Words of a whole number given as decimal digits without leading zeros,
// each word with its leading blank; "0" gives nothing.
QString entierEnLettres(const QString& s)
{
    const qsizetype length = s.size();
    const qsizetype groups = length / 3;
    const qsizetype lead = length - 3 * groups;
    QString words;
    if (lead > 0) {
        const QStringView t = QStringView(s).left(lead);
        words = deuxChiffresEnLettres(t);
        if (t == u"1" && groups == 1)
            words = QString::fromUtf16(Scale[1]); // mille, not un mille
        else if (length > 2)
            words += QString::fromUtf16(Scale[size_t(groups)]);
    }
    for (qsizetype k = groups; k >= 1; --k) {
        const QStringView c = QStringView(s).mid(lead + 3 * (groups - k), 3);
        const int h = c[0].unicode() - u'0';
        if (h == 1)
            words += QString::fromUtf16(Scale[0]);
        else if (h > 1)
            words += unit(h) + QString::fromUtf16(Scale[0]);
        // 201 000 is deux cent un mille, but 1 001 000 is un million mille.
        if (!(k == 2 && c == u"001"))
            words += deuxChiffresEnLettres(c.mid(1));
        if (k > 1 && c != u"000")
            words += QString::fromUtf16(Scale[size_t(k - 1)]);
    }
    return words;
}

} // namespace

std::optional<QString> montantEnLettresTexte(db::Money amount, const QString& currency)
{
    if (amount.isNegative())
        return currency;
    qint64 whole = amount.units();
    const qint64 fraction = amount.fraction(); // ten-thousandths
    // Cents only with a currency word, rounded half up to the hundredth.
    // From .995 on they would make 100 cents: those carry into the whole
    // part instead, so 0.996 is written "Un Dinars".
    bool withCents = !currency.isEmpty() && fraction > 0;
    const qint64 cents = (fraction + 50) / 100;
    if (withCents && cents == 100) {
        ++whole;
        withCents = false;
    }
    // Money cannot hold 10^15 today; the limit of the word tables stays
    // checked should the amount type ever widen.
    const QString digits = QString::number(whole);
    if (digits.size() > MaxDigits)
        return std::nullopt;
    QString words = entierEnLettres(digits);
    if (currency.isEmpty())
        return words;
    words.remove(0, 1);
    if (!words.isEmpty())
        words[0] = words[0].toUpper();
    words += currency;
    if (withCents)
        words += QStringLiteral(", et %1 cts.").arg(cents, 2, 10, QLatin1Char('0'));
    return words;
}

void MontantEnLettres(const QString& currency, QString& result, db::Money amount)
{
    if (std::optional<QString> text = montantEnLettresTexte(amount, currency))
        result = *text;
    else
        widgets::Messages::information(QStringLiteral("Valeur incorrecte "));
}

} // namespace tulm::core
