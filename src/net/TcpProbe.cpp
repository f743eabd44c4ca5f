#include "net/TcpProbe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <future>
#include <memory>

namespace tulm::net {

namespace {

// Looks a name up, giving up after timeoutMs: a blocking lookup could hang
// far longer than the probe's time-out.
QList<QHostAddress> lookup(const QString& name, int timeoutMs)
{
    QList<QHostAddress> found;
    bool done = false;
    QEventLoop loop;
    QObject context;
    const int id = QHostInfo::lookupHost(name, &context, [&](const QHostInfo& info) {
        if (info.error() == QHostInfo::NoError)
            found = info.addresses();
        done = true;
        loop.quit();
    });
    if (!done) {
        QTimer::singleShot(std::max(timeoutMs, 0), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        QHostInfo::abortHostLookup(id);
    return found;
}

} // namespace

bool ProbeTcp(const QString& host, quint16 port, int timeoutMs)
{
    const QString name = host.trimmed();
    if (name.isEmpty() || port == 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    QList<QHostAddress> addresses;
    if (QHostAddress literal; literal.setAddress(name))
        addresses << literal;
    else
        addresses = lookup(name, timeoutMs);
    for (const QHostAddress& address : addresses) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        QTcpSocket socket;
        socket.connectToHost(address, port);
        const bool connected = socket.waitForConnected(int(left));
        socket.abort();
        if (connected)
            return true;
    }
    return false;
}

// --- TProbeThread ------------------------------------------------------------

TProbeThread::TProbeThread(const QString& AHost, quint16 APort, TExecuteFunc AOnStatus, TUpdateHostFunc AOnResolve,
                           const ProbeTiming& timing)
    : FHost(AHost.trimmed()), FPort(APort), FOnStatus(std::move(AOnStatus)), FOnResolve(std::move(AOnResolve)),
      m_timing(timing)
{
}

QPointer<TProbeThread> TProbeThread::Create(const QString& AHost, quint16 APort, TExecuteFunc AOnStatus,
                                            TUpdateHostFunc AOnResolve, const ProbeTiming& timing)
{
    auto* thread = new TProbeThread(AHost, APort, std::move(AOnStatus), std::move(AOnResolve), timing);
    // The object lives on the creating thread, so the deletion (and every
    // report posted to it) is handled there; deleting it also discards the
    // reports still queued.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

void TProbeThread::run()
{
    int resolveCountdown = 0;
    while (!stopRequested()) {
        if (FHost.isEmpty() && FOnResolve) {
            if (resolveCountdown > 0) {
                resolveCountdown -= m_timing.intervalMs;
            } else {
                ResolveHost();
                resolveCountdown = m_timing.resolveEveryMs;
            }
        }
        if (!stopRequested())
            Publish(ProbeTcp(FHost, FPort, m_timing.probeTimeoutMs));
        Pause(m_timing.intervalMs);
    }
}

void TProbeThread::ResolveHost()
{
    if (!FHost.isEmpty() || !FOnResolve || stopRequested())
        return;
    // The resolver belongs to the user-interface thread. Waiting for it in
    // short steps (rather than a blocking call) lets a stop request end the
    // wait even when that thread is busy or no longer runs its event loop.
    auto answer = std::make_shared<std::promise<QString>>();
    std::future<QString> result = answer->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, answer] {
            answer->set_value(stopRequested() ? QString() : FOnResolve());
        },
        Qt::QueuedConnection);
    const auto step = std::chrono::milliseconds(std::max(m_timing.pauseStepMs, 1));
    while (!stopRequested()) {
        if (result.wait_for(step) == std::future_status::ready) {
            FHost = result.get().trimmed();
            return;
        }
    }
}

void TProbeThread::Publish(bool connected)
{
    if (FHasStatus && connected == FConnected)
        return;
    FHasStatus = true;
    FConnected = connected;
    if (stopRequested() || !FOnStatus)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, connected] {
            // Checked again on the user-interface thread: a report that was
            // queued before the stop must not reach the caller after it.
            if (!stopRequested())
                FOnStatus(connected);
        },
        Qt::QueuedConnection);
}

void TProbeThread::Pause(int ms)
{
    const int step = std::max(m_timing.pauseStepMs, 1);
    for (int waited = 0; waited < ms && !stopRequested(); waited += step)
        msleep(std::min(step, ms - waited));
}

// --- TConnectionMotileThreading ---------------------------------------------

TConnectionMotileThreading::TConnectionMotileThreading(const QString& ALanHost, const QString& ANetHost, quint16 APort,
                                                       TExecuteFunc AOnPC, TExecuteFunc AOnLan, TExecuteFunc AOnNet,
                                                       TUpdateHostFunc AOnResolveNet, const ProbeTiming& timing)
    : FOnLan(std::move(AOnLan)), m_timing(timing)
{
    FPC = TProbeThread::Create(QStringLiteral("127.0.0.1"), APort, std::move(AOnPC), {}, m_timing);
    FLan = TProbeThread::Create(ALanHost, APort, FOnLan, {}, m_timing);
    FNet = TProbeThread::Create(ANetHost, APort, std::move(AOnNet), std::move(AOnResolveNet), m_timing);
}

TConnectionMotileThreading::~TConnectionMotileThreading()
{
    stop();
}

void TConnectionMotileThreading::stop()
{
    StopProbe(FPC);
    StopProbe(FLan);
    StopProbe(FNet);
}

void TConnectionMotileThreading::UpdateLan(const QString& AHost, quint16 APort)
{
    StopProbe(FLan);
    if (!AHost.trimmed().isEmpty() && APort != 0)
        FLan = TProbeThread::Create(AHost, APort, FOnLan, {}, m_timing);
}

void TConnectionMotileThreading::StopProbe(QPointer<TProbeThread>& field)
{
    if (field)
        field->Stop();
    field.clear();
}

} // namespace tulm::net
