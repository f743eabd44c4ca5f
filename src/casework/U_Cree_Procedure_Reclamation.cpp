/*
 * Builds a three-field dialog on the step dataset it is given: the text, the reminder date and the
 * state are each added with the field they edit, then bound together by lier().
 */
#include "casework/U_Cree_Procedure_Reclamation.h"

#include "widgets/FieldEditors.h"

#include <QComboBox>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

TF_Cree_Procedure_Reclamation* F_Cree_Procedure_Reclamation = nullptr;

TF_Cree_Procedure_Reclamation::TF_Cree_Procedure_Reclamation(QWidget* owner, tulm::db::Dataset& etapes)
    : DialogueSaisie(owner, u"F_Cree_Procedure_Reclamation"_s, u"F_Cree_Procedure_Reclamation"_s)
{
    Procedure1 = static_cast<QPlainTextEdit*>(
        ajouter(u"Procedure1"_s, new QPlainTextEdit, u"Procedure1"_s, u"Procedure1"_s));
    Date_Rappel = static_cast<tulm::widgets::DateEdit*>(ajouter(
        u"Date_Rappel"_s, tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0), u"Date_Rappel"_s, u"Date_Rappel"_s));
    Etat = static_cast<QComboBox*>(ajouter(u"Etat"_s, new QComboBox, u"Etat"_s, u"Etat"_s));
    // Filled before the row is bound, so that its stored state finds its entry.
    Etat->addItems({u"En Cours"_s, u"Terminer"_s});
    lier(etapes);
}
