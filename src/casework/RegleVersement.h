#pragma once

#include "db/Money.h"

#include <QList>
#include <QString>

// What the agency owes a client: the money its debtors paid at the agency
// and what was remitted to the client since. Pure, exact Money.
namespace tulm::casework {

using tulm::db::Money;

struct PaiementRecu {
    Money Montant;
    bool regler = false;
    QString Vers; // "Locale": paid at the agency; "Client": paid to the client
};

struct ChiffresVersement {
    Money Somme;     // settled payments made at the agency
    Money Versement; // remitted to the client
    Money Reste;     // Somme - Versement; below zero when more was remitted than collected
    friend bool operator==(const ChiffresVersement&, const ChiffresVersement&) = default;
};

ChiffresVersement chiffresVersement(const QList<PaiementRecu>& paiements, const QList<Money>& versements);

} // namespace tulm::casework
