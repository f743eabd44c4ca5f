/*
 * Builds the remittance dialog and binds date, mode, amount and note to the current row of the
 * dataset given; it neither posts nor cancels that row.
 */
#include "casework/U_Ajoutter_Paiement_Client.h"

#include "core/U_Data1.h"
#include "widgets/FieldEditors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

TF_Ajoutter_Paiement_Client* F_Ajoutter_Paiement_Client = nullptr;

TF_Ajoutter_Paiement_Client::TF_Ajoutter_Paiement_Client(QWidget* owner, tulm::db::Dataset& versements)
    : DialogueSaisie(owner, u"F_Ajoutter_Paiement_Client"_s, u"F_Ajoutter_Paiement_Client"_s)
{
    // The editor is called Date_paiement, but the field behind it is Date_Versement.
    Date_paiement = static_cast<tulm::widgets::DateEdit*>(ajouter(u"Date_paiement"_s,
                                                    tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0),
                                                    u"Date_paiement"_s, u"Date_Versement"_s));
    Mode_reglement = static_cast<QComboBox*>(
        ajouter(u"Mode_reglement"_s, new QComboBox, u"Mode_reglement"_s, u"Mode_reglement"_s));
    Mode_reglement->addItems(TData1::mode_reglement);
    Montant = ajouterMontant(u"Montant"_s, u"Montant"_s, u"Montant"_s);
    Observation = static_cast<QPlainTextEdit*>(
        ajouter(u"Observation"_s, new QPlainTextEdit, u"Observation"_s, u"Observation"_s));
    noteSurUneLigne(Observation);
    // Bound last, when the mode list is already filled and the stored mode can be matched to an
    // entry.
    lier(versements);
}
