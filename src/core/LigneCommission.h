#pragma once

#include <QString>

namespace tulm::db {
class Dataset;
}

// The commission row: one debtor payment with the agent's commission on it,
// as the commission list, its payout dialog, its print and the report
// dataset B_Paiement_utilisateur read it. The payment's own columns come
// under their list names, with the debtor's code and the owner of the debtor
// file looked up beside them:
//
//   Procedure0 ("Paiement"), utilisateur, Num_Client, Num_Debiteur, regler,
//   date_reglement (Date_paiement), Paiement_utilisateur, Montant,
//   Taux_utilisateur, Somme_utilisateur, Date_Paiement_utilisateur,
//   N (Num_Paiement), Num_Code_Debiteur, utilisateur_Debiteur (the file's owner)
namespace tulm::core::LigneCommission {

// The SQL expression a column of the row reads, to put conditions on it
// (utilisateur_Debiteur is the debtor file's owner, not the payment's
// recorder). Throws std::invalid_argument for a name that is no column of
// the row.
QString expression(const QString& colonne);

// Declares the row's fields on a read-only dataset and gives it the query:
// every payment, narrowed by `conditions` (SQL over the expressions above,
// values as the dataset's parameters; empty: none), in the order of the
// payments' keys.
void definir(db::Dataset& d, const QString& conditions = {});

} // namespace tulm::core::LigneCommission
