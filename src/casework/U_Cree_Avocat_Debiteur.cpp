/*
 * Edits the assignment of a debtor's file to a lawyer. The date and the state are bound to the row
 * by lier(), but the lawyer is written by hand: the combo shows names while the row stores a
 * number, so avocatChoisi() copies the number of the picked entry into Num_Avocat.
 */
#include "casework/U_Cree_Avocat_Debiteur.h"

#include "casework/ProcedureStore.h"
#include "core/U_Data1.h"
#include "widgets/FieldEditors.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;

TF_Cree_Avocat_Debiteur* F_Cree_Avocat_Debiteur = nullptr;

TF_Cree_Avocat_Debiteur::TF_Cree_Avocat_Debiteur(QWidget* owner, Dataset& affectation)
    : DialogueSaisie(owner, u"F_Cree_Avocat_Debiteur"_s, u"F_Cree_Avocat_Debiteur"_s), m_affectation(affectation)
{
    // The lawyers as a table: name, number, wilaya.
    const QVariant courant = affectation.value(u"Num_Avocat"_s);
    auto* modele = new QStandardItemModel(0, 3, this);
    modele->setHorizontalHeaderLabels({u"Avocat"_s, u"Num_Avocat"_s, u"Wilaya"_s});
    // Stays -1, no selection, when the row has no lawyer yet.
    int choisi = -1;
    for (const auto& a : tulm::casework::ProcedureStore::avocatsProposes(Data1->C1, courant)) {
        auto* nom = new QStandardItem(a.avocat);
        // The number goes with the name under UserRole, where avocatChoisi() reads it back; the
        // second column only displays it.
        nom->setData(a.numAvocat, Qt::UserRole);
        modele->appendRow({nom, new QStandardItem(QString::number(a.numAvocat)), new QStandardItem(a.wilaya)});
        if (!courant.isNull() && courant.toLongLong() == a.numAvocat)
            choisi = modele->rowCount() - 1;
    }
    Avocat = new QComboBox;
    auto* vue = new QTableView(Avocat);
    vue->setSelectionBehavior(QAbstractItemView::SelectRows);
    vue->verticalHeader()->hide();
    vue->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Avocat->setModel(modele);
    Avocat->setView(vue);
    Avocat->setModelColumn(0);
    Avocat->setCurrentIndex(choisi);
    ajouter(u"Avocat"_s, Avocat, u"Avocat"_s);

    Date_Creation = static_cast<tulm::widgets::DateEdit*>(tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0));
    ajouter(u"Date_Creation"_s, Date_Creation, u"Date_Creation"_s, u"Date_Creation"_s);
    Etat = new QComboBox;
    Etat->addItems(TData1::Etat_Procedure);
    ajouter(u"Etat"_s, Etat, u"Etat"_s, u"Etat"_s);
    lier(affectation);
    // Connected last, so that preselecting the current lawyer above neither writes to the row nor
    // puts it in edit.
    connect(Avocat, &QComboBox::currentIndexChanged, this, [this](int index) { avocatChoisi(index); });
}

void TF_Cree_Avocat_Debiteur::avocatChoisi(int index)
{
    // An index below 0 means no lawyer, which is stored as null.
    const QVariant num = index < 0 ? QVariant() : Avocat->itemData(index, Qt::UserRole);
    // Picking the lawyer the row already has changes nothing, so the row is not put in edit for
    // it.
    if (m_affectation.value(u"Num_Avocat"_s) == num)
        return;
    if (!m_affectation.isEditing())
        m_affectation.edit();
    m_affectation[u"Num_Avocat"_s] = num;
}
