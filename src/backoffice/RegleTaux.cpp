/*
 * Turns payments and claims into a rate, a colour band and a ranking. Only the displayed rate is
 * rounded, in taux(); bandeTaux() and classer() compare the raw integers by cross products, so two
 * agents shown with the same rate can still rank apart.
 */
#include "backoffice/RegleTaux.h"

#include "report/ReportExpression.h"

#include <algorithm>

using tulm::db::Money;

namespace tulm::backoffice {

namespace {

// a / b against c / d (b and d above 0), by cross products in 128 bits.
int comparer(Money a, Money b, Money c, Money d)
{
    // a / b < c / d is the same as a × d < c × b only because b and d are positive; the product of
    // two raw amounts can exceed 64 bits.
    const __int128 gauche = static_cast<__int128>(a.raw()) * d.raw();
    const __int128 droite = static_cast<__int128>(c.raw()) * b.raw();
    return gauche < droite ? -1 : (gauche > droite ? 1 : 0);
}

// 100 × paiements / creances above `pourcent` %.
bool audessus(Money paiements, Money creances, int pourcent)
{
    // Both sides carry the same scale, which cancels out. Exactly 30 paid on 100 gives 3000 >
    // 3000, false, so it falls to the next band.
    return static_cast<__int128>(paiements.raw()) * 100 > static_cast<__int128>(creances.raw()) * pourcent;
}

} // namespace

std::optional<Money> taux(const std::optional<Money>& paiements, const std::optional<Money>& creances)
{
    if (!creances || creances->isZero())
        return std::nullopt;
    // The 100 in the divisor below brings ten-thousandths down to cents: 1 paid on 8 gives 1250
    // cents, 12.50.
    const Money p = paiements.value_or(Money());
    // Percent in ten-thousandths: p × 100 × Scale / c, rounded once to the cent.
    const std::int64_t cents =
        db::divideHalfEven(static_cast<__int128>(p.raw()) * 100 * Money::Scale, static_cast<__int128>(creances->raw()) * 100);
    return Money::fromCents(cents);
}

QString texteTaux(const std::optional<Money>& t)
{
    return t ? report::formatValue(QVariant::fromValue(*t), FormatTaux) : QString();
}

BandeTaux bandeTaux(Money paiements, Money creances)
{
    // Highest bound first: each later test relies on the earlier ones having failed.
    if (audessus(paiements, creances, 30))
        return BandeTaux::Vert;
    if (audessus(paiements, creances, 10))
        return BandeTaux::Jaune;
    if (audessus(paiements, creances, 5))
        return BandeTaux::RougeClair;
    return BandeTaux::Rouge;
}

QColor couleurBande(BandeTaux bande)
{
    switch (bande) {
    case BandeTaux::Vert: return QColor(183, 255, 183);
    case BandeTaux::Jaune: return QColor(255, 255, 191);
    case BandeTaux::RougeClair: return QColor(255, 202, 202);
    case BandeTaux::Rouge: break;
    }
    return QColor(255, 0, 0);
}

void classer(std::vector<RangAgent>& agents)
{
    std::stable_sort(agents.begin(), agents.end(), [](const RangAgent& x, const RangAgent& y) {
        const int c = comparer(x.paiements, x.creances, y.paiements, y.creances);
        if (c != 0)
            return c > 0;
        return x.utilisateur < y.utilisateur;
    });
}

} // namespace tulm::backoffice
