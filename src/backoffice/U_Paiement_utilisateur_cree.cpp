#include "backoffice/U_Paiement_utilisateur_cree.h"

#include "core/U_Data1.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QShowEvent>
#include <QTableView>

using namespace Qt::StringLiterals;
using tulm::backoffice::CommissionStore::Cle;
using tulm::db::Money;
using tulm::widgets::Summary;

TF_Paiement_utilisateur_cree* F_Paiement_utilisateur_cree = nullptr;

TF_Paiement_utilisateur_cree::TF_Paiement_utilisateur_cree(QWidget* owner, const QString& agent)
    : DialogueSaisie(owner, u"F_Paiement_utilisateur_cree"_s, u"F_Paiement_utilisateur_cree"_s),
      Q(Data1->C1, u"Q"_s, this)
{
    tulm::backoffice::CommissionStore::definirCandidats(Q, agent);

    D = static_cast<QDateEdit*>(tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0));
    D->setSpecialValueText(u" "_s); // the lowest date shows as no date
    ajouter(u"Date Paiement"_s, D, u"D"_s);

    G = new tulm::widgets::DataGrid(&Q, this);
    G->setColumns({{u"utilisateur_Debiteur"_s, u"utilisateur_Debiteur"_s},
                   {u"Num_Code_Debiteur"_s, u"Num_Code_Debiteur"_s},
                   {u"Procedure0"_s, u"Procedure"_s},
                   {u"date_reglement"_s, u"date_reglement"_s},
                   {u"Somme_utilisateur"_s, u"Somme_utilisateur"_s}});
    G->setTickColumn({u"Num_Client"_s, u"Num_Debiteur"_s, u"N"_s});
    G->setReadOnly(true);
    G->setFindPanelVisible(false);
    G->setFooter(u"utilisateur_Debiteur"_s, Summary::Count);
    G->setFooter(u"Somme_utilisateur"_s, Summary::Sum);
    G->view()->setSortingEnabled(false);
    G->view()->horizontalHeader()->setSectionsMovable(false);
    G->view()->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    G->setMinimumSize(620, 280);
    ajouter(QString(), G, u"G"_s);

    somme_select = new QLineEdit;
    somme_select->setReadOnly(true);
    somme_select->setFocusPolicy(Qt::NoFocus);
    somme_select->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette jaune = somme_select->palette();
    jaune.setColor(QPalette::Base, Qt::yellow);
    somme_select->setPalette(jaune);
    ajouter(u"Somme de la Selection:"_s, somme_select, u"somme_select"_s);

    connect(G, &tulm::widgets::DataGrid::ticksChanged, this, [this] { afficherSomme(); });
    afficherSomme();
}

TF_Paiement_utilisateur_cree::~TF_Paiement_utilisateur_cree() = default;

void TF_Paiement_utilisateur_cree::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        D->setDate(Data1->GetDateServer());
        if (!Q.isActive())
            Q.open();
        afficherSomme();
    }
    DialogueSaisie::showEvent(event);
}

QList<Cle> TF_Paiement_utilisateur_cree::selection() const
{
    QList<Cle> cles;
    if (!Q.isActive())
        return cles;
    for (int row : G->tickedRows())
        cles.append(tulm::backoffice::CommissionStore::cle(Q, Q.bufferRow(row)));
    return cles;
}

QDate TF_Paiement_utilisateur_cree::date() const
{
    return D->date() == D->minimumDate() ? QDate() : D->date();
}

Money TF_Paiement_utilisateur_cree::somme() const
{
    Money total;
    if (!Q.isActive())
        return total;
    const int somme = Q.fieldIndex(u"Somme_utilisateur");
    for (int row : G->tickedRows()) {
        const QVariant m = Q.value(row, somme);
        if (m.isValid() && !m.isNull())
            total += m.value<Money>();
    }
    return total;
}

void TF_Paiement_utilisateur_cree::afficherSomme()
{
    somme_select->setText(somme().toString());
}
