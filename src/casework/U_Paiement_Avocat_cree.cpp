#include "casework/U_Paiement_Avocat_cree.h"

#include "core/U_Data1.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QShowEvent>

using namespace Qt::StringLiterals;
using tulm::casework::AvocatStore::CleEtape;
using tulm::db::Money;

TF_Paiement_Avocat_cree* F_Paiement_Avocat_cree = nullptr;

TF_Paiement_Avocat_cree::TF_Paiement_Avocat_cree(QWidget* owner, const QVariant& numAvocat)
    : DialogueSaisie(owner, u"F_Paiement_Avocat_cree"_s, u"F_Paiement_Avocat_cree"_s), Q(Data1->C1, u"Q"_s, this)
{
    tulm::casework::AvocatStore::definirEtapes(Q, tulm::casework::AvocatStore::Etapes::TermineesNonPayees);
    Q.setParam(u"Num_Avocat"_s, numAvocat);

    D = static_cast<QDateEdit*>(tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0));
    ajouter(u"Date Paiement"_s, D, u"D"_s);
    G_Q = new tulm::widgets::DataGrid(&Q, this);
    G_Q->setColumns({{u"Num_Code_Debiteur"_s, u"N° Debiteur"_s, 0},
                     {u"Procedure1"_s, u"Procedure"_s, 0},
                     {u"Date_Creation"_s, u"Date_Creation"_s, 0},
                     {u"Montant"_s, u"Montant"_s, 0}});
    G_Q->setTickColumn({u"Num_Client"_s, u"Num_Debiteur"_s, u"Num"_s, u"Num_judiciaires"_s});
    G_Q->setReadOnly(true);
    G_Q->setMinimumSize(560, 260);
    ajouter(QString(), G_Q, u"G_Q"_s);
    Somme = boiteMontant(u"Somme"_s);
    Somme->setReadOnly(true);
    Somme->setFocusPolicy(Qt::NoFocus);
    ajouter(u"Somme de la Selection:"_s, Somme, u"Somme"_s);
    connect(G_Q, &tulm::widgets::DataGrid::ticksChanged, this, [this] { afficherSomme(); });
    afficherSomme();
}

TF_Paiement_Avocat_cree::~TF_Paiement_Avocat_cree() = default;

void TF_Paiement_Avocat_cree::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        D->setDate(Data1->GetDateServer());
        if (!Q.isActive())
            Q.open();
        afficherSomme();
    }
    DialogueSaisie::showEvent(event);
}

QList<CleEtape> TF_Paiement_Avocat_cree::selection() const
{
    QList<CleEtape> cles;
    for (int row : G_Q->tickedRows())
        cles.append(tulm::casework::AvocatStore::cleEtape(Q, Q.bufferRow(row)));
    return cles;
}

QDate TF_Paiement_Avocat_cree::date() const
{
    return D->date();
}

Money TF_Paiement_Avocat_cree::somme() const
{
    Money total;
    if (!Q.isActive())
        return total;
    const int montant = Q.fieldIndex(u"Montant");
    for (int row : G_Q->tickedRows()) {
        const QVariant m = Q.value(row, montant);
        if (m.isValid() && !m.isNull())
            total = total + m.value<Money>();
    }
    return total;
}

void TF_Paiement_Avocat_cree::afficherSomme()
{
    Somme->setText(somme().toString());
}
