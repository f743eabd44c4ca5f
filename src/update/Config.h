#pragma once

#include "net/HttpClient.h"
#include "sys/CodeSignature.h"

#include <QString>

#include <atomic>

namespace tulm::update {

// Set at program exit: waits, transfers and checks end at once.
std::atomic_bool& ArretMiseAJour();

// Everything the update reads from outside: the program file, the sources,
// the signature policy and the waits. depuisReglages() gives the program's
// own; tests build theirs.
struct Config {
    Config();

    QString programme;  // the running program file
    QString site;       // HTTPS base address of the update site; empty: no site
    QString partage;    // the server's update share: %1 host, %2 program name without extension; empty: none
    sys::PolitiqueSignature signature;
    net::HttpOptions http;
    int delaiTentativeMs = 2000;          // between two attempts of a range
    int periodeProgressionMs = 250;       // between two progress reports
    int periodeVerificationMs = 600000;   // between two automatic checks
    // Bounds of one download from the site (settings Taille_Max_Mise_a_Jour,
    // Duree_Max_Mise_a_Jour, Vitesse_Min_Mise_a_Jour).
    qint64 tailleMax = 256 * qint64(1048576); // a larger announced size is refused
    int dureeMaxMs = 60 * 60000;              // the whole download, size probe and retries included
    qint64 vitesseMin = 1024;                 // bytes a second, all ranges together...
    int fenetreVitesseMs = 60000;             // ...averaged over each such span

    static Config depuisReglages();
};

// Sleeps up to ms, in short slices; false when the stop flag (or `aussi`,
// when given) ended the wait.
bool Patienter(int ms, const std::atomic_bool* aussi = nullptr);

// The address of a file of the update site's LOGICIEL folder.
QString UrlLogiciel(const QString& site, const QString& fichier);

} // namespace tulm::update
