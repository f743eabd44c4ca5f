/*
 * Gives a debtor's prints their template path and datasets, and writes the print log. Recording a
 * print stamps the current debtor, appends the log row and commits both together, then has the
 * data module read the stamped row again. The plain log writer opens no transaction, so its caller
 * decides what is committed with the row.
 */
#include "casework/ImpressionStore.h"

#include "core/ReportFolders.h"
#include "core/U_Data1.h"
#include "db/Connection.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace tulm::casework::ImpressionStore {

QString cheminModele(const QString& document)
{
    return core::ReportFolders::fixedTemplatePath(document);
}

report::ReportDataRegistry donnees(TData1& data)
{
    using report::ReportDataset;
    using report::RowRange;
    report::ReportDataRegistry r;
    r.add(ReportDataset::fromDataset(u"B_Client"_s, data.Client, RowRange::CurrentRow));
    r.add(ReportDataset::fromDataset(u"B_Debiteur"_s, data.Debiteur, RowRange::CurrentRow));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Paiement"_s, data.Debiteur_Paiement));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Echeance"_s, data.Debiteur_Echeance));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_SMS"_s, data.Debiteur_SMS));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Facture_Client"_s, data.Debiteur_Facture_Client));
    return r;
}

void journaliser(db::Connection& c, const QVariant& numClient, const QVariant& numDebiteur, const QString& rapport,
                 const QDateTime& quand, const QString& utilisateur)
{
    db::Query q(c, u"insert into Impression_Debiteur (Num_Client, Num_Debiteur, Rapport, Date_p, utilisateur) "
                   "values (:c, :d, :r, :p, :u)"_s);
    q.bind(u"c"_s, numClient).bind(u"d"_s, numDebiteur).bind(u"r"_s, rapport);
    q.bind(u"p"_s, quand, db::Type::DateTime).bind(u"u"_s, utilisateur);
    q.exec();
}

void journaliserDebiteurCourant(TData1& data, const QString& rapport)
{
    db::Dataset& d = data.Debiteur;
    // Tested before the transaction starts, so a call without a current debtor leaves the database
    // untouched and raises no error.
    if (!d.isActive() || d.isEmpty())
        return;
    try {
        db::Transaction tr(data.C1);
        // The stamps first: the log row takes the same reading of the server clock.
        const QDateTime quand = data.stampDebiteurOf(d);
        journaliser(data.C1, d.value(u"Num_Client"_s), d.value(u"Num_Debiteur"_s), rapport, quand,
                    data.currentUser());
        // An exception before this point leaves the transaction uncommitted, and tr is destroyed
        // before the handler runs, so the row is refreshed from the state after the rollback.
        tr.commit();
    } catch (...) {
        // A pending edit posted along was rolled back with the log row.
        if (!d.isEditing())
            d.refreshRow();
        throw;
    }
    // Runs after the commit and outside the try: an error here reaches the caller with the log row
    // already stored.
    data.rereadStampedDebiteur();
}

} // namespace tulm::casework::ImpressionStore
