/*
 * Wires the program together, then hands it over to ProgrammePrincipal, whose result becomes the
 * exit code. Before that, main fixes the time zone and the application's identity, creates the
 * Application object, and gives TF_PRINCIPAL a name and a factory for each window, so that windows
 * can be opened by name without including each other. The update, SMS and report hooks are
 * registered in the same pass. Registrations must come after the Application object and before the
 * final call, which receives nothing as arguments and relies on what was registered.
 */
#include "backoffice/RDV_utilisateur_Rondi_veau.h"
#include "backoffice/U_Categorie.h"
#include "backoffice/U_Compte.h"
#include "backoffice/U_Comptes.h"
#include "backoffice/U_Encaissement_decaissement.h"
#include "backoffice/U_Order_Virement.h"
#include "backoffice/U_Paiement_utilisateur.h"
#include "backoffice/U_Personnel.h"
#include "backoffice/U_REMISE_DE_CHEQUE_NATIXIS.h"
#include "backoffice/U_Taux_Taxe.h"
#include "backoffice/U_Stat_Contract.h"
#include "backoffice/U_Stat_Debiteur.h"
#include "backoffice/U_Stat_Facture.h"
#include "backoffice/U_Stat_Impression.h"
#include "backoffice/U_Stat_Paiement_Debiteur.h"
#include "backoffice/U_Stat_Taux_Dudaredudido_Global.h"
#include "backoffice/U_Taux_Dudaredudido_user.h"
#include "casework/U_Alert_Retard_Paiement.h"
#include "casework/U_Avocat.h"
#include "casework/U_Client.h"
#include "casework/U_Client_List_Noir.h"
#include "casework/U_Control.h"
#include "casework/U_Debiteur.h"
#include "casework/U_Debiteur_Banque.h"
#include "casework/U_Debiteur_Message_Admin.h"
#include "casework/U_Etat_Avocat.h"
#include "casework/U_Liste_Debiteur.h"
#include "casework/U_Liste_Debiteur_Banque.h"
#include "casework/U_Procedure.h"
#include "casework/U_Prospection.h"
#include "casework/U_Rappel.h"
#include "casework/U_Rappel_Banque.h"
#include "casework/U_Reclamation.h"
#include "casework/U_Stat_Debiteur_Banque.h"
#include "casework/U_Transfert_Debiteur.h"
#include "casework/U_Versement_Client_Local.h"
#include "core/ProgrammePrincipal.h"
#include "core/ReportRegistry.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_Reparer_BASE.h"
#include "core/U_Reparer_Base_Time.h"
#include "core/U_a_propos.h"
#include "sms/U_Message_SMS.h"
#include "sms/U_Send_SMS.h"
#include "sys/RegionalFormats.h"
#include "sys/VersionStamp.h"
#include "update/U_MiseAJour.h"
#include "widgets/Application.h"

// Stands at file scope, so it is not a step of main. It takes its version from the
// TULM_VERSION_PARTS macro, whereas the version given to Qt below comes from VersionProduit().
TULM_VERSION_NOTE(TULM_VERSION_PARTS);

int main(int argc, char** argv)
{
    // Comes first in main, so that nothing main starts works out a local time before the zone is
    // pinned.
    tulm::sys::regional::pinLocalTimeZone();
    // These static setters may be called before the application object exists, and their values
    // are then in place while it is being constructed. Qt builds the default QSettings location
    // and the per-application standard paths from the organization and application names, so
    // changing either string would make such lookups point elsewhere.
    QCoreApplication::setOrganizationName(QStringLiteral("TULM_DUDAREDUDIDO"));
    QCoreApplication::setApplicationName(QStringLiteral("TULM_DUDAREDUDIDO"));
    QCoreApplication::setApplicationVersion(tulm::core::VersionProduit());
    // Must exist before any widget is created. As a local of main it stays alive until
    // ProgrammePrincipal has returned.
    tulm::widgets::Application app(argc, argv);
    // The pattern of every form registration below: the string is the key and the lambda is the
    // factory. Nothing is built here; TF_Client is constructed only when the factory is called,
    // with the owner it is then given, and the unique_ptr hands the new window to the caller. The
    // compiler does not compare the string with the class, so a misspelled key goes unnoticed
    // until someone asks for the window.
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Client"),
                               [](QWidget* owner) { return std::make_unique<TF_Client>(owner); });
    // The program file left by the last update, and the update command and check.
    tulm::update::SupprimerAncienProgramme(QCoreApplication::applicationFilePath());
    // The call just above needs app to exist already, because applicationFilePath() works only
    // once there is an application object.
    tulm::update::InscrireMiseAJour();
    // To add a window, include its header and register it like this, anywhere between the creation
    // of app and the final call. The factories capture nothing, so they can be kept and called
    // after this statement; a capture would have to outlive the whole run.
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Client_List_Noir"),
                               [](QWidget* owner) { return std::make_unique<TF_Client_List_Noir>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Encaissement_decaissement"),
                               [](QWidget* owner) { return std::make_unique<TF_Encaissement_decaissement>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Comptes"),
                               [](QWidget* owner) { return std::make_unique<TF_Comptes>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Compte"),
                               [](QWidget* owner) { return std::make_unique<TF_Compte>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Order_Virement"),
                               [](QWidget* owner) { return std::make_unique<TF_Order_Virement>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_REMISE_DE_CHEQUE_NATIXIS"),
                               [](QWidget* owner) { return std::make_unique<TF_REMISE_DE_CHEQUE_NATIXIS>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Paiement_utilisateur"),
                               [](QWidget* owner) { return std::make_unique<TF_Paiement_utilisateur>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Taux_Taxe"),
                               [](QWidget* owner) { return std::make_unique<TF_Taux_Taxe>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Personnel"),
                               [](QWidget* owner) { return std::make_unique<TF_Personnel>(owner); });
    // No included header bears this window's name: the class comes from one of the other
    // backoffice or casework headers.
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Jour_Justification"),
                               [](QWidget* owner) { return std::make_unique<TF_Jour_Justification>(owner); });
    // The category list lives for the whole run; only the cash book shows it.
    const TF_Categorie categories;
    // This key ends in capitals, BASE, while the next one has Base. QString comparison is
    // case-sensitive by default, so callers should copy the keys exactly.
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Reparer_BASE"),
                               [](QWidget* owner) { return std::make_unique<TF_Reparer_BASE>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Reparer_Base_Time"),
                               [](QWidget* owner) { return std::make_unique<TF_Reparer_Base_Time>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Liste_Debiteur"),
                               [](QWidget* owner) { return std::make_unique<TF_Liste_Debiteur>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Debiteur_Message_Admin"),
                               [](QWidget* owner) { return std::make_unique<TF_Debiteur_Message_Admin>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Rappel"),
                               [](QWidget* owner) { return std::make_unique<TF_Rappel>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Alert_Retard_Paiement"),
                               [](QWidget* owner) { return std::make_unique<TF_Alert_Retard_Paiement>(owner); });
    // This class comes from RDV_utilisateur_Rondi_veau.h, whose name does not follow the U_
    // pattern of the other window headers.
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_utilisateur_Rondi_veau"),
                               [](QWidget* owner) { return std::make_unique<TF_utilisateur_Rondi_veau>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Message_SMS"),
                               [](QWidget* owner) { return std::make_unique<TF_Message_SMS>(owner); });
    // The SMS gateway window: made once after the login, hidden; Send_Message shows it.
    tulm::core::InscrireFenetreApresConnexion([] { return std::make_unique<TF_Send_SMS>(); });
    // A command rather than a form: a form's factory makes a new window each time it is called,
    // while this action must reach the one SMS window that already exists, through the global
    // F_Send_SMS.
    TF_PRINCIPAL::registerCommand(QStringLiteral("B_Send_Message"), [] {
        // The pointer is tested because the command can exist before the window does: until the
        // window has been made after the login, the action does nothing.
        if (F_Send_SMS) {
            F_Send_SMS->show();
            // show() alone does not bring forward a window that is already visible behind others;
            // raise() puts it on top.
            F_Send_SMS->raise();
        }
    });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Procedure"),
                               [](QWidget* owner) { return std::make_unique<TF_Procedure>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Avocat"),
                               [](QWidget* owner) { return std::make_unique<TF_Avocat>(owner); });
    // Goes to the report registry, not to TF_PRINCIPAL. It passes the address of donneesRapport
    // and creates no TF_Avocat here.
    tulm::core::ReportRegistry::addSource(&TF_Avocat::donneesRapport);
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Etat_Avocat"),
                               [](QWidget* owner) { return std::make_unique<TF_Etat_Avocat>(owner); });
    // The bank windows have keys of their own beside their counterparts: TF_Debiteur_Banque and
    // TF_Debiteur are two separate entries, and a caller must ask for the full name.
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
    // The debtor file, opened by windows that cannot include it (the statistics).
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Debiteur"),
                               [](QWidget* owner) { return std::make_unique<TF_Debiteur>(owner); });
    // A statistics window that opens the debtor file does so through the key TF_Debiteur at run
    // time, so renaming that key would break it without any compile error.
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Stat_Contract"),
                               [](QWidget* owner) { return std::make_unique<TF_Stat_Contract>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Stat_Debiteur"),
                               [](QWidget* owner) { return std::make_unique<TF_Stat_Debiteur>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Stat_Paiement_Debiteur"),
                               [](QWidget* owner) { return std::make_unique<TF_Stat_Paiement_Debiteur>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Stat_Impression"),
                               [](QWidget* owner) { return std::make_unique<TF_Stat_Impression>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Stat_Facture"),
                               [](QWidget* owner) { return std::make_unique<TF_Stat_Facture>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Stat_Taux_Dudaredudido_Global"),
                               [](QWidget* owner) { return std::make_unique<TF_Stat_Taux_Dudaredudido_Global>(owner); });
    TF_PRINCIPAL::registerForm(QStringLiteral("TF_Taux_Dudaredudido_user"),
                               [](QWidget* owner) { return std::make_unique<TF_Taux_Dudaredudido_user>(owner); });
    // Keep this last: a registration placed after it would never serve the running program. The
    // locals are destroyed once it has returned, categories before app.
    return tulm::core::ProgrammePrincipal();
}
