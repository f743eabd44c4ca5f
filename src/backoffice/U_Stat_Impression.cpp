/*
 * Sets up a statistics window on printed documents, with the query from StatStore and four plain
 * columns.
 */
#include "backoffice/U_Stat_Impression.h"

#include "backoffice/StatStore.h"
#include "widgets/DataGrid.h"

using namespace Qt::StringLiterals;

TF_Stat_Impression* F_Stat_Impression = nullptr;

TF_Stat_Impression::TF_Stat_Impression(QWidget* owner)
    : FenetreStat(owner, u"F_Stat_Impression"_s, u"Stat_Impression"_s, true)
{
    tulm::backoffice::StatStore::impressions(Q);
    // The empty second list means no column is totalled, as none of these fields is an amount.
    colonnes({{u"utilisateur"_s, u"utilisateur"_s},
              {u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
              {u"Date_p"_s, u"Date_p"_s},
              {u"Rapport"_s, u"Rapport"_s}},
             {});
}
