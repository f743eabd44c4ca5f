/*
 * Finds PostgreSQL command-line tools and runs them as child processes, blocking until they end. A
 * caller builds the environment with postgresToolEnvironment and hands it to runTool, which
 * resolves the name through findTool before starting anything. The functions share no state, and a
 * failed run comes out as an Error with a French message.
 */
#include "db/Tools.h"

#include "db/Error.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace tulm::db {

QString findTool(const QString& name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric mode compares runs of digits as numbers, so 16 comes before 9 in this descending
    // order; a plain text sort would put 9 first.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(),
              [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    for (const QString& v : versions) {
        const QString candidate = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(v, name);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return {};
}

QProcessEnvironment postgresToolEnvironment(const QString& password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited PGPASSWORD is dropped first, so an empty password leaves the variable unset
    // instead of passing on the program's own.
    env.remove(QStringLiteral("PGPASSWORD"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), password);
    // Messages of the tools are shown to the user as they are.
    env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    return env;
}

void runTool(const QString& name, const QStringList& arguments, const QProcessEnvironment& environment,
             const QString& stdoutFile)
{
    const QString program = findTool(name);
    if (program.isEmpty())
        throw Error(QStringLiteral("L'outil « %1 » est introuvable sur ce poste : installez le paquet "
                                   "postgresql-client.")
                        .arg(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile, QIODevice::Truncate);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw Error(QStringLiteral("L'outil « %1 » n'a pas pu être lancé : %2").arg(name, process.errorString()));
    // There is no time limit here: the calling thread stays blocked for as long as the tool runs.
    process.waitForFinished(-1);
    const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // The exit code means something only after a normal exit, so a crash is tested first. What a
    // successful run wrote on its error output is dropped.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(QStringLiteral("L'outil « %1 » a échoué : %2")
                        .arg(name, errors.isEmpty() ? QStringLiteral("code de sortie %1").arg(process.exitCode())
                                                    : errors));
}

} // namespace tulm::db
