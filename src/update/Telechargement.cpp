/*
 * Fetches one file over HTTP as parallel byte ranges, joins the part files and checks the final
 * size. TelechargerFichier asks for the remote size, cuts it into ranges, starts one TPartie
 * thread for each and then polls their counters to report progress and to enforce the deadline and
 * the minimum speed. Threads and loop meet in one EtatTelechargement: a range that ends raises
 * finies and wakes the loop, and abandonner, from either side, makes every range stop. FOk and
 * FErreur are plain fields, so the loop's thread reads them only once finies has reached the
 * number of ranges.
 */
#include "update/Telechargement.h"

#include "update/Versions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <chrono>
#include <limits>
#include <memory>
#include <unistd.h>

namespace tulm::update {

namespace {

constexpr qint64 MiB = 1048576;

QString texteInterrompu()
{
    return QStringLiteral("Le téléchargement a été interrompu.");
}

// "90 s", "60 min": a span as the messages give it.
QString texteDuree(qint64 ms)
{
    if (ms >= 60000 && ms % 60000 == 0)
        return QStringLiteral("%1 min").arg(ms / 60000);
    return QStringLiteral("%1 s").arg((ms + 999) / 1000);
}

QString texteTropLong(const Config& config)
{
    return QStringLiteral("Le téléchargement a dépassé la durée permise (%1) : il a été arrêté et rien n'a été "
                          "gardé. Réessayez plus tard.")
        .arg(texteDuree(config.dureeMaxMs));
}

QString texteTropLent(const Config& config)
{
    return QStringLiteral("Le site envoie trop lentement (moins de %1/s pendant %2) : le téléchargement a été "
                          "arrêté et rien n'a été gardé. Réessayez plus tard.")
        .arg(FormaterTaille(config.vitesseMin), texteDuree(config.fenetreVitesseMs));
}

QString texteTropDeDonnees(qint64 taille)
{
    return QStringLiteral("Le site a envoyé plus de données que la taille annoncée (%1) : le téléchargement a été "
                          "arrêté et rien n'a été gardé.")
        .arg(FormaterTaille(taille));
}

QString texteTropGros(qint64 taille, const Config& config)
{
    return QStringLiteral("Le site annonce un fichier de %1, plus que la taille permise (%2) : le téléchargement "
                          "est refusé.")
        .arg(FormaterTaille(taille), FormaterTaille(config.tailleMax));
}

// Whole milliseconds left before t; 0 once it has (all but) passed.
qint64 resteAvant(std::chrono::steady_clock::time_point t)
{
    using namespace std::chrono;
    if (t == steady_clock::time_point::max())
        return std::numeric_limits<qint64>::max();
    const auto reste = duration_cast<milliseconds>(t - steady_clock::now()).count();
    return reste > 0 ? qint64(reste) : 0;
}

// n / d rounded half away from zero.
qint64 diviserArrondi(qint64 n, qint64 d)
{
    // Adding half the divisor before a division that truncates toward zero rounds halves up, so
    // negatives are negated first and mirrored. 12800 / 1024 = 12.5 becomes (25600 + 1024) / 2048
    // = 13, and -12800 gives -13.
    return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

} // namespace

QList<Plage> DecouperPlages(qint64 taille, bool plagesAcceptees)
{
    if (!plagesAcceptees)
        return {Plage{0, -1}};
    // A 3500000-byte file holds 3 whole MiB, so it gets 3 ranges of 1166666 bytes; the last one
    // runs to byte 3499999 and takes the 2 bytes the division left over. Ends are inclusive, as in
    // an HTTP Range header.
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
        // The sign is written apart because the integer part alone would lose it: -5 tenths splits
        // into 0 and 5 and must read -0.5.
        const qint64 a = n < 0 ? -n : n;
        return QLatin1String(n < 0 ? "-" : "") + QString::number(a / echelle) + point
               + QStringLiteral("%1").arg(a % echelle, decimales, 10, QLatin1Char('0')) + QLatin1String(unite);
    };
    if (octets < MiB)
        return ecrire(diviserArrondi(octets * 10, 1024), 1, " KB");
    return ecrire(diviserArrondi(octets * 100, MiB), 2, " MB");
}

void EtatTelechargement::abandonner(const QString& pourquoi)
{
    {
        std::lock_guard lock(mutex);
        // A later reason does not replace the first. The text is set before the flag below, so
        // whoever sees abandon true finds the reason already there.
        if (raison.isEmpty())
            raison = pourquoi;
    }
    abandon = true;
    cv.notify_all();
}

QString EtatTelechargement::raisonAbandon()
{
    std::lock_guard lock(mutex);
    return raison;
}

// config and etat are held by reference, so both must outlive the thread. TelechargerFichier
// declares etat before its list of parts, which are therefore destroyed first.
TPartie::TPartie(QString url, QString fichier, qint64 debut, qint64 fin, const Config& config, EtatTelechargement& etat)
    : FUrl(std::move(url)), FFichier(std::move(fichier)), FDebut(debut), FFin(fin), m_config(config), m_etat(etat)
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
        {
            // Counted under the mutex so that the loop cannot miss the wake-up between testing
            // finies and going to sleep. The same lock makes FOk and FErreur, written by Execute,
            // visible to the loop's thread.
            std::lock_guard lock(m_etat.mutex);
            ++m_etat.finies;
        }
        m_etat.cv.notify_all();
    });
}

void TPartie::attendre()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool TPartie::Telecharger()
{
    if (FFin >= 0 && FRecu.load() == FFin - FDebut + 1)
        return true; // all in, though the last answer ended badly
    QList<QByteArray> entetes;
    // A whole-file fetch must be answered 200 and a range 206. A 200 to a range request would
    // bring the file from byte 0 and put wrong bytes at this range's place.
    int attendu = 200;
    if (FFin < 0) {
        FRecu = 0;
    } else {
        // Resumes after the bytes already kept: range 1000-1999 with 400 received asks for
        // bytes=1400-1999.
        entetes.append("Range: bytes=" + QByteArray::number(FDebut + FRecu.load()) + '-' + QByteArray::number(FFin));
        attendu = 206;
    }
    const qint64 longueur = FFin < 0 ? -1 : FFin - FDebut + 1;
    const qint64 reste = resteAvant(m_etat.echeance);
    if (reste == 0) {
        m_etat.abandonner(texteTropLong(m_config));
        return false;
    }
    net::HttpOptions options = m_config.http;
    options.abandon = &m_etat.abandon;
    options.totalTimeoutMs = int(std::min<qint64>(reste, std::numeric_limits<int>::max()));
    // Never more than the range asked for, or than the whole file announced.
    options.maxBodyBytes = FFin < 0 ? m_etat.taille : longueur - FRecu.load();
    std::unique_ptr<QFile> fichier;
    bool ecritureRatee = false;
    const net::HttpResponse r = net::HttpClient(options).get(
        FUrl, entetes, [&](int status, const char* data, qsizetype size) {
            if (status != attendu)
                return false;
            if (!fichier) {
                fichier = std::make_unique<QFile>(FFichier);
                const qint64 debut = FRecu.load();
                // ReadWrite keeps the bytes of earlier attempts, whereas WriteOnly would truncate
                // the file. Writing starts at FRecu, so bytes beyond the counted ones are
                // overwritten.
                const bool ouvert = debut > 0 ? fichier->open(QIODevice::ReadWrite)
                                              : fichier->open(QIODevice::WriteOnly | QIODevice::Truncate);
                if (!ouvert || !fichier->seek(debut)) {
                    ecritureRatee = true;
                    return false;
                }
            }
            if (fichier->write(data, size) != size) {
                ecritureRatee = true;
                return false;
            }
            // FRecu is the position to resume from and returns to 0 when a whole-file fetch
            // restarts; FFlux only grows, so the speed check does not see a negative flow.
            FRecu += size;
            FFlux += size;
            return true;
        });
    if (fichier)
        fichier->close();
    // Too much data or no time left concerns the whole download, so these two give up every range.
    // The failures after them set only FErreur and leave Execute to try again.
    if (r.bodyTooLarge) {
        m_etat.abandonner(texteTropDeDonnees(m_etat.taille));
        return false;
    }
    if (r.timedOut) {
        m_etat.abandonner(texteTropLong(m_config));
        return false;
    }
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

// Retries until the range is in, the download is given up, the program stops or sansProgres
// reaches 10. A range that gained bytes goes back to a count of 1, so a long transfer survives
// many breaks; a whole-file fetch starts over each time and gets ten attempts in all.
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
        if (FOk || m_etat.abandon.load())
            return;
        if (FFin >= 0 && FRecu.load() > avant)
            sansProgres = 0;
        if (++sansProgres >= 10 || !Patienter(m_config.delaiTentativeMs, &m_etat.abandon)
            || ArretMiseAJour().load() || m_etat.abandon.load())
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
        // Null offsets mean the descriptors' own positions, which the kernel advances. Both files
        // are Unbuffered so that Qt holds no bytes back and the kernel copy and the write below
        // can alternate from one part to the next.
        while ((n = qint64(::copy_file_range(part.handle(), nullptr, sortie.handle(), nullptr, size_t(MiB), 0))) > 0) {
        }
        // 0 is the end of the part; -1 means the kernel cannot copy here, and the buffer takes
        // over from the positions reached.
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
    using namespace std::chrono;
    erreur->clear();
    EtatTelechargement etat;
    // Counted from before the size request, which therefore uses up part of dureeMaxMs.
    etat.echeance = steady_clock::now() + milliseconds(config.dureeMaxMs);

    bool plagesAcceptees = false;
    net::HttpOptions sonde = config.http;
    sonde.totalTimeoutMs = config.dureeMaxMs;
    const qint64 taille = TailleDistante(url, sonde, &plagesAcceptees);
    if (resteAvant(etat.echeance) == 0) {
        *erreur = texteTropLong(config);
        return false;
    }
    if (taille <= 0) {
        *erreur = QStringLiteral("Le site TULM SOFT ne répond pas.");
        return false;
    }
    if (taille > config.tailleMax) {
        *erreur = texteTropGros(taille, config);
        return false;
    }
    etat.taille = taille;
    QDir().mkpath(QFileInfo(cible).absolutePath());

    // Held by pointer because each thread keeps its TPartie's address, which must not move when
    // the vector grows.
    std::vector<std::unique_ptr<TPartie>> parties;
    const QList<Plage> plages = DecouperPlages(taille, plagesAcceptees);
    for (qsizetype i = 0; i < plages.size(); ++i) {
        parties.push_back(std::make_unique<TPartie>(url, cible + u".part" + QString::number(i), plages[i].debut,
                                                    plages[i].fin, config, etat));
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
    // The speed is measured over spans of fenetreVitesseMs, all ranges together.
    auto debutFenetre = steady_clock::now();
    qint64 fluxFenetre = 0;
    while (true) {
        bool toutesFinies = false;
        {
            std::unique_lock lock(etat.mutex);
            // wait_for returns the predicate's value: true once every range has ended, false after
            // periodeProgressionMs, which makes one turn of the loop.
            toutesFinies = etat.cv.wait_for(lock, milliseconds(config.periodeProgressionMs),
                                            [&] { return etat.finies == nombre; });
        }
        QList<int> pourcents;
        qint64 recu = 0;
        qint64 flux = 0;
        for (const auto& p : parties) {
            const qint64 r = p->FRecu.load();
            const qint64 total = p->FFin < 0 ? taille : p->FFin - p->FDebut + 1;
            pourcents.append(int(std::min<qint64>(100, r * 100 / total)));
            recu += r;
            flux += p->FFlux.load();
        }
        if (progression)
            progression(pourcents, taille, recu);
        // Tested after the report, so the last figures are shown, and before the limits, so a
        // finished download is not given up for being late.
        if (toutesFinies)
            break;
        const auto maintenant = steady_clock::now();
        if (maintenant >= etat.echeance)
            etat.abandonner(texteTropLong(config));
        const qint64 ecoule = duration_cast<milliseconds>(maintenant - debutFenetre).count();
        if (ecoule >= config.fenetreVitesseMs) {
            // Multiplying both sides compares the rates without a division: at 1000 bytes/s over
            // 30000 ms, fewer than 30000 bytes is too slow. Giving up does not leave the loop,
            // which turns until every range has ended.
            if ((flux - fluxFenetre) * 1000 < config.vitesseMin * ecoule)
                etat.abandonner(texteTropLent(config));
            debutFenetre = maintenant;
            fluxFenetre = flux;
        }
    }

    if (etat.abandon.load()) {
        *erreur = etat.raisonAbandon();
        return false;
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
    // Catches a whole-file fetch that ended short and a part whose reading stopped early in
    // JoindreParties.
    if (QFileInfo(cible).size() != taille) {
        *erreur = QStringLiteral("Le fichier téléchargé est incomplet.");
        return false;
    }
    return true;
}

} // namespace tulm::update
