/*
 * Builds the payment dialog and binds its editors to the current row of the dataset it is given.
 * The dataset is kept by reference for setVers(), so it must outlive the dialog.
 */
#include "casework/U_Ajoutter_Paiement_Avocat.h"

#include "core/U_Data1.h"
#include "db/Dataset.h"
#include "widgets/FieldEditors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;

TF_Ajoutter_Paiement_Avocat* F_Ajoutter_Paiement_Avocat = nullptr;

TF_Ajoutter_Paiement_Avocat::TF_Ajoutter_Paiement_Avocat(QWidget* owner, Dataset& paiements)
    : DialogueSaisie(owner, u"F_Ajoutter_Paiement_Avocat"_s, u"F_Ajoutter_Paiement_Avocat"_s), m_paiements(paiements)
{
    Date_Paiement_Debiteur = static_cast<tulm::widgets::DateEdit*>(
        ajouter(u"Date_paiement"_s, tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0),
                u"Date_Paiement_Debiteur"_s, u"Date_paiement"_s));
    // The binder manages read-only itself; the right is held by the enabled state.
    Date_Paiement_Debiteur->setEnabled(Data1 && Data1->Date_Paiement_Debiteur);
    Mode_reglement = static_cast<QComboBox*>(
        ajouter(u"Mode_reglement"_s, new QComboBox, u"Mode_reglement"_s, u"Mode_reglement"_s));
    // The fixed modes are in the list before lier(), so that the row's stored mode has an entry to
    // match.
    Mode_reglement->addItems(TData1::mode_reglement);
    Montant = ajouterMontant(u"Montant"_s, u"Montant"_s, u"Montant"_s);
    Observation = static_cast<QPlainTextEdit*>(
        ajouter(u"Observation"_s, new QPlainTextEdit, u"Observation"_s, u"Observation"_s));
    C = static_cast<QComboBox*>(ajouter(u"Vers"_s, new QComboBox, u"C"_s, u"Vers"_s));
    C->addItems({u"Client"_s, u"Locale"_s});
    lier(paiements);
}

// A row that is only being shown is put in edit first and stays so afterwards: posting or
// cancelling it is left to the caller.
void TF_Ajoutter_Paiement_Avocat::setVers(const QString& vers)
{
    // Into the payment itself: the pick list follows it.
    if (!m_paiements.isEditing())
        m_paiements.edit();
    m_paiements.setValue(u"Vers"_s, vers);
}
