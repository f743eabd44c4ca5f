#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLockFile;

// The lock that keeps one copy of the program per user session, held for the
// whole run. The update installer releases it (LibererInstanceUnique) just
// before it restarts the program.
extern std::unique_ptr<QLockFile> MutexApplication;

namespace tulm::core {

// The fixed name of the single-instance lock, whatever the program file is called.
inline const QString NomVerrouApplication = QStringLiteral("TULM_DUDAREDUDIDO.exe");

// The lock file: <runtime folder of the user>/TULM_DUDAREDUDIDO.exe.lock.
QString CheminVerrouApplication();
// Tests only: another lock file; an empty path restores the real one.
void setCheminVerrouApplication(const QString& path);
// Takes the lock into MutexApplication; false when another copy holds it.
// A lock left behind by a copy that crashed is taken over.
bool PrendreInstanceUnique();
void LibererInstanceUnique();

// Windows of later versions that live for the whole run register here how
// they are made; the start-up makes and keeps them, and destroys them at the
// end. Made with the other windows, before the login: the cash book's
// category list (F_Categorie).
using FabriqueFenetre = std::function<std::unique_ptr<QWidget>()>;
void InscrireFenetreDemarrage(FabriqueFenetre fabrique);
// Made once the login succeeded: the SMS gateway (F_Send_SMS).
void InscrireFenetreApresConnexion(FabriqueFenetre fabrique);
// The automatic update check, started after the login with the server's name
// (DemarrerMiseAJourAuto).
void InscrireMiseAJourAuto(std::function<void(const QString& server)> demarrer);

// Qt's own texts (standard buttons, file, print and colour dialogs) in
// French: installs the catalogue qtbase_fr of Qt's translations folder
// (Debian package qt6-translations-l10n) once per run, with the few file
// dialog texts it lacks. False when it is not installed; Qt's texts then stay
// in English.
bool ChargerTraductionsQt();

// The defaults the data module starts with, until the login form connects.
inline const QString BaseParDefaut = QStringLiteral("TULM_DUDAREDUDIDO");
inline const QString ServeurParDefaut = QStringLiteral("127.0.0.1");

// Start-up up to the message loop: single instance, splash, regional formats,
// caption fix-up, the long-lived windows and the data module in their order,
// the login. False when the program must end here (another copy runs, the
// login did not succeed, the data module asked to end).
bool PreparerProgramme();
// Destroys what PreparerProgramme made and releases the lock.
void FinaliserProgramme();
// The whole run: PreparerProgramme, then the main window and the message loop.
int ProgrammePrincipal();

} // namespace tulm::core
