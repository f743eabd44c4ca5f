/*
 * Offers one lawyer's finished, unpaid steps for ticking and returns the keys of the ticked ones
 * with a payment date. The constructor sets the query and describes the list to the base class,
 * which handles the ticks and the sum; this class turns the ticked rows into keys and writes no
 * payment.
 */
#include "casework/U_Paiement_Avocat_cree.h"

#include "core/U_Data1.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"


using namespace Qt::StringLiterals;
using tulm::casework::AvocatStore::CleEtape;

TF_Paiement_Avocat_cree* F_Paiement_Avocat_cree = nullptr;

TF_Paiement_Avocat_cree::TF_Paiement_Avocat_cree(QWidget* owner, const QVariant& numAvocat)
    : DialogueCoches(owner, u"F_Paiement_Avocat_cree"_s, Data1->C1, [] { return Data1->GetDateServer(); })
{
    tulm::casework::AvocatStore::definirEtapes(Q, tulm::casework::AvocatStore::Etapes::TermineesNonPayees);
    Q.setParam(u"Num_Avocat"_s, numAvocat);
    ajouterListe({u"G_Q"_s,
                  {{u"Num_Code_Debiteur"_s, u"N° Debiteur"_s, 0},
                   {u"Procedure1"_s, u"Procedure"_s, 0},
                   {u"Date_Creation"_s, u"Date_Creation"_s, 0},
                   {u"Montant"_s, u"Montant"_s, 0}},
                  {u"Num_Client"_s, u"Num_Debiteur"_s, u"Num"_s, u"Num_judiciaires"_s},
                  u"Montant"_s,
                  u"Somme"_s,
                  QSize(560, 260)});
    // These two point to widgets obtained from the base class; they must not be deleted here.
    G_Q = grille();
    Somme = boiteSomme();
}

TF_Paiement_Avocat_cree::~TF_Paiement_Avocat_cree() = default;

QList<CleEtape> TF_Paiement_Avocat_cree::selection() const
{
    QList<CleEtape> cles;
    // The ticked row numbers index Q's buffered rows, so selection() must be called while Q still
    // holds the rows that were ticked.
    for (int row : lignesCochees())
        cles.append(tulm::casework::AvocatStore::cleEtape(Q, Q.bufferRow(row)));
    return cles;
}

QDate TF_Paiement_Avocat_cree::date() const
{
    return D->date();
}
