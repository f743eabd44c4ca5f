#pragma once

#include "db/Schema.h"

namespace tulm::core {

// The company name written into an empty `societe` table, until the agency
// types its own.
inline constexpr const char* NomSocieteParDefaut = "NOM DE LA SOCIETE";

// The whole database of the application: every table with its seed rows.
const db::Schema& appSchema();

// Filled by the schema files, one per area.
void addCaseworkTables(db::Schema& schema);  // clients, debtors, casework, registers
void addOfficeTables(db::Schema& schema);    // staff, accounts, cash book, company, users, configuration

} // namespace tulm::core
