#pragma once

#include "db/Dataset.h"
#include "report/ReportData.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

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
//   B_Debiteur_Banque_Echeance      every cheque of the bank debtors (own query)
//   then those of the sources the business libraries added (addSource)
//
// Links: B_Debiteur follows B_Client on Num_Client, the payments and
// instalments follow B_Debiteur on Num_Client and Num_Debiteur, the cheques
// B_Debiteur_Banque on Num_Client and Num_Debiteur_Banque.
//
// open() opens what is not open yet; close() closes only what was closed
// before open(), so the manager leaves the data module as it found it.
// Report datasets a business library offers to the manager (the lawyer
// register's own queries, for one): made with each manager, opened after the
// data module's datasets, closed with them.
class ReportSource {
public:
    virtual ~ReportSource() = default;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void addTo(report::ReportDataRegistry& registry) const = 0;
};

class ReportRegistry : public QObject {
    Q_OBJECT
public:
    using SourceFactory = std::function<std::unique_ptr<ReportSource>(TData1&)>;
    // Called once at start-up, before a manager is made.
    static void addSource(SourceFactory factory);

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
    db::Dataset Debiteur_Banque_Echeance;

private:
    void build();

    TData1& m_data;
    QList<db::Dataset*> m_opened;
    std::vector<std::unique_ptr<ReportSource>> m_sources;
    report::ReportDataRegistry m_registry;
};

} // namespace tulm::core
