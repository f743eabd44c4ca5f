#pragma once

#include "db/Connection.h"
#include "db/Schema.h"

#include <QVariantMap>

namespace tulm::test {

// A small schema shaped like the application's, for the data-layer tests:
//   Client (key Num_Client) -> Debiteur (Num_Client, Num_Debiteur, unique
//   Num_Code) -> Paiement (Num_Client, Num_Debiteur, Num_Paiement);
//   Journal (identity Id); Remarque (no key: surrogate Id_Ligne).
const db::Schema& testSchema();
const db::Table& testTable(const char* name);

// Inserts one row, each value bound by its column's declared type.
void insertRow(db::Connection& connection, const char* table, const QVariantMap& values);

// Creates the test schema and fills it:
//   clients 1 "Alpha" (Alger), 2 "beta" (Oran), 3 "Gamma" (Alger);
//   debtors (1,1) "D11", (1,2) "D12", (2,1) "D21"; client 3 has none;
//   payments (1,1,1..3), (1,2,1); debtor (2,1) has none.
void createTestData(db::Connection& connection);

} // namespace tulm::test
