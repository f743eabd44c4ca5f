#include "casework/U_Client.h"
#include "casework/U_Client_List_Noir.h"
#include "core/ProgrammePrincipal.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_a_propos.h"
#include "sys/VersionStamp.h"
#include "update/U_MiseAJour.h"
#include "widgets/Application.h"

TULM_VERSION_NOTE(TULM_VERSION_PARTS);

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TULM_DUDAREDUDIDO"));
    QCoreApplication::setApplicationName(QStringLiteral("TULM_DUDAREDUDIDO"));
    QCoreApplication::setApplicationVersion(tulm::core::VersionProduit());
    tulm::widgets::Application app(argc, argv);
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Client"),
                               [](QWidget* owner) { return std::make_unique<TF_Client>(owner); });
    // The program file left by the last update, and the update command and check.
    tulm::update::SupprimerAncienProgramme(QCoreApplication::applicationFilePath());
    tulm::update::InscrireMiseAJour();
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Client_List_Noir"),
                               [](QWidget* owner) { return std::make_unique<TF_Client_List_Noir>(owner); });
    return tulm::core::ProgrammePrincipal();
}
