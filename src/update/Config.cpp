/*
 * Gathers the update's settings and provides its interruptible wait and its download addresses.
 * One process-wide stop flag links them: each Config built by the constructor hands its address to
 * the HTTP options, and Patienter() watches it.
 */
#include "update/Config.h"

#include "sys/Settings.h"

#include <QCoreApplication>
#include <QUrl>

#include <chrono>
#include <thread>

namespace tulm::update {

Config::Config()
{
    http.stop = &ArretMiseAJour();
}

Config Config::depuisReglages()
{
    const sys::Settings settings;
    Config c;
    c.programme = QCoreApplication::applicationFilePath();
    c.site = settings.value(sys::keys::Update_Site);
    c.partage = settings.value(sys::keys::Partage_Mise_a_Jour);
    c.signature.certificats = settings.value(sys::keys::Certificat_Mise_a_Jour);
    c.signature.editeur = settings.value(sys::keys::Editeur_Mise_a_Jour);
    // Widened before multiplying: 4096 MiB is 4,294,967,296 bytes, too large for a 32-bit int.
    c.tailleMax = qint64(settings.value(sys::keys::Taille_Max_Mise_a_Jour)) * 1048576;
    c.dureeMaxMs = settings.value(sys::keys::Duree_Max_Mise_a_Jour) * 60000;
    c.vitesseMin = qint64(settings.value(sys::keys::Vitesse_Min_Mise_a_Jour)) * 1024;
    return c;
}

std::atomic_bool& ArretMiseAJour()
{
    static std::atomic_bool stop{false};
    return stop;
}

bool Patienter(int ms, const std::atomic_bool* aussi)
{
    using namespace std::chrono;
    // The steady clock ignores changes to the system time. A 50 ms wait sleeps about 20, 20 and 10
    // ms, looking at the flags before each slice.
    const auto end = steady_clock::now() + milliseconds(ms);
    while (!ArretMiseAJour().load() && !(aussi && aussi->load())) {
        const auto left = end - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return true;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(left, milliseconds(20)));
    }
    return false;
}

QString UrlLogiciel(const QString& site, const QString& fichier)
{
    QString base = site;
    // A site address gives the same result with or without trailing slashes.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/LOGICIEL/" + QString::fromLatin1(QUrl::toPercentEncoding(fichier));
}

} // namespace tulm::update
