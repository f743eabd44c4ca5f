#pragma once

#include "db/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The rules of the cash book, free of any window or query: what a movement
// needs before it is validated, whether the cash box holds enough, which way
// the money goes and which movements a filter keeps.
namespace tulm::backoffice {

// The cash box: the only account whose balance is enforced, and the one that
// cannot be deleted. The comparison is exact (an account "caisse" is an
// ordinary account).
inline const QString Caisse = QStringLiteral("CAISSE");
inline const QString SensEncaissement = QStringLiteral("Encaissement");
inline const QString SensDecaissement = QStringLiteral("Décaissement");

bool estCaisse(const QString& compte);

// What the user typed on a pending movement, as validation reads it.
struct MouvementSaisi {
    QDateTime date;
    QString categorie;
    QString compte;
    std::optional<db::Money> montant; // nothing when the box is empty
};

// The first field missing, in the order validation checks them.
enum class Manque { Rien, Date, Categorie, Compte, Montant };

// The first missing field; a negative amount counts as a missing one (an
// amount is always positive, the direction gives the sign).
Manque premierManque(const MouvementSaisi& m);
// The message of a missing field ("Saisie la date", ...), empty for Rien.
QString messageManque(Manque manque);
// The field a missing value sends the focus to.
QString champManque(Manque manque);

// Whether validating takes the movement through: a cash-out from the cash
// box may not take more than its validated balance (equal passes); money in,
// and every other account, are never checked.
bool caisseSuffit(const QString& compte, bool categorieEncaissement, db::Money montant, db::Money soldeCompte);
inline const QString MessageCaisseVide = QStringLiteral("ATTENTION MERCI D'ALIMENTER VOTRE CAISSE");

// The direction a category gives a movement.
QString sensDeCategorie(bool categorieEncaissement);

// The filter of the cash book's list: by direction, by date (both days
// included, whatever the time of the movement), or both; nothing ticked
// keeps every movement.
struct FiltreMouvements {
    bool parSens = false;
    QString sens;
    bool parDate = false;
    QDate du;
    QDate au;

    bool actif() const { return parSens || parDate; }
    bool garde(const QString& sensMouvement, const QDateTime& date) const;
    QString description() const;
};

} // namespace tulm::backoffice
