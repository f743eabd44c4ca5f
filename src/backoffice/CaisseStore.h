#pragma once

#include "db/Money.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tulm::db {
class Connection;
class Dataset;
} // namespace tulm::db

// What the cash book and the accounts window read besides their datasets,
// one function per question. Values are always bound.
namespace tulm::backoffice::CaisseStore {

// The balance query of the accounts (every account with a validated
// movement: COMPTE, Date_creation, Type1, Solde_Mouvment), or of the one
// account named by the parameter Compte1 when `unCompte`. Its parameters
// (the two directions and true) are in parametresSoldes().
QString requeteSoldes(bool unCompte);
QVariantMap parametresSoldes();
// Makes `d` the balance query, with its calculated column Solde.
void definirSoldes(db::Dataset& d, bool unCompte);

// The validated balance of an account: money in less money out; zero when it
// has no validated movement.
db::Money solde(db::Connection& c, const QString& compte);

// Inside the caller's transaction: holds the account's row until the
// transaction ends, so that two workstations checking and taking money from
// it go one after the other. (SQLite already lets one writer at a time in.)
void verrouillerCompte(db::Connection& c, const QString& compte);

// The category's direction flag (true: money in); nothing when there is no
// such category.
std::optional<bool> categorieEncaissement(db::Connection& c, const QString& categorie);

QStringList categories(db::Connection& c);
QStringList comptes(db::Connection& c);

} // namespace tulm::backoffice::CaisseStore
