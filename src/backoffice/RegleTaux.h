#pragma once

#include "db/Money.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// The recovery rate: what was collected over what was claimed, as a
// percentage. The sums come from the server; the rate, its colour band and
// the ranking's order are worked out here from the exact integers of Money,
// never in floating point.
namespace tulm::backoffice {

// How every rate is shown, the report engine's own number pattern.
inline const QString FormatTaux = QStringLiteral("###.00%");

// 100 × paiements / creances, rounded once to the cent (half to even);
// empty when there is no claim or the claims sum to 0. Payments that are
// absent count as 0.
std::optional<db::Money> taux(const std::optional<db::Money>& paiements, const std::optional<db::Money>& creances);

// A rate as the windows show it ("12.35%", ".00%"); empty for no rate.
QString texteTaux(const std::optional<db::Money>& taux);

// The colour bands of the agents' ranking, on the exact ratio, each bound
// strict: above 30 %, else above 10 %, else above 5 %, else the rest.
enum class BandeTaux { Vert, Jaune, RougeClair, Rouge };
BandeTaux bandeTaux(db::Money paiements, db::Money creances); // creances above 0
QColor couleurBande(BandeTaux bande);

// One agent of the ranking: the total claim of the agent's files with a
// positive claim, and what was settled on them.
struct RangAgent {
    QString utilisateur;
    db::Money paiements;
    db::Money creances;
    bool operator==(const RangAgent&) const = default;
};

// Rate descending on the exact ratios; equal rates by agent name.
void classer(std::vector<RangAgent>& agents);

} // namespace tulm::backoffice
