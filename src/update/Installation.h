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

// What the installer does to the outside world; tests replace parts of it.
struct ActionsInstallation {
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

// Replaces the program file by the new one and starts it. Returns only when
// that failed, with the message to show; the previous program is then in place.
QString Installer(const QString& nouveau, const Config& config, const ActionsInstallation& actions);

// Removes the program file's ".bak" left by the last installation.
void SupprimerAncienProgramme(const QString& programme);

} // namespace tulm::update
