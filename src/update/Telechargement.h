#pragma once

#include "update/Config.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tulm::update {

struct Plage {
    qint64 debut = 0;
    qint64 fin = -1; // -1: the whole file without byte ranges
    bool operator==(const Plage&) const = default;
};

// The ranges of a file of that size: one to eight of at least 1 MiB when the
// site accepts ranges, else one whole-file fetch.
QList<Plage> DecouperPlages(qint64 taille, bool plagesAcceptees);

// "0.0 KB" under 1 MiB, "0.00 MB" from 1 MiB on, an exact half rounded away
// from zero, with the program's decimal mark.
QString FormaterTaille(qint64 octets);

// Percentages per range, the remote size and the bytes received so far.
using Progression = std::function<void(const QList<int>& pourcents, qint64 taille, qint64 recu)>;

// What the ranges of one download share with its loop: the end of each
// range thread, the download's deadline and announced size, and the reason
// it was given up for (the first one kept; every range then ends).
struct EtatTelechargement {
    std::mutex mutex;
    std::condition_variable cv;
    int finies = 0;
    std::chrono::steady_clock::time_point echeance = std::chrono::steady_clock::time_point::max();
    qint64 taille = -1; // a whole-file fetch ends past it
    std::atomic_bool abandon{false};
    QString raison; // under mutex

    void abandonner(const QString& pourquoi);
    QString raisonAbandon();
};

// One range fetched on its own thread into its own part file, resuming at
// its next byte after a break.
class TPartie {
public:
    TPartie(QString url, QString fichier, qint64 debut, qint64 fin, const Config& config, EtatTelechargement& etat);
    ~TPartie();
    TPartie(const TPartie&) = delete;
    TPartie& operator=(const TPartie&) = delete;

    void demarrer();
    void attendre();
    // One attempt at the rest of the range.
    bool Telecharger();
    // The attempts of the range (the thread's body).
    void Execute();

    const QString FUrl;
    const QString FFichier;
    QString FErreur;
    const qint64 FDebut;
    const qint64 FFin;
    std::atomic<qint64> FRecu{0};
    std::atomic<qint64> FFlux{0}; // bytes received over every attempt (for the speed)
    bool FOk = false;
    std::atomic_bool FTermine{false};

private:
    const Config& m_config;
    EtatTelechargement& m_etat;
    std::thread m_thread;
};

// Writes the part files one after the other into cible (replaced), with a
// 1 MiB buffer.
bool JoindreParties(const QStringList& parties, const QString& cible, QString* erreur);

// Fetches url into cible; false with the French error text otherwise. The
// part files are removed in every case. Refused before anything is written:
// an announced size above config.tailleMax. Given up, nothing kept: a body
// past the size announced, a download longer than config.dureeMaxMs, or
// slower than config.vitesseMin over a span of config.fenetreVitesseMs.
bool TelechargerFichier(const QString& url, const QString& cible, const Progression& progression, QString* erreur,
                        const Config& config);

} // namespace tulm::update
