/*
 * Builds the dialog for one procedure step; the presence of a Montant field in the given list
 * decides both whether the fee box is bound and whether its row is shown.
 */
#include "casework/U_Ajoutter_Modifier_Procedure.h"

#include "db/Dataset.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

TF_Ajoutter_Modifier_Procedure* F_Ajoutter_Modifier_Procedure = nullptr;

TF_Ajoutter_Modifier_Procedure::TF_Ajoutter_Modifier_Procedure(QWidget* owner, tulm::db::Dataset& liste)
    : DialogueSaisie(owner, u"F_Ajoutter_Modifier_Procedure"_s, u"F_Ajoutter_Modifier_Procedure"_s)
{
    Procedure = new QLineEdit;
    ajouter(u"Procedure"_s, Procedure, u"Procedure"_s, u"Procedure1"_s);
    const bool judiciaire = liste.fieldIndex(u"Montant") >= 0;
    Montant = ajouterMontant(u"Montant"_s, u"Montant"_s, judiciaire ? u"Montant"_s : QString());
    montrerLigne(Montant, judiciaire);
    lier(liste);
}
