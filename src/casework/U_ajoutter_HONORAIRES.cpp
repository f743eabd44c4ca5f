#include "casework/U_ajoutter_HONORAIRES.h"

#include "core/U_Data1.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

TF_ajoutter_HONORAIRES* F_ajoutter_HONORAIRES = nullptr;

TF_ajoutter_HONORAIRES::TF_ajoutter_HONORAIRES(QWidget* owner)
    : DialogueSaisie(owner, u"F_ajoutter_HONORAIRES"_s, u"F_ajoutter_HONORAIRES"_s)
{
    A1 = ajouterMontant(u"Montant_Creance"_s, u"A1"_s, u"Montant_Creance"_s);
    A2 = ajouterMontant(u"HONORAIRES_Taxe_Tva"_s, u"A2"_s, u"HONORAIRES_Taxe_Tva"_s);
    // Shown only. The binder makes a box read-only or not by its field, so
    // this one is disabled instead.
    A2->setEnabled(false);
    lier(Data1->Debiteur);
    exigerMontants({A1});
}
