#pragma once

#include "backoffice/FenetreStat.h"
#include "report/ReportTemplate.h"
#include "widgets/SingleInstance.h"

class TF_Stat_Facture;
extern TF_Stat_Facture* F_Stat_Facture;

// The client invoices dated between two days (today's when the window
// opens), with the totals of VAT, stamp and fees; "Imprimer Etat" previews
// the statement of the listed invoices (A4 landscape, "Etat Facture").
class TF_Stat_Facture : public FenetreStat {
    Q_OBJECT
public:
    explicit TF_Stat_Facture(QWidget* owner = nullptr);

    // The statement of the listed invoices, shown in the preview.
    void Imprimer_EtatClick();
    // The statement's layout: a title band with the picture "Logo" and the
    // heading, the column heads, one line per row of B_Q and the totals.
    static tulm::report::ReportTemplate modeleEtat();

private:
    tulm::widgets::SingleInstance<TF_Stat_Facture> m_instance{this, F_Stat_Facture};
};
