#pragma once

#include "db/Schema.h"
#include "sys/Settings.h"

namespace tulm::core {

// The company name written into an empty `societe` table, until the agency
// types its own: a setting of the installation ("NOM DE LA SOCIETE" unless
// the installation names another).
extern const sys::Key<QString> Nom_Societe_Defaut;
QString NomSocieteParDefaut();

// Versions of the application's database since the first (the tables):
// 2 brought the secondary indexes on what the windows search and join on.
// A reminder date leads its index, before the agent: the agenda of one agent
// and that of admin (every agent) both read a window of dates.
inline constexpr int VersionIndex = 2;
// 3 brought the index of a cash account's movements (its balance, the
// cash-box check).
inline constexpr int VersionIndexCaisse = 3;
// 4 brought the indexes of the dates the statistics, the commissions and the
// payslips read by period (payments, contracts, prints, invoices).
inline constexpr int VersionIndexPeriodes = 4;
// 5 brought the covering indexes of the agents' ranking, read again every ten
// seconds: a file's settled payments are summed from the payments' index
// alone, and the agent's files with their claims read from the agent's index
// alone (which widens the agent's index of version 2: that one is dropped).
inline constexpr int VersionIndexClassement = 5;
// 6 brought the table of the workbook rows the debtor import stored.
inline constexpr int VersionImportDebiteur = 6;
// The version this program writes.
inline constexpr int VersionSchema = VersionImportDebiteur;

// The whole database of the application: every table with its seed rows.
const db::Schema& appSchema();

// Filled by the schema files, one per area.
void addCaseworkTables(db::Schema& schema);  // clients, debtors, casework, registers
void addOfficeTables(db::Schema& schema);    // staff, accounts, cash book, company, users, configuration

} // namespace tulm::core
