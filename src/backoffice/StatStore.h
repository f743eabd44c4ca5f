#pragma once

#include <QDate>
#include <QImage>

namespace tulm::db {
class Connection;
class Dataset;
} // namespace tulm::db

// The queries of the statistics windows, set on a window's own dataset while
// it is closed. A period is the parameters D1 and D2 (the day after the last
// one, excluded), bound by periode(); every sum is the server's.
namespace tulm::backoffice::StatStore {

// Every column of the debtor files contracted in the period, with the agent's
// Annexe and Etat (the first letter of the file's code: "P" provisional, "D"
// confirmed), by contract date.
void contrats(db::Dataset& q);

// The confirmed debtor files ("D" codes): their keys, code, agent, names,
// closing, claim and total claim, with the agent's Annexe, the
// client's code (Num_Code_Client), the sum of the settled payments (Paiement1)
// and of the settled instalments (Echence1) -- empty when there are none --
// and the calculated Rest_Creance: the total claim less both, an empty sum
// counting 0.
void debiteurs(db::Dataset& q);

// The debtor payments of the period, each with "Paiement" (Procedure0), the
// debtor's code and owner (utilisateur_Debiteur), the client's code
// (Code_Client) and the payment's creator (utilisateur_Creation).
void paiements(db::Dataset& q);

// The print log of the period (Date_p at any hour of its days), by date, with
// the debtor's code.
void impressions(db::Dataset& q);

// The client invoices of the period, by date, with the debtor's code and the
// client's (Num_Code_Client).
void factures(db::Dataset& q);

// Sets the period of any of these queries: from `debut` at 00:00 to the end
// of `fin` (parameters D1 and D2 = the day after, excluded).
void periode(db::Dataset& q, const QDate& debut, const QDate& fin);

// The agency's logo (societe.logo), null when none is stored or it is not a
// picture.
QImage logoSociete(db::Connection& c);

} // namespace tulm::backoffice::StatStore
