#pragma once

namespace tulm::db {
class Dataset;
}

// The queries of the bank-debtor lists, set on a window's own dataset while
// it is closed. Periods are the parameters D1 and D2, both days included;
// every value is bound. Fields are typed from the schema's tables.
namespace tulm::casework::ListesBanqueStore {

// Every column of the bank debtors followed by :utilisateur, or of all of them.
void debiteurs(db::Dataset& q, bool tous);

// One row per cheque due in the period, by due date: the cheque, the client's
// code (Num_Code) and the bank debtor's Banque, Wilaya and Nom ("Nom Prenom").
void chequesParEcheance(db::Dataset& q);

// One row per cheque whose reminder falls in the period (after 2000-01-01),
// created by :utilisateur, or by anyone with `tous`: "Rappel Echeances"
// (Procedure0), the reminder, its creator, the client, whether it is settled,
// the bank debtor's number (Num_Code_Debiteur), Societe, Nom, Prenom and
// Point_Vente.
void rappels(db::Dataset& q, bool tous);

// Every column of the bank debtors bought in the period, all clients and agents.
void achatsParDate(db::Dataset& q);

} // namespace tulm::casework::ListesBanqueStore
