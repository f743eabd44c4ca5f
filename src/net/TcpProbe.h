#pragma once

#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace tulm::net {

// True when a TCP connection to the trimmed host and port opens within
// timeoutMs (name lookup included); false for an empty host, port 0, or any
// failure. Blocks the calling thread: use it off the user-interface thread.
bool ProbeTcp(const QString& host, quint16 port, int timeoutMs);

// Reachability just observed.
using TExecuteFunc = std::function<void(bool)>;
// Gives the host to probe when none was given.
using TUpdateHostFunc = std::function<QString()>;

// The rhythm of a probe. The defaults are the working values; tests shorten
// them so that a change is seen in milliseconds.
struct ProbeTiming {
    int intervalMs = 2000;      // pause between two probes
    int probeTimeoutMs = 1000;  // time-out of one probe
    int pauseStepMs = 50;       // how often a pause looks for a stop request
    int resolveEveryMs = 30000; // how long an empty resolved host stands before the resolver is asked again
};

// A thread that probes a host and port again and again and reports each
// change of reachability (the first result always). It starts on creation
// and deletes itself, on the creating thread's event loop, once it has ended.
// The status callback and the resolver run on the creating thread (the
// user-interface thread); a report still queued when Stop() is called is
// dropped, so no callback ever runs for a stopped probe.
class TProbeThread : public QThread {
    Q_OBJECT
public:
    static QPointer<TProbeThread> Create(const QString& AHost, quint16 APort, TExecuteFunc AOnStatus,
                                         TUpdateHostFunc AOnResolve, const ProbeTiming& timing = {});

    // Asks the thread to end; returns at once.
    void Stop() { m_stop.store(true); }

protected:
    void run() override;

private:
    TProbeThread(const QString& AHost, quint16 APort, TExecuteFunc AOnStatus, TUpdateHostFunc AOnResolve,
                 const ProbeTiming& timing);

    void ResolveHost();
    void Publish(bool connected);
    void Pause(int ms);
    // Our own flag rather than QThread's interruption request, which reads
    // false again once the thread has finished: a report still queued then
    // must stay dropped.
    bool stopRequested() const { return m_stop.load(); }

    // Written and read by the probe thread only, once started.
    QString FHost;
    const quint16 FPort;
    // Fixed at creation; called on the creating thread.
    const TExecuteFunc FOnStatus;
    const TUpdateHostFunc FOnResolve;
    bool FConnected = false;
    bool FHasStatus = false;
    const ProbeTiming m_timing;
    std::atomic<bool> m_stop{false};
};

// The three probes of a workstation: the local machine (127.0.0.1), the
// chosen LAN server and a wide-area host (given, or asked of the resolver
// while it is empty), all on one port. Stopping never waits: a stopped probe
// finishes its current step and deletes itself.
class TConnectionMotileThreading {
public:
    TConnectionMotileThreading(const QString& ALanHost, const QString& ANetHost, quint16 APort, TExecuteFunc AOnPC,
                               TExecuteFunc AOnLan, TExecuteFunc AOnNet, TUpdateHostFunc AOnResolveNet,
                               const ProbeTiming& timing = {});
    ~TConnectionMotileThreading();
    TConnectionMotileThreading(const TConnectionMotileThreading&) = delete;
    TConnectionMotileThreading& operator=(const TConnectionMotileThreading&) = delete;

    // Replaces the LAN probe; with an empty host or port 0 none runs after.
    void UpdateLan(const QString& AHost, quint16 APort);
    // Stops the three probes (also done on destruction).
    void stop();

    // The running probes, null once stopped.
    TProbeThread* pc() const { return FPC; }
    TProbeThread* lan() const { return FLan; }
    TProbeThread* net() const { return FNet; }

private:
    static void StopProbe(QPointer<TProbeThread>& field);

    QPointer<TProbeThread> FPC;
    QPointer<TProbeThread> FLan;
    QPointer<TProbeThread> FNet;
    TExecuteFunc FOnLan;
    ProbeTiming m_timing;
};

} // namespace tulm::net
