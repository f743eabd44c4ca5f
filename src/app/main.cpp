#include "casework/U_Client.h"
#include "core/ProgrammePrincipal.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_a_propos.h"
#include "sms/U_Message_SMS.h"
#include "sms/U_Send_SMS.h"
#include "widgets/Application.h"

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TULM_DUDAREDUDIDO"));
    QCoreApplication::setApplicationName(QStringLiteral("TULM_DUDAREDUDIDO"));
    QCoreApplication::setApplicationVersion(tulm::core::VersionProduit());
    tulm::widgets::Application app(argc, argv);
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Client"),
                               [](QWidget* owner) { return std::make_unique<TF_Client>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Message_SMS"),
                               [](QWidget* owner) { return std::make_unique<TF_Message_SMS>(owner); });
    // The SMS gateway window: made once after the login, hidden; Send_Message shows it.
    tulm::core::InscrireFenetreApresConnexion([] { return std::make_unique<TF_Send_SMS>(); });
    TF_PRINCIPAL::registerCommand(QStringLiteral("B_Send_Message"), [] {
        if (F_Send_SMS) {
            F_Send_SMS->show();
            F_Send_SMS->raise();
        }
    });
    return tulm::core::ProgrammePrincipal();
}
