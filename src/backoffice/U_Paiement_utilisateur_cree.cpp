/*
 * Sets up the generic tick dialog DialogueCoches for one agent's commissions and hands back what
 * was ticked. The constructor defines the base's dataset Q for the agent, then has the base build
 * the list on it. Both selection() and date() read the live dialog, so the caller must use them
 * before it is destroyed.
 */
#include "backoffice/U_Paiement_utilisateur_cree.h"

#include "core/U_Data1.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"

#include <QHeaderView>
#include <QTableView>

using namespace Qt::StringLiterals;
using tulm::backoffice::CommissionStore::Cle;
using tulm::widgets::Summary;

TF_Paiement_utilisateur_cree* F_Paiement_utilisateur_cree = nullptr;

TF_Paiement_utilisateur_cree::TF_Paiement_utilisateur_cree(QWidget* owner, const QString& agent)
    : DialogueCoches(owner, u"F_Paiement_utilisateur_cree"_s, Data1->C1, [] { return Data1->GetDateServer(); })
{
    tulm::backoffice::CommissionStore::definirCandidats(Q, agent);
    ajouterListe({u"G"_s,
                  {{u"utilisateur_Debiteur"_s, u"utilisateur_Debiteur"_s},
                   {u"Num_Code_Debiteur"_s, u"Num_Code_Debiteur"_s},
                   {u"Procedure0"_s, u"Procedure"_s},
                   {u"date_reglement"_s, u"date_reglement"_s},
                   {u"Somme_utilisateur"_s, u"Somme_utilisateur"_s}},
                  {u"Num_Client"_s, u"Num_Debiteur"_s, u"N"_s},
                  u"Somme_utilisateur"_s,
                  u"somme_select"_s,
                  QSize(620, 280),
                  true});
    // The grid and the sum box belong to the list just added, so ajouterListe has to come first.
    G = grille();
    somme_select = boiteSomme();
    // Neither sorted, searched, moved nor sized; count and sum below.
    G->setFindPanelVisible(false);
    G->setFooter(u"utilisateur_Debiteur"_s, Summary::Count);
    G->setFooter(u"Somme_utilisateur"_s, Summary::Sum);
    G->view()->setSortingEnabled(false);
    G->view()->horizontalHeader()->setSectionsMovable(false);
    G->view()->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

TF_Paiement_utilisateur_cree::~TF_Paiement_utilisateur_cree() = default;

QList<Cle> TF_Paiement_utilisateur_cree::selection() const
{
    // Each ticked row becomes a payment key, in the order lignesCochees gives them. With nothing
    // ticked the list is empty.
    QList<Cle> cles;
    for (int row : lignesCochees())
        cles.append(tulm::backoffice::CommissionStore::cle(Q, Q.bufferRow(row)));
    return cles;
}

QDate TF_Paiement_utilisateur_cree::date() const
{
    return D->date();
}
