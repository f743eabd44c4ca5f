#pragma once

#include "report/ReportData.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

class TData1;

namespace tulm::db {
class Connection;
}

// The print log of the debtor files (Impression_Debiteur) and the fixed
// documents printed from a file.
namespace tulm::casework::ImpressionStore {

// The fixed documents, by the name of their template in BASE beside the
// program; the same name is what the log records.
inline const QString Contrat = QStringLiteral("CONTRAT DUDAREDUDIDO");
inline const QString Echeances = QStringLiteral("ECHEANCE_DEBITEUR");
inline const QString RecuEcheance = QStringLiteral("RECU DE PAIEMENT ECHEANCE DEBITEUR");
inline const QString RecuPaiement = QStringLiteral("RECU DE PAIEMENT DEBITEUR");
inline const QString Facture = QStringLiteral("FACTURE");

// The template file of a fixed document: always the one in BASE beside the
// program (never an office copy), whether or not it exists.
QString cheminModele(const QString& document);

// The report datasets a debtor's prints read, over the data module's current
// client and debtor and the debtor's lists (B_societe aside): B_Client and
// B_Debiteur on their current row; B_Debiteur_Paiement, B_Debiteur_Echeance,
// B_Debiteur_SMS and B_Debiteur_Facture_Client with every row, each on its
// current row for a band that asks so.
report::ReportDataRegistry donnees(TData1& data);

// Appends a log row: `rapport` printed from the debtor's file at `quand` by
// `utilisateur`, inside the caller's transaction.
void journaliser(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur, const QString& rapport,
                 const QDateTime& quand, const QString& utilisateur);

// Records the print of `rapport` from the current debtor of `data`: the log
// row (server time, logged-in user) and the debtor's modification stamps,
// in one transaction. Nothing is written without a current debtor; on a
// failure nothing is written and the debtor shows what the database holds.
void journaliserDebiteurCourant(TData1& data, const QString& rapport);

} // namespace tulm::casework::ImpressionStore
