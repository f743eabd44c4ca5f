#include "casework/U_ajoutter_HONORAIRES_Speciale.h"

#include "core/U_Data1.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

TF_ajoutter_HONORAIRES_Speciale* F_ajoutter_HONORAIRES_Speciale = nullptr;

TF_ajoutter_HONORAIRES_Speciale::TF_ajoutter_HONORAIRES_Speciale(QWidget* owner)
    : DialogueSaisie(owner, u"F_ajoutter_HONORAIRES_Speciale"_s, u"F_ajoutter_HONORAIRES_Speciale"_s)
{
    A1 = ajouterMontant(u"Montant_Creance"_s, u"A1"_s, u"Montant_Creance"_s);
    A2 = ajouterMontant(u"HONORAIRES_Taxe_Tva"_s, u"A2"_s, u"HONORAIRES_Taxe_Tva"_s);
    // Shown only. The binder makes a box read-only or not by its field, so
    // this one is disabled instead.
    A2->setEnabled(false);
    A3 = ajouterMontant(u"Taux_HONORAIRES"_s, u"A3"_s, u"Taux_HONORAIRES"_s);
    lier(Data1->Debiteur);
    exigerMontants({A1, A3});
}
