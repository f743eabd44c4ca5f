/*
 * Builds a four-field dialog on the current row of Data1->Client_Paiement_Liste_Noir: the
 * constructor adds the editors, naming the field of each, then binds them together with lier().
 */
#include "casework/U_Cree_Client_Paiement_Liste_Noir.h"

#include "core/U_Data1.h"
#include "widgets/FieldEditors.h"

#include <QComboBox>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

TF_Cree_Client_Paiement_Liste_Noir* F_Cree_Client_Paiement_Liste_Noir = nullptr;

TF_Cree_Client_Paiement_Liste_Noir::TF_Cree_Client_Paiement_Liste_Noir(QWidget* owner)
    : DialogueSaisie(owner, u"F_Cree_Client_Paiement_Liste_Noir"_s, u"Paiement Liste Noir"_s)
{
    ajouter(u"Date Paiement"_s, tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0), u"Datep"_s, u"Datep"_s);
    auto* mode = static_cast<QComboBox*>(
        ajouter(u"Mode_reglement"_s, new QComboBox, u"Mode_reglement"_s, u"Mode_reglement"_s));
    // Filled before lier() binds the row, so that a stored payment mode finds its entry.
    mode->addItems(TData1::mode_reglement);
    ajouterMontant(u"Montant"_s, u"Montant"_s, u"Montant"_s);
    ajouter(u"Observation"_s, new QPlainTextEdit, u"Observation"_s, u"Observation"_s);
    lier(Data1->Client_Paiement_Liste_Noir);
}
