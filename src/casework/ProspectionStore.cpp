/*
 * Counts a prospector's debtor files and settled points with two queries, then leaves the
 * arithmetic to points().
 */
#include "casework/ProspectionStore.h"

#include "db/Connection.h"

using namespace Qt::StringLiterals;

namespace tulm::casework::ProspectionStore {

Calcul points(qlonglong nombreDebiteur, const QVariant& pRegler)
{
    Calcul c;
    c.Nombre_Debiteur = nombreDebiteur;
    c.P_Regler = pRegler.isNull() ? QVariant() : QVariant(pRegler.toLongLong());
    c.Nbr_P = nombreDebiteur / 12;
    // 30 files with 3 points settled: 30 / 12 = 2, and 2 - 3 = -1.
    c.Nbr_R = c.Nbr_P - (pRegler.isNull() ? 0 : pRegler.toLongLong());
    return c;
}

Calcul calcul(db::Connection& c, const QString& prospecteur)
{
    const qlonglong nombre =
        c.scalar(u"select count(*) from Debiteur d join Client c on c.Num_Client = d.Num_Client "
                 "where c.Prospecteur = :p and d.Societe is not null and d.Num_Code_Debiteur like 'D%'"_s,
                 {{u"p"_s, prospecteur}})
            .toLongLong();
    // In SQL the sum over no rows is NULL, which points() keeps in P_Regler but counts as 0.
    const QVariant regles =
        c.scalar(u"select sum(Nbr_P) from Prospection_Reglement where Prospecteur = :p"_s, {{u"p"_s, prospecteur}});
    return points(nombre, regles);
}

} // namespace tulm::casework::ProspectionStore
