#include "backoffice/RDV_utilisateur_Rondi_veau.h"
#include "casework/U_Alert_Retard_Paiement.h"
#include "casework/U_Client.h"
#include "casework/U_Debiteur_Message_Admin.h"
#include "casework/U_Liste_Debiteur.h"
#include "casework/U_Rappel.h"
#include "core/ProgrammePrincipal.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_a_propos.h"
#include "widgets/Application.h"

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TULM_DUDAREDUDIDO"));
    QCoreApplication::setApplicationName(QStringLiteral("TULM_DUDAREDUDIDO"));
    QCoreApplication::setApplicationVersion(tulm::core::VersionProduit());
    tulm::widgets::Application app(argc, argv);
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Client"),
                               [](QWidget* owner) { return std::make_unique<TF_Client>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Liste_Debiteur"),
                               [](QWidget* owner) { return std::make_unique<TF_Liste_Debiteur>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Debiteur_Message_Admin"),
                               [](QWidget* owner) { return std::make_unique<TF_Debiteur_Message_Admin>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Rappel"),
                               [](QWidget* owner) { return std::make_unique<TF_Rappel>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Alert_Retard_Paiement"),
                               [](QWidget* owner) { return std::make_unique<TF_Alert_Retard_Paiement>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_utilisateur_Rondi_veau"),
                               [](QWidget* owner) { return std::make_unique<TF_utilisateur_Rondi_veau>(owner); });
    return tulm::core::ProgrammePrincipal();
}
