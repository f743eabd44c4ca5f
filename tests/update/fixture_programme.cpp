// A program file for the installer tests. Each start appends its version and
// arguments to $TULM_FIXTURE_MARKER. With the argument "demarrer" it then
// cleans up after the last installation, as the program's start does. With
// the argument "installer" it runs the update as the program does: plan,
// fetch, check, install, restart with the same arguments; when
// $TULM_FIXTURE_KILL names a step of the installer (its number), the process
// is killed right after that step.
#include "sys/VersionStamp.h"
#include "update/Installation.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <unistd.h>

TULM_VERSION_NOTE(1, 0, 0, 5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString programme = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QFile marker(qEnvironmentVariable("TULM_FIXTURE_MARKER"));
    if (marker.open(QIODevice::Append)) {
        marker.write((tulm::sys::VersionFichier(programme) + u' ' + arguments.join(u' ') + u'\n').toUtf8());
        marker.close();
    }
    if (arguments.contains(u"demarrer"))
        tulm::update::SupprimerAncienProgramme(programme);
    if (!arguments.contains(u"installer"))
        return 0;

    using namespace tulm::update;
    Config config;
    config.programme = programme;
    config.site = qEnvironmentVariable("TULM_FIXTURE_SITE");
    config.http.caFile = qEnvironmentVariable("TULM_FIXTURE_CA");
    config.signature.certificats = qEnvironmentVariable("TULM_FIXTURE_CA");
    config.signature.editeur = qEnvironmentVariable("TULM_FIXTURE_EDITEUR");
    const TPlan plan = CalculerPlan(QString(), config);
    if (plan.Origine == TOrigine::oAucune)
        return 0;
    QString erreur;
    if (!PreparerMiseAJour(plan, config, {}, &erreur)) {
        qCritical("%s", qPrintable(erreur));
        return 2;
    }
    ActionsInstallation actions = ActionsInstallation::parDefaut();
    actions.libererInstance = nullptr;
    actions.reprendreInstance = nullptr;
    bool tuer = false;
    const int etapeFatale = qEnvironmentVariableIntValue("TULM_FIXTURE_KILL", &tuer);
    if (tuer) {
        actions.apresEtape = [etapeFatale](EtapeInstallation etape) {
            if (int(etape) == etapeFatale)
                ::kill(::getpid(), SIGKILL);
        };
    }
    const QString echec = Installer(plan.CheminUpdates, config, actions);
    qCritical("%s", qPrintable(echec));
    return 3;
}
