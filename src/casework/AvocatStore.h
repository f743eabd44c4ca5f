#pragma once

#include "db/Money.h"

#include <QDate>
#include <QList>
#include <QVariant>

namespace tulm::db {
class Connection;
class Dataset;
} // namespace tulm::db

// The lawyer register's queries and writes, on the connection given. Values
// are always bound; the SQL is the program's own.
namespace tulm::casework::AvocatStore {

// The steps of a lawyer's assignments that a query lists.
enum class Etapes {
    EnCours,        // every state but "Terminer" (a step without a state is in neither list)
    Terminees,      // "Terminer"
    TermineesNonPayees, // "Terminer" and not paid
};

// Read-only queries over the lawyer given by the parameter :Num_Avocat
// (a master link on Num_Avocat fills it):
// - the lawyer's assignments, each with its debtor's Num_Code_Debiteur, Nom, Prenom;
// - the judicial steps of the assignment given by :Num_Client, :Num_Debiteur, :Num;
// - the steps of all the lawyer's assignments of one kind, each with its
//   debtor's Num_Code_Debiteur, in the order of debtors and steps.
void definirAffectations(db::Dataset& d);
void definirEtapesAffectation(db::Dataset& d);
void definirEtapes(db::Dataset& d, Etapes etapes);
// One row, one column `payer`: what the agency owes the lawyer (the fees of
// his finished, unpaid steps; 0 when none), as the amount owed reads it.
void definirPayer(db::Dataset& d);

// The statement: every lawyer with all his columns and Montant_En_Cours,
// Montant_Terminer (sums of his steps' fees, empty when none) and Versement
// (sum of his payments, empty when none); Rest_A_Payer is calculated.
void definirEtat(db::Dataset& d);

// The keys of one lawyer's step.
struct CleEtape {
    QVariant numClient, numDebiteur, num, numJudiciaires;
    friend bool operator==(const CleEtape&, const CleEtape&) = default;
};
CleEtape cleEtape(const db::Dataset& d, int bufferRow);

// What the agency owes a lawyer: his finished, unpaid steps' fees (0 when none).
db::Money netAPayer(db::Connection& c, const QVariant& numAvocat);

// Marks the steps paid on `date`, in the order given, all in one
// transaction: all of them or none. A step is marked only while it is still
// finished and unpaid; one that is not (another workstation paid it, put it
// back in progress or deleted it meanwhile) undoes the whole payment and
// throws a db::Error of kind Conflict whose message tells the user so. Any
// other database error is thrown as it comes.
void marquerPayees(db::Connection& c, const QList<CleEtape>& etapes, const QDate& date);

// Marks one step unpaid again, provided it is still paid on the date the
// window showed (`datePaiement`, null when it showed none); its date of
// payment stays. Returns false, having written nothing, when the step no
// longer is (another workstation un-marked it or paid it again meanwhile).
bool demarquer(db::Connection& c, const CleEtape& etape, const QDate& datePaiement);

} // namespace tulm::casework::AvocatStore
