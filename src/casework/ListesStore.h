#pragma once

#include "db/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tulm::db {
class Connection;
}

// What the debtor lists, the reminders agenda and the late-payment alert read:
// their statements and the rules they apply to what the user types. Values are
// always bound; table and column names are the program's own.
namespace tulm::casework::ListesStore {

// The user whose lists cover every agent's entries.
bool estAdmin(const QString& utilisateur);

// --- the debtor list's totals ------------------------------------------------
// Over one user's files whose total claim is positive (closed ones too): the
// claims, the settled payments, what remains. All three empty when the user
// has no such file.
struct TotauxCreances {
    std::optional<db::Money> creances;
    std::optional<db::Money> encaisse;
    std::optional<db::Money> reste;
};
TotauxCreances totauxCreances(db::Connection& c, const QString& utilisateur);

// Settled over claimed, as a percentage rounded to the cent; empty without a
// positive claim.
std::optional<db::Money> tauxRecouvrement(const TotauxCreances& t);
// A percentage as the list shows it ("###.00%": no leading zero, two decimals).
QString formatTaux(db::Money taux);

// --- the days filter --------------------------------------------------------------
// What a text typed in "Recherche par Jour de Retard" asks for: nothing (an
// empty text clears the filter), the files last modified exactly that many
// days ago, or no file at all (a text that is not a whole number).
struct FiltreJours {
    enum Genre { Aucun, Jours, Rien } genre = Aucun;
    int jours = 0;
};
FiltreJours filtreJours(const QString& texte);

// --- the reminders agenda -----------------------------------------------------
// The stored values an agenda from d1 to d2 (both days included) lists: at or
// after `debut`, before `fin`. A reminder on or before 01/01/2000 means none,
// so the window never starts before 02/01/2000.
struct Periode {
    QDateTime debut;
    QDateTime fin;
};
Periode periodeRappel(const QDate& d1, const QDate& d2);

// The agenda's five branches (amicable and judicial steps, unsettled
// instalments, lawyers' steps, appointments), ordered by date then agent.
// Parameters: D1..D10 (start and end of each branch, from periodeRappel),
// faux (false), and U1..U5 (the agent) unless `tous`.
QString sqlRappel(bool tous);

// --- the late-payment alert -----------------------------------------------------
// The open files whose last payment (settled or not) is before :D1 or that
// have none, with Der_Date and Annexe. Parameters: D1, faux, and utilisateur
// unless `tous`.
QString sqlAlerte(bool tous);

// --- the admin messages -------------------------------------------------------------
// The administrator's notes with their file's code and agent, oldest first.
// Parameter: utilisateur unless `tous`.
QString sqlMessagesAdmin(bool tous);

// The debtor list's rows: every column of Debiteur plus Annexe; the
// parameter utilisateur unless `tous`.
QString sqlListeDebiteurs(bool tous);

} // namespace tulm::casework::ListesStore
