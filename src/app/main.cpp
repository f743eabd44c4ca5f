#include "casework/U_Avocat.h"
#include "casework/U_Client.h"
#include "casework/U_Etat_Avocat.h"
#include "casework/U_Procedure.h"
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
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Procedure"),
                               [](QWidget* owner) { return std::make_unique<TF_Procedure>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Avocat"),
                               [](QWidget* owner) { return std::make_unique<TF_Avocat>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Etat_Avocat"),
                               [](QWidget* owner) { return std::make_unique<TF_Etat_Avocat>(owner); });
    return tulm::core::ProgrammePrincipal();
}
