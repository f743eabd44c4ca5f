/*
 * Builds a dialog that asks for a year, typed as text, and a month picked from a shared list,
 * neither tied to a dataset field.
 */
#include "backoffice/U_Ajoutter_Modifier_Salaire.h"

#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

TF_Ajoutter_Modifier_Salaire::TF_Ajoutter_Modifier_Salaire(QWidget* owner)
    : DialogueSaisie(owner, u"F_Ajoutter_Modifier_Salaire"_s, u"Fiche de Paie"_s)
{
    Annee = new QLineEdit(u"2020"_s);
    ajouter(u"Annee"_s, Annee, u"Annee"_s);
    Mois = tulm::backoffice::listeMois();
    ajouter(u"Mois"_s, Mois, u"Mois"_s);
}
