/*
 * Each operation is one run of the pg-test script, told which cluster to act on by a port and a
 * folder passed in its environment. Both are fixed in the constructor, so a crash followed by a
 * resume comes back to the same data at the same address, and parameters from serverParams() stay
 * valid throughout. A failed run throws, except during destruction.
 */
#include "support/PrivateCluster.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tulm::test {

namespace {

// A port of 127.0.0.1 no one listens on now (the system's choice).
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        throw std::runtime_error("PrivateCluster: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port; getsockname() then tells which one was given.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(s);
    if (!ok)
        throw std::runtime_error("PrivateCluster: no free port");
    // The address holds the port in network byte order: on a little-endian machine, 40000 would
    // read as 16540 without this conversion.
    return ntohs(address.sin_port);
}

} // namespace

// The process id and the port in the folder's name keep clusters of different tests apart.
PrivateCluster::PrivateCluster() : m_port(freePort())
{
    // Outside any folder of the test's own: the server's system user must
    // reach it.
    m_root = QStringLiteral("/tmp/tulm-pg-private-%1-%2").arg(QCoreApplication::applicationPid()).arg(m_port);
    run(QStringLiteral("start"));
}

PrivateCluster::~PrivateCluster()
{
    // An exception leaving a destructor would end the test program, so a failed stop is ignored.
    try {
        run(QStringLiteral("stop"));
    } catch (...) {
    }
}

db::ConnectionParams PrivateCluster::serverParams() const
{
    db::ConnectionParams p;
    p.engine = db::Engine::Postgres;
    p.host = QStringLiteral("127.0.0.1");
    p.port = m_port;
    p.user = QStringLiteral("postgres");
    return p;
}

void PrivateCluster::crash()
{
    run(QStringLiteral("crash"));
}

void PrivateCluster::resume()
{
    run(QStringLiteral("resume"));
}

void PrivateCluster::run(const QString& command) const
{
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TULM_PG_PORT"), QString::number(m_port));
    env.insert(QStringLiteral("TULM_PG_ROOT"), m_root);
    // What was committed before a crash stays committed after it.
    env.insert(QStringLiteral("TULM_PG_SYNCHRONOUS_COMMIT"), QStringLiteral("on"));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral(TULM_PG_TEST_SCRIPT), {command});
    // Covers a script that cannot start, takes more than two minutes, crashes or returns an error;
    // its error output becomes the exception's text.
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        throw std::runtime_error(
            QString(u"pg-test " + command + u" failed: " + QString::fromLocal8Bit(script.readAllStandardError()))
                .toStdString());
}

} // namespace tulm::test
