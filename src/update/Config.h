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

    static Config depuisReglages();
};

// Sleeps up to ms, in short slices; false when the stop flag ended the wait.
bool Patienter(int ms);

// The address of a file of the update site's LOGICIEL folder.
QString UrlLogiciel(const QString& site, const QString& fichier);

} // namespace tulm::update
