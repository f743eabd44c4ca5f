#include "update/Telechargement.h"

#include "update/Versions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <chrono>
#include <unistd.h>
#include <memory>

namespace tulm::update {

namespace {

constexpr qint64 MiB = 1048576;

QString texteInterrompu()
{
    return QStringLiteral("Le téléchargement a été interrompu.");
}

// n / d rounded half away from zero.
qint64 diviserArrondi(qint64 n, qint64 d)
{
    return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

} // namespace

QList<Plage> DecouperPlages(qint64 taille, bool plagesAcceptees)
{
    if (!plagesAcceptees)
        return {Plage{0, -1}};
    const qint64 nombre = std::clamp<qint64>(taille / MiB, 1, 8);
    const qint64 longueur = taille / nombre;
    QList<Plage> plages;
    for (qint64 i = 0; i < nombre; ++i)
        plages.append(Plage{i * longueur, i + 1 == nombre ? taille - 1 : (i + 1) * longueur - 1});
    return plages;
}

QString FormaterTaille(qint64 octets)
{
    const QString point = QLocale().decimalPoint();
    const auto ecrire = [&](qint64 n, int decimales, const char* unite) -> QString {
        const qint64 echelle = decimales == 1 ? 10 : 100;
        const qint64 a = n < 0 ? -n : n;
        return QLatin1String(n < 0 ? "-" : "") + QString::number(a / echelle) + point
               + QStringLiteral("%1").arg(a % echelle, decimales, 10, QLatin1Char('0')) + QLatin1String(unite);
    };
    if (octets < MiB)
        return ecrire(diviserArrondi(octets * 10, 1024), 1, " KB");
    return ecrire(diviserArrondi(octets * 100, MiB), 2, " MB");
}

TPartie::TPartie(QString url, QString fichier, qint64 debut, qint64 fin, const Config& config, FinDesParties* fin_)
    : FUrl(std::move(url)), FFichier(std::move(fichier)), FDebut(debut), FFin(fin), m_config(config), m_fin(fin_)
{
}

TPartie::~TPartie()
{
    attendre();
}

void TPartie::demarrer()
{
    m_thread = std::thread([this] {
        Execute();
        FTermine = true;
        if (m_fin) {
            {
                std::lock_guard lock(m_fin->mutex);
                ++m_fin->finies;
            }
            m_fin->cv.notify_all();
        }
    });
}

void TPartie::attendre()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool TPartie::Telecharger()
{
    QList<QByteArray> entetes;
    int attendu = 200;
    if (FFin < 0) {
        FRecu = 0;
    } else {
        entetes.append("Range: bytes=" + QByteArray::number(FDebut + FRecu.load()) + '-' + QByteArray::number(FFin));
        attendu = 206;
    }
    const qint64 longueur = FFin < 0 ? -1 : FFin - FDebut + 1;
    std::unique_ptr<QFile> fichier;
    bool ecritureRatee = false;
    const net::HttpResponse r = net::HttpClient(m_config.http).get(
        FUrl, entetes, [&](int status, const char* data, qsizetype size) {
            if (status != attendu)
                return false;
            if (!fichier) {
                fichier = std::make_unique<QFile>(FFichier);
                const qint64 debut = FRecu.load();
                const bool ouvert = debut > 0 ? fichier->open(QIODevice::ReadWrite)
                                              : fichier->open(QIODevice::WriteOnly | QIODevice::Truncate);
                if (!ouvert || !fichier->seek(debut)) {
                    ecritureRatee = true;
                    return false;
                }
            }
            if (longueur >= 0 && FRecu.load() + size > longueur)
                return false; // more than the range asked for
            if (fichier->write(data, size) != size) {
                ecritureRatee = true;
                return false;
            }
            FRecu += size;
            return true;
        });
    if (fichier)
        fichier->close();
    if (ecritureRatee) {
        FErreur = QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(FFichier));
        return false;
    }
    if (r.status == 0) {
        FErreur = QStringLiteral("Connexion au site impossible (erreur %1).").arg(r.curlCode);
        return false;
    }
    if (r.status != attendu) {
        FErreur = QStringLiteral("Réponse du site : HTTP %1.").arg(r.status);
        return false;
    }
    if (r.curlCode != 0) {
        FErreur = QStringLiteral("Lecture interrompue (erreur %1).").arg(r.curlCode);
        return false;
    }
    return FFin < 0 || FRecu.load() == longueur;
}

void TPartie::Execute()
{
    int sansProgres = 0;
    while (true) {
        const qint64 avant = FRecu.load();
        try {
            FOk = Telecharger();
        } catch (const std::exception& e) {
            FErreur = QString::fromUtf8(e.what());
        }
        if (FOk)
            return;
        if (FFin >= 0 && FRecu.load() > avant)
            sansProgres = 0;
        if (++sansProgres >= 10 || !Patienter(m_config.delaiTentativeMs) || ArretMiseAJour().load())
            break;
    }
    if (ArretMiseAJour().load() || FErreur.isEmpty())
        FErreur = texteInterrompu();
}

bool JoindreParties(const QStringList& parties, const QString& cible, QString* erreur)
{
    QFile sortie(cible);
    if (!sortie.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *erreur = QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(cible));
        return false;
    }
    QByteArray tampon;
    for (const QString& chemin : parties) {
        QFile part(chemin);
        if (!part.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            *erreur = QStringLiteral("Le fichier téléchargé est incomplet.");
            return false;
        }
        // In the kernel, 1 MiB at a time, where the file system allows it;
        // else through a 1 MiB buffer.
        qint64 n = 0;
        while ((n = qint64(::copy_file_range(part.handle(), nullptr, sortie.handle(), nullptr, size_t(MiB), 0))) > 0) {
        }
        if (n == 0)
            continue;
        if (tampon.isEmpty())
            tampon.resize(int(MiB));
        while ((n = part.read(tampon.data(), tampon.size())) > 0) {
            if (sortie.write(tampon.constData(), n) != n) {
                *erreur = QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(cible));
                return false;
            }
        }
    }
    return true;
}

bool TelechargerFichier(const QString& url, const QString& cible, const Progression& progression, QString* erreur,
                        const Config& config)
{
    erreur->clear();
    bool plagesAcceptees = false;
    const qint64 taille = TailleDistante(url, config.http, &plagesAcceptees);
    if (taille <= 0) {
        *erreur = QStringLiteral("Le site TULM SOFT ne répond pas.");
        return false;
    }
    QDir().mkpath(QFileInfo(cible).absolutePath());

    FinDesParties fin;
    std::vector<std::unique_ptr<TPartie>> parties;
    const QList<Plage> plages = DecouperPlages(taille, plagesAcceptees);
    for (qsizetype i = 0; i < plages.size(); ++i) {
        parties.push_back(std::make_unique<TPartie>(url, cible + u".part" + QString::number(i), plages[i].debut,
                                                    plages[i].fin, config, &fin));
        parties.back()->demarrer();
    }
    // Every thread ends and its part file goes, whatever happens below.
    const auto nettoyer = qScopeGuard([&] {
        for (auto& p : parties) {
            p->attendre();
            QFile::remove(p->FFichier);
        }
    });

    const int nombre = int(parties.size());
    while (true) {
        bool toutesFinies = false;
        {
            std::unique_lock lock(fin.mutex);
            toutesFinies = fin.cv.wait_for(lock, std::chrono::milliseconds(config.periodeProgressionMs),
                                           [&] { return fin.finies == nombre; });
        }
        QList<int> pourcents;
        qint64 recu = 0;
        for (const auto& p : parties) {
            const qint64 r = p->FRecu.load();
            const qint64 total = p->FFin < 0 ? taille : p->FFin - p->FDebut + 1;
            pourcents.append(int(std::min<qint64>(100, r * 100 / total)));
            recu += r;
        }
        if (progression)
            progression(pourcents, taille, recu);
        if (toutesFinies)
            break;
    }

    for (const auto& p : parties) {
        if (!p->FOk) {
            *erreur = p->FErreur;
            return false;
        }
    }

    QStringList fichiers;
    for (const auto& p : parties)
        fichiers.append(p->FFichier);
    if (!JoindreParties(fichiers, cible, erreur))
        return false;
    if (QFileInfo(cible).size() != taille) {
        *erreur = QStringLiteral("Le fichier téléchargé est incomplet.");
        return false;
    }
    return true;
}

} // namespace tulm::update
