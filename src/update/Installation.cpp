#include "update/Installation.h"

#include "core/ProgrammePrincipal.h"
#include "sys/VersionStamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tulm::update {

namespace {

QByteArray nomSysteme(const QString& chemin)
{
    return QFile::encodeName(chemin);
}

// Writes a file's folder entry changes (a new name, a rename) to disk.
bool syncDossier(const QString& fichier)
{
    const int fd = ::open(nomSysteme(QFileInfo(fichier).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// cible: a copy of source with the given permission bits, on disk when this
// returns true. apresBloc runs after each block written (tests).
bool copierSurDisque(const QString& source, const QString& cible, QFileDevice::Permissions permissions,
                     const std::function<void()>& apresBloc = {})
{
    QFile::remove(cible);
    QFile entree(source);
    QFile sortie(cible);
    if (!entree.open(QIODevice::ReadOnly) || !sortie.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray tampon(1 << 20, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = entree.read(tampon.data(), tampon.size())) > 0) {
        if (sortie.write(tampon.constData(), n) != n)
            return false;
        if (apresBloc) {
            sortie.flush();
            apresBloc();
        }
    }
    if (n < 0 || !sortie.setPermissions(permissions) || !sortie.flush() || ::fsync(sortie.handle()) != 0)
        return false;
    sortie.close();
    return syncDossier(cible);
}

} // namespace

bool RemplacerFichier(const QString& de, const QString& vers)
{
    return ::rename(nomSysteme(de).constData(), nomSysteme(vers).constData()) == 0 && syncDossier(vers);
}

bool PreparerMiseAJour(const TPlan& plan, const Config& config, const Progression& progression, QString* erreur)
{
    erreur->clear();
    if (plan.Origine == TOrigine::oUpdates)
        return true;
    const QString temporaire = plan.CheminUpdates + u".tmp";
    QDir().mkpath(QFileInfo(temporaire).absolutePath());
    const auto retirer = qScopeGuard([&] { QFile::remove(temporaire); });

    if (plan.Origine == TOrigine::oServeur) {
        QFile::remove(temporaire);
        if (!QFile::copy(plan.CheminServeur, temporaire)) {
            *erreur = QStringLiteral("Copie depuis le serveur impossible.");
            return false;
        }
    } else if (!TelechargerFichier(UrlLogiciel(config.site, QFileInfo(config.programme).fileName()), temporaire,
                                   progression, erreur, config)) {
        return false;
    }
    const QString recue = sys::VersionFichier(temporaire);
    if (recue.isEmpty() || !MemeVersion(recue, plan.Applicable)) {
        *erreur = QStringLiteral("Le fichier reçu n'est pas la version annoncée.");
        return false;
    }
    if (!sys::VerifierSignature(temporaire, config.signature)) {
        *erreur = sys::MessageSignatureInvalide();
        return false;
    }
    // One step: the Updates folder holds the previous file or the new one.
    if (!RemplacerFichier(temporaire, plan.CheminUpdates)) {
        *erreur = QStringLiteral("Impossible d'écrire dans le dossier Updates.");
        return false;
    }
    return true;
}

ActionsInstallation ActionsInstallation::parDefaut()
{
    ActionsInstallation a;
    a.garder = [](const QString& programme, const QString& copie) {
        QFile::remove(copie);
        if (::link(nomSysteme(programme).constData(), nomSysteme(copie).constData()) == 0)
            return syncDossier(copie);
        // A file system without hard links: a copy does as well.
        return copierSurDisque(programme, copie, QFileInfo(programme).permissions());
    };
    a.renommer = RemplacerFichier;
    a.libererInstance = [] { core::LibererInstanceUnique(); };
    a.reprendreInstance = [] { core::PrendreInstanceUnique(); };
    a.lancer = [](const QString& programme, const QStringList& arguments) {
        return QProcess::startDetached(programme, arguments, QFileInfo(programme).absolutePath());
    };
    a.quitter = [] {
        ArretMiseAJour() = true;
        std::fflush(nullptr);
        ::_exit(0);
    };
    if (QCoreApplication::instance())
        a.arguments = QCoreApplication::arguments().mid(1);
    return a;
}

QString TexteDemarrageImpossible()
{
    return QStringLiteral("Le nouveau programme n'a pas pu démarrer : la version précédente a été remise en place.");
}

// At every instant a whole, runnable program file stands under P's name: the
// new file is written and synced aside as P.new, the previous one is kept as
// P.bak (a second name of the same file), then P.new replaces P in one rename.
QString Installer(const QString& nouveau, const Config& config, const ActionsInstallation& actions)
{
    const QString P = config.programme;
    const QString bak = P + u".bak";
    const QString neuf = P + u".new";
    const auto etape = [&](EtapeInstallation e) {
        if (actions.apresEtape)
            actions.apresEtape(e);
    };
    const auto abandonner = [&](const QString& message) {
        QFile::remove(neuf);
        QFile::remove(bak);
        return message;
    };

    // The copy is what runs: its signature is the one checked.
    if (!copierSurDisque(nouveau, neuf, QFileInfo(P).permissions(),
                         [&] { etape(EtapeInstallation::CopieCommencee); }))
        return abandonner(TexteRemplacementImpossible());
    etape(EtapeInstallation::CopieEcrite);
    if (!sys::VerifierSignature(neuf, config.signature))
        return abandonner(sys::MessageSignatureInvalide());
    if (!actions.garder(P, bak))
        return abandonner(TexteRemplacementImpossible());
    etape(EtapeInstallation::AncienGarde);
    if (!actions.renommer(neuf, P))
        return abandonner(TexteRemplacementImpossible());
    etape(EtapeInstallation::Remplace);

    if (actions.libererInstance)
        actions.libererInstance();
    if (actions.lancer(P, actions.arguments)) {
        actions.quitter();
        return {};
    }
    if (actions.reprendreInstance)
        actions.reprendreInstance();
    // The new program would not start: the previous one goes back, in one step.
    if (!actions.renommer(bak, P)) {
        return QStringLiteral("Le nouveau programme n'a pas pu démarrer et la version précédente n'a pas pu être "
                              "remise en place ; elle est gardée dans %1.")
            .arg(QDir::toNativeSeparators(bak));
    }
    return TexteDemarrageImpossible();
}

void SupprimerAncienProgramme(const QString& programme)
{
    QFile::remove(programme + u".bak");
    QFile::remove(programme + u".new");
    // What a fetch cut short by the end of the process left in Updates.
    const QFileInfo p(programme);
    QDir updates(p.absolutePath() + u"/Updates");
    for (const QString& reste : updates.entryList({p.fileName() + u".tmp", p.fileName() + u".tmp.part*"}, QDir::Files))
        updates.remove(reste);
}

} // namespace tulm::update
