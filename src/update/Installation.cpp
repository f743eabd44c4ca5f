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
#include <unistd.h>

namespace tulm::update {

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
    QFile::remove(plan.CheminUpdates);
    if (!QFile::rename(temporaire, plan.CheminUpdates)) {
        *erreur = QStringLiteral("Impossible d'écrire dans le dossier Updates.");
        return false;
    }
    return true;
}

ActionsInstallation ActionsInstallation::parDefaut()
{
    ActionsInstallation a;
    a.renommer = [](const QString& de, const QString& vers) { return QFile::rename(de, vers); };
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

namespace {

// P.new: the new file's bytes with P's permission bits, on disk before the renames.
bool copierNouveau(const QString& nouveau, const QString& cible, QFileDevice::Permissions permissions)
{
    QFile::remove(cible);
    QFile source(nouveau);
    QFile sortie(cible);
    if (!source.open(QIODevice::ReadOnly) || !sortie.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray tampon(1 << 20, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = source.read(tampon.data(), tampon.size())) > 0) {
        if (sortie.write(tampon.constData(), n) != n)
            return false;
    }
    if (n < 0 || !sortie.flush() || ::fsync(sortie.handle()) != 0)
        return false;
    sortie.close();
    return sortie.setPermissions(permissions);
}

} // namespace

QString Installer(const QString& nouveau, const Config& config, const ActionsInstallation& actions)
{
    const QString P = config.programme;
    const QString bak = P + u".bak";
    const QString neuf = P + u".new";
    QFile::remove(bak);

    // The copy is what runs: its signature is the one checked.
    if (!copierNouveau(nouveau, neuf, QFileInfo(P).permissions())) {
        QFile::remove(neuf);
        return TexteRemplacementImpossible();
    }
    if (!sys::VerifierSignature(neuf, config.signature)) {
        QFile::remove(neuf);
        return sys::MessageSignatureInvalide();
    }
    if (!actions.renommer(P, bak)) {
        QFile::remove(neuf);
        return TexteRemplacementImpossible();
    }
    if (!actions.renommer(neuf, P)) {
        actions.renommer(bak, P);
        QFile::remove(neuf);
        return TexteRemplacementImpossible();
    }
    if (actions.libererInstance)
        actions.libererInstance();
    if (actions.lancer(P, actions.arguments)) {
        actions.quitter();
        return {};
    }
    // The new program would not start: the previous one goes back in place.
    if (actions.renommer(P, neuf) && !actions.renommer(bak, P))
        actions.renommer(neuf, P);
    QFile::remove(neuf);
    if (actions.reprendreInstance)
        actions.reprendreInstance();
    return TexteRemplacementImpossible();
}

void SupprimerAncienProgramme(const QString& programme)
{
    QFile::remove(programme + u".bak");
}

} // namespace tulm::update
