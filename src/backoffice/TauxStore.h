#pragma once

#include "backoffice/RegleTaux.h"

#include <QString>

#include <vector>

namespace tulm::db {
class Connection;
class Dataset;
class Dialect;
} // namespace tulm::db

// What the recovery-rate windows read. The server sums; the rates are
// worked out by RegleTaux. Values are always bound.
namespace tulm::backoffice::TauxStore {

// Per calendar year (Annee) and month (Mois): the claims of the files
// contracted in that month (Creances_Total) and the settled payments made in
// it (Paiement), whatever file they were paid on; ordered by year and month.
// Undated files and payments belong to no month. With `parClient`, only the
// files and payments of the client bound as :Num_Client.
QString requeteMois(const db::Dialect& dialect, bool parClient);
// The same sums over every month: one row, Creances_Total and Paiement.
QString requeteTotal(const db::Dialect& dialect, bool parClient);

// Makes `d` the monthly table or its total line (a master-detail link on
// Num_Client restricts it to one client), with the calculated text Taux.
void definirMois(db::Dataset& d, bool parClient);
void definirTotal(db::Dataset& d, bool parClient);
// The clients to choose from: Num_Client, Num_Code, Societe, Nom, Prenom.
void definirClients(db::Dataset& d);

// Per agent whose user row has its rate flag set: the total claim of the
// agent's files with a positive claim and the settled payments on them
// (utilisateur, Creances, Paiements), in no particular order.
QString requeteAgents(const db::Dialect& dialect);
std::vector<RangAgent> sommesAgents(db::Connection& c);

// Makes `d` the agents' ranking: Rang (from 1), utilisateur, Paiement,
// Creances_Total and the calculated text Taux_Dudaredudido.
void definirClassement(db::Dataset& d);
// Reads the agents' sums, ranks them and (re)opens `d` on the ranking.
void lireClassement(db::Dataset& d);

} // namespace tulm::backoffice::TauxStore
