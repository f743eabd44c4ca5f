#include "casework/U_Client.h"
#include "casework/U_Control.h"
#include "casework/U_Debiteur_Banque.h"
#include "casework/U_Liste_Debiteur_Banque.h"
#include "casework/U_Prospection.h"
#include "casework/U_Rappel_Banque.h"
#include "casework/U_Reclamation.h"
#include "casework/U_Stat_Debiteur_Banque.h"
#include "casework/U_Transfert_Debiteur.h"
#include "casework/U_Versement_Client_Local.h"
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
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Debiteur_Banque"),
                               [](QWidget* owner) { return std::make_unique<TF_Debiteur_Banque>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Liste_Debiteur_Banque"),
                               [](QWidget* owner) { return std::make_unique<TF_Liste_Debiteur_Banque>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Rappel_Banque"),
                               [](QWidget* owner) { return std::make_unique<TF_Rappel_Banque>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Stat_Debiteur_Banque"),
                               [](QWidget* owner) { return std::make_unique<TF_Stat_Debiteur_Banque>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Transfert_Debiteur"),
                               [](QWidget* owner) { return std::make_unique<TF_Transfert_Debiteur>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Reclamation"),
                               [](QWidget* owner) { return std::make_unique<TF_Reclamation>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Versement_Client_Local"),
                               [](QWidget* owner) { return std::make_unique<TF_Versement_Client_Local>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Prospection"),
                               [](QWidget* owner) { return std::make_unique<TF_Prospection>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Control"),
                               [](QWidget* owner) { return std::make_unique<TF_Control>(owner); });
    return tulm::core::ProgrammePrincipal();
}
