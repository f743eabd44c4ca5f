#pragma once

#include "db/Dataset.h"
#include "report/ReportData.h"

#include <QList>
#include <QObject>

class TData1;

namespace tulm::core {

// The report datasets the template manager offers while it is open, so that
// a template can be designed and previewed over real rows:
//
//   B_Client, B_Debiteur            the data module's clients and the current client's debtors
//   B_Debiteur_Paiement,
//   B_Debiteur_Echeance             the current debtor's payments and instalments (own queries)
//   B_Versement_Client              remittances to a client: its fields only, no rows
//   B_Paiement_utilisateur          every debtor payment as a commission row (own query):
//                                   Procedure0, utilisateur, Num_Client, Num_Debiteur, regler,
//                                   date_reglement, Paiement_utilisateur, Montant, Taux_utilisateur,
//                                   Somme_utilisateur, Date_Paiement_utilisateur, N,
//                                   Num_Code_Debiteur and utilisateur_Debiteur (the file's owner)
//   B_Debiteur_Facture_Client       the data module's client invoices
//   the data module's report datasets (B_societe, B_Personnel, ...), never the mail password
//   B_Avocat                        the lawyers, on the last one
//   B_REMISE_DE_CHEQUE,
//   B_Debiteur_Banque               every remitted cheque and every bank debtor (own queries)
//
// Links: B_Debiteur follows B_Client on Num_Client, the payments and
// instalments follow B_Debiteur on Num_Client and Num_Debiteur.
//
// open() opens what is not open yet; close() closes only what was closed
// before open(), so the manager leaves the data module as it found it.
class ReportRegistry : public QObject {
    Q_OBJECT
public:
    explicit ReportRegistry(TData1& data, QObject* parent = nullptr);
    ~ReportRegistry() override;

    void open();
    void close();

    const report::ReportDataRegistry& registry() const { return m_registry; }

    // The manager's own queries.
    db::Dataset Debiteur_Paiement;
    db::Dataset Debiteur_Echeance;
    db::Dataset Paiement_utilisateur;
    db::Dataset Remise_De_Cheque;
    db::Dataset Debiteur_Banque;

private:
    void build();

    TData1& m_data;
    QList<db::Dataset*> m_opened;
    report::ReportDataRegistry m_registry;
};

} // namespace tulm::core
