/*
 * Builds an entry dialog with two amount boxes, each tied by name to a field of the shared
 * Data1->Debiteur row, then binds them to that dataset and makes both mandatory.
 */
#include "casework/U_ajoutter_Frais_Depot_Dossier.h"

#include "core/U_Data1.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

TF_ajoutter_Frais_Depot_Dossier* F_ajoutter_Frais_Depot_Dossier = nullptr;

TF_ajoutter_Frais_Depot_Dossier::TF_ajoutter_Frais_Depot_Dossier(QWidget* owner)
    : DialogueSaisie(owner, u"F_ajoutter_Frais_Depot_Dossier"_s, u"F_ajoutter_Frais_Depot_Dossier"_s)
{
    A1 = ajouterMontant(u"Frais_Depot_Dossier_HT"_s, u"A1"_s, u"Frais_Depot_Dossier_HT"_s);
    A2 = ajouterMontant(u"Frais_Depot_Dossier_Taxe_Tva"_s, u"A2"_s, u"Frais_Depot_Dossier_Taxe_Tva"_s);
    lier(Data1->Debiteur);
    exigerMontants({A1, A2});
}
