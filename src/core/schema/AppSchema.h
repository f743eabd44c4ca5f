#pragma once

#include "db/Schema.h"
#include "sys/Settings.h"

namespace tulm::core {

// The company name written into an empty `societe` table, until the agency
// types its own: a setting of the installation ("NOM DE LA SOCIETE" unless
// the installation names another).
extern const sys::Key<QString> Nom_Societe_Defaut;
QString NomSocieteParDefaut();

// The whole database of the application: every table with its seed rows.
const db::Schema& appSchema();

// Filled by the schema files, one per area.
void addCaseworkTables(db::Schema& schema);  // clients, debtors, casework, registers
void addOfficeTables(db::Schema& schema);    // staff, accounts, cash book, company, users, configuration

} // namespace tulm::core
