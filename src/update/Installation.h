#pragma once

#include "update/Telechargement.h"
#include "update/Versions.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tulm::update {

// Brings the applicable version of the plan into the Updates folder (copy
// from the share or download from the site), checks its version and its
// signature. False with the French error text otherwise; the temporary file
// never stays.
bool PreparerMiseAJour(const TPlan& plan, const Config& config, const Progression& progression, QString* erreur);

// The installer's steps that change files, in their order.
enum class EtapeInstallation {
    CopieCommencee, // P.new partly written
    CopieEcrite,    // P.new whole, on disk, with P's permission bits
    AncienGarde,    // the previous program kept as P.bak
    Remplace,       // P is the new program
};

// What the installer does to the outside world; tests replace parts of it.
struct ActionsInstallation {
    // Called after each step; a test ends the process there as a kill would.
    std::function<void(EtapeInstallation)> apresEtape;
    // Keeps the program file under a second name (the previous program's
    // copy), on disk, the program file staying in place.
    std::function<bool(const QString& programme, const QString& copie)> garder;
    // Puts `de` in place of `vers` in one step (`vers` replaced), on disk.
    std::function<bool(const QString& de, const QString& vers)> renommer;
    // Releases the single-instance lock before the new program starts, and
    // takes it back when that start failed.
    std::function<void()> libererInstance;
    std::function<void()> reprendreInstance;
    // Starts the new program with the given arguments in its own folder.
    std::function<bool(const QString& programme, const QStringList& arguments)> lancer;
    // Ends this process at once, with exit code 0.
    std::function<void()> quitter;
    QStringList arguments; // this run's arguments, handed on to the new program

    static ActionsInstallation parDefaut();
};

inline QString TexteRemplacementImpossible()
{
    return QStringLiteral("Impossible de remplacer le programme (fichier verrouillé ou dossier protégé).");
}

// The new program did not start and the previous one is back in place.
QString TexteDemarrageImpossible();

// Puts `de` in place of `vers` in one rename (`vers` replaced), the folder
// synced to disk.
bool RemplacerFichier(const QString& de, const QString& vers);

// Replaces the program file by the new one and starts it. Returns only when
// that failed, with the message to show; the previous program is then in
// place, except when it could not be put back after the new one failed to
// start (the message then says where it is kept).
QString Installer(const QString& nouveau, const Config& config, const ActionsInstallation& actions);

// At start: removes what the last installation left beside the program file
// (".bak", a ".new" of an installation cut short) and a fetch's temporary
// files in Updates.
void SupprimerAncienProgramme(const QString& programme);

} // namespace tulm::update
