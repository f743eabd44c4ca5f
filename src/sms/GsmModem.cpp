/*
 * Drives a GSM modem over a serial port with AT commands, one at a time. startNext() writes the
 * first command of m_queue, onReadyRead() cuts the input into lines, handleLine() parts
 * unsolicited notices from replies, and finish() passes the reply to the callback before the next
 * command starts. A timeout opens a resync phase, in which probes are counted against final
 * results. Callbacks and slots may close the port, so finish(), onReadyRead() and the resync steps
 * compare m_generation afterwards and stop if it changed. A missing SIM PIN can hold the queue
 * until providePin().
 */
#include "GsmModem.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>

namespace tulm::sms {

namespace {

// The ok flag has a meaning only when the result is true, since a plain information line sets it
// to false as well. The +CME and +CMS errors carry a code after the prefix, hence startsWith.
bool isFinal(const QByteArray& line, bool& ok)
{
    if (line == "OK") {
        ok = true;
        return true;
    }
    ok = false;
    return line == "ERROR" || line.startsWith("+CME ERROR") || line.startsWith("+CMS ERROR") ||
           line == "NO CARRIER" || line == "BUSY" || line == "NO ANSWER" || line == "NO DIALTONE";
}

// The value of an identity answer, less its "+CGMI: " style prefix.
QString identityValue(const GsmModem::Reply& r)
{
    // The first line with a value wins: "+CGMM: X100" gives "X100", a line without prefix is taken
    // whole, and a prefix with nothing after it is passed over.
    for (const QString& l : r.lines) {
        QString v = l.trimmed();
        if (v.startsWith(u'+') && v.contains(u':'))
            v = v.mid(v.indexOf(u':') + 1).trimmed();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

} // namespace

// m_timer limits the wait for an answer, and m_settle measures the silence that ends a resync.
GsmModem::GsmModem(QObject* parent) : QObject(parent), m_timer(new QTimer(this)), m_settle(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &GsmModem::onTimeout);
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, &GsmModem::endResync);
}

GsmModem::~GsmModem()
{
    // Whoever queued a command may be going too: no callback, no signal now.
    blockSignals(true);
    // Emptied first, because close() answers whatever it finds in m_queue and m_current with a
    // failure.
    m_queue.clear();
    m_current = {};
    m_busy = false;
    close();
}

bool GsmModem::open(const QString& portName, qint32 baud)
{
    close();
    auto* port = new QSerialPort(this);
    port->setPortName(portName);
    if (!port->open(QIODevice::ReadWrite)) {
        delete port;
        return false;
    }
    port->setBaudRate(baud);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::HardwareControl);
    // Set only once the port has opened, so a failed open() leaves the object closed.
    m_port = port;
    connect(port, &QSerialPort::readyRead, this, &GsmModem::onReadyRead);
    // ResourceError is what QSerialPort reports when the device disappears. Comparing the pointers
    // ignores an error from a port that has since been replaced.
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError && m_port == port) {
            // Closed before the signal, so that a slot finds the port closed and may open it
            // again.
            close();
            Q_EMIT unplugged();
        }
    });
    startInitialisation();
    return true;
}

void GsmModem::close()
{
    // Tells the methods further up the call stack that their state was reset while a callback ran.
    ++m_generation;
    m_timer->stop();
    m_settle->stop();
    m_resyncing = false;
    m_lateOpen = false;
    m_waitingPin = false;
    // Moved to a local before any callback runs, so the loop below is not disturbed by one that
    // calls back into this object.
    const std::deque<Pending> dropped = std::exchange(m_queue, {});
    const bool wasBusy = std::exchange(m_busy, false);
    m_buffer.clear();
    m_reportFollows = false;
    if (m_port) {
        // Disconnected before closing so that nothing comes back here. Deletion is deferred
        // because close() may be running inside one of this port's own signals.
        m_port->disconnect(this);
        m_port->close();
        m_port->deleteLater();
        m_port = nullptr;
    }
    // Whoever waits on a command hears that it failed.
    Reply closed{false, {}, QStringLiteral("port fermé")};
    // While a command's own callback runs, finish() or resolveLate() has already taken it out of
    // m_current, so a callback that closes the port is not called twice.
    if (wasBusy && m_current.done)
        m_current.done(closed);
    m_current = {};
    for (const Pending& p : dropped)
        if (p.done)
            p.done(closed);
}

bool GsmModem::isOpen() const
{
    return m_port && m_port->isOpen();
}

QString GsmModem::portName() const
{
    return m_port ? m_port->portName() : QString();
}

void GsmModem::setPin(const QString& pin, bool refusedBefore)
{
    // Another PIN clears the refusal and the same one keeps it. refusedBefore can add a refusal
    // but not lift one.
    if (pin != m_pin)
        m_pinRefused = false;
    m_pin = pin;
    m_pinRefused = m_pinRefused || refusedBefore;
}

void GsmModem::command(const QByteArray& line, Callback done)
{
    enqueue({line, {}, std::move(done)});
}

void GsmModem::sendSms(const QString& phone, const QString& text, bool statusReport,
                       std::function<void(bool, const QString&)> done)
{
    if (!isValidPhone(phone)) {
        done(false, QStringLiteral("numéro de téléphone invalide"));
        return;
    }
    const SubmitPdu pdu = encodeSubmit(phone, text, statusReport);
    // Only the length goes out with the command. onReadyRead() sends the hex once the modem
    // prompts for it.
    Pending p{"AT+CMGS=" + QByteArray::number(pdu.tpduLength), pdu.hex, [this, done](const Reply& r) {
                  // -1 stands for no reference: "+CMGS: 42" followed by OK gives 42, while an OK
                  // alone counts as not sent.
                  int reference = -1;
                  for (const QString& l : r.lines)
                      if (l.startsWith(u"+CMGS:"))
                          reference = l.mid(6).trimmed().toInt();
                  const bool sent = r.ok && reference >= 0;
                  if (sent)
                      Q_EMIT smsSent(reference);
                  done(sent, sent ? QString() : (r.error.isEmpty() ? QStringLiteral("pas de +CMGS") : r.error));
              }};
    // Lets resyncLine() recognise an answer that comes after the timeout, so a text that did go
    // out is not reported as failed.
    p.ownLine = "+CMGS:";
    enqueue(std::move(p));
}

void GsmModem::dialUssd(const QString& code, std::function<void(bool, const QString&)> done)
{
    if (!isValidUssd(code)) {
        done(false, QStringLiteral("code USSD invalide"));
        return;
    }
    // The callback tells only whether the modem took the request. The network's answer comes
    // separately as +CUSD and leaves through ussdReceived().
    command("AT+CUSD=1,\"" + code.toLatin1() + "\",15", [done](const Reply& r) { done(r.ok, r.error); });
}

void GsmModem::enqueue(Pending p)
{
    if (!isOpen()) {
        if (p.done)
            p.done({false, {}, QStringLiteral("port fermé")});
        return;
    }
    m_queue.push_back(std::move(p));
    if (!m_busy)
        startNext();
}

void GsmModem::startNext()
{
    // Callers need not test anything first: the call does nothing while a command is under way, a
    // PIN is awaited, the queue is empty or the port is closed.
    if (m_busy || m_waitingPin || m_queue.empty() || !isOpen())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    m_reply = {};
    // A command with a PDU sends just its first line here; the PDU waits for the prompt.
    m_port->write(m_current.line + '\r');
    m_timer->start(m_timeoutMs);
}

void GsmModem::finish(Reply reply)
{
    m_timer->stop();
    Pending done = std::move(m_current);
    m_current = {};
    // Still busy while the callback runs: what it queues waits its turn
    // behind what it put first.
    const quint64 generation = m_generation;
    if (done.done)
        done.done(reply);
    // The callback closed the port, so m_busy and the queue no longer belong to this command.
    if (generation != m_generation)
        return;
    m_busy = false;
    startNext();
}

// A timeout does not fail the command at once. Its answer may still be on the way and would be
// taken for that of the next command, so probes first bring the line back in step.
void GsmModem::onTimeout()
{
    if (m_resyncing) {
        // The probe itself went unanswered.
        if (m_probes < MaxProbes)
            sendProbe();
        else
            giveUp();
        return;
    }
    if (!m_busy)
        return;
    if (!m_current.pdu.isEmpty() && !m_current.promptSeen)
        m_port->write("\x1B"); // a late prompt must not take what follows as the text
    m_resyncing = true;
    // While this is set the callback is still owed an answer, which either resolveLate() or
    // failLate() delivers.
    m_lateOpen = true;
    m_lateFinal = false;
    m_lastWasFinal = false;
    m_probes = 0;
    m_finals = 0;
    sendProbe();
}

void GsmModem::sendProbe()
{
    // A bare AT asks for nothing but a final result, so the results can be counted against the
    // probes sent.
    ++m_probes;
    m_settle->stop();
    m_port->write("AT\r");
    m_timer->start(m_timeoutMs);
}

void GsmModem::resyncLine(const QByteArray& line)
{
    if (line == "AT" || line == m_current.line)
        return; // echoes
    bool ok = false;
    m_lastWasFinal = isFinal(line, ok);
    if (m_lastWasFinal) {
        ++m_finals;
        // A probe is answered by a bare final result: a final that follows the
        // command's own information line is the command's late answer.
        const bool own = m_lateOpen && !m_current.ownLine.isEmpty() &&
                         std::any_of(m_reply.lines.cbegin(), m_reply.lines.cend(), [this](const QString& l) {
                             return l.startsWith(QString::fromLatin1(m_current.ownLine));
                         });
        // For a text, "+CMGS: 42" and then OK report it as sent at this point, while the probing
        // goes on.
        if (own) {
            m_lateFinal = true;
            Reply r = m_reply;
            r.ok = ok;
            if (!ok)
                r.error = QString::fromLatin1(line);
            const quint64 generation = m_generation;
            resolveLate(r);
            if (generation != m_generation)
                return;
        }
    } else if (m_lateOpen) {
        m_reply.lines << QString::fromLatin1(line);
    }
    // In step again once every probe and the late answer (when it came) have
    // their final result and nothing followed.
    if (m_lastWasFinal && m_finals >= m_probes + (m_lateFinal ? 1 : 0)) {
        m_timer->stop();
        m_settle->start(SettleMs);
    } else {
        m_settle->stop();
        // The settle branch stops this timer, so an answer that goes on needs it running again.
        if (!m_timer->isActive())
            m_timer->start(m_timeoutMs);
    }
}

// m_lateOpen is cleared before the callback, so the command gets one answer and a later failLate()
// has nothing to do.
void GsmModem::resolveLate(Reply reply)
{
    m_lateOpen = false;
    Pending done = std::move(m_current);
    m_current = {};
    // Still busy while the callback runs: what it queues waits for the end of the probing.
    if (done.done)
        done.done(reply);
}

void GsmModem::failLate()
{
    if (!m_lateOpen)
        return;
    // The error goes out with the lines gathered so far.
    Reply r = m_reply;
    r.ok = false;
    r.error = QStringLiteral("délai dépassé");
    resolveLate(r);
}

// Runs once the line has stayed quiet after the last final result. A command still without an
// answer fails now, before the queue moves on.
void GsmModem::endResync()
{
    const quint64 generation = m_generation;
    m_timer->stop();
    failLate();
    if (generation != m_generation)
        return;
    leaveResync();
}

void GsmModem::leaveResync()
{
    m_resyncing = false;
    // Set ever since the timed-out command started. Releasing it only here keeps queued commands
    // from mixing with the probes.
    m_busy = false;
    startNext();
}

void GsmModem::giveUp()
{
    const quint64 generation = m_generation;
    m_timer->stop();
    m_settle->stop();
    Q_EMIT gsmError(QStringLiteral("le modem ne répond plus"));
    if (generation != m_generation)
        return;
    failLate();
    if (generation != m_generation)
        return;
    // What waits behind it would wait as long for nothing.
    const std::deque<Pending> dropped = std::exchange(m_queue, {});
    // A command queued by one of these callbacks is not among the dropped ones; leaveResync()
    // starts it.
    for (const Pending& p : dropped) {
        if (p.done)
            p.done({false, {}, QStringLiteral("le modem ne répond plus")});
        if (generation != m_generation)
            return;
    }
    leaveResync();
}

void GsmModem::onReadyRead()
{
    if (!m_port)
        return;
    m_buffer += m_port->readAll();
    const quint64 generation = m_generation;
    // Each turn takes one prompt or one complete line. An unfinished line stays in the buffer
    // until more bytes arrive.
    for (;;) {
        if (m_resyncing) {
            // A prompt now belongs to no text of ours: it is cancelled.
            int i = 0;
            while (i < m_buffer.size() && (m_buffer[i] == '\r' || m_buffer[i] == '\n'))
                ++i;
            if (i < m_buffer.size() && m_buffer[i] == '>') {
                m_buffer.remove(0, i + 1);
                if (m_buffer.startsWith(' '))
                    m_buffer.remove(0, 1);
                m_port->write("\x1B");
                continue;
            }
        } else if (m_busy && !m_current.pdu.isEmpty() && !m_current.promptSeen) {
            // The prompt has no line end, so the line cutting below would leave it in the buffer
            // and the PDU would never be sent. It is looked for only while the current command
            // still waits for it.
            int i = 0;
            while (i < m_buffer.size() && (m_buffer[i] == '\r' || m_buffer[i] == '\n'))
                ++i;
            // A ">" whose blank has not arrived yet is accepted too; the blank that follows is
            // lost when the next line is trimmed.
            if (m_buffer.mid(i).startsWith("> ") || m_buffer.mid(i) == ">") {
                m_buffer.remove(0, m_buffer.indexOf('>') + 1);
                if (m_buffer.startsWith(' '))
                    m_buffer.remove(0, 1);
                m_current.promptSeen = true;
                // Ctrl-Z (0x1A) ends the entry and makes the modem send the message.
                m_port->write(m_current.pdu + '\x1A');
                continue;
            }
        }
        const int nl = m_buffer.indexOf('\n');
        const int cr = m_buffer.indexOf('\r');
        // Cuts at whichever of CR and LF comes first, so CR LF gives the line and then an empty
        // one, which is skipped.
        int end = nl < 0 ? cr : (cr < 0 ? nl : std::min(nl, cr));
        if (end < 0)
            break;
        const QByteArray line = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (!line.isEmpty())
            handleLine(line);
        if (generation != m_generation)
            return; // closed by a callback
    }
}

void GsmModem::handleLine(const QByteArray& line)
{
    // The line after "+CDS:" is the report's PDU. It has to be taken before every other test, or
    // the hex would join the reply of the running command. The empty memory name and index -1 show
    // that it was not read from storage.
    if (m_reportFollows) {
        m_reportFollows = false;
        if (const auto report = decodeIncoming(line))
            Q_EMIT smsReceived(QString(), -1, *report);
        else
            Q_EMIT gsmError(QStringLiteral("rapport illisible"));
        return;
    }
    // Notices can arrive between a command and its answer, so they are taken out before the line
    // is counted as part of a reply.
    if (handleUnsolicited(line))
        return;
    if (!m_busy)
        return;
    if (m_resyncing) {
        resyncLine(line);
        return;
    }
    if (line == m_current.line)
        return; // echo, before ATE0 has been taken
    bool ok = false;
    if (isFinal(line, ok)) {
        Reply r = m_reply;
        r.ok = ok;
        if (!ok)
            r.error = QString::fromLatin1(line);
        finish(r);
        return;
    }
    m_reply.lines << QString::fromLatin1(line);
}

bool GsmModem::handleUnsolicited(const QByteArray& line)
{
    if (line == "RING" || line.startsWith("+CLIP:")) {
        Q_EMIT ring(QString::fromLatin1(line));
        return true;
    }
    if (line.startsWith("+CMTI:")) {
        // +CMTI: "SM",3
        static const QRegularExpression re(QStringLiteral("^\\+CMTI:\\s*\"([A-Z]{1,4})\",\\s*([0-9]{1,5})$"));
        const auto m = re.match(QString::fromLatin1(line));
        // For the line shown above, this reads index 3 and names "SM" as the memory.
        if (m.hasMatch())
            readStored(m.captured(1), m.captured(2).toInt());
        else
            Q_EMIT gsmError(QString::fromLatin1(line));
        return true;
    }
    if (line.startsWith("+CDS:")) {
        m_reportFollows = true;
        return true;
    }
    if (line.startsWith("+CUSD:")) {
        // +CUSD: 0,"text",15 : the text may be UCS-2 hex when the network says so.
        const QString s = QString::fromUtf8(line);
        const int first = s.indexOf(u'"');
        const int last = s.lastIndexOf(u'"');
        // Runs from the first quote to the last, so quotes inside the text are kept.
        QString text = first >= 0 && last > first ? s.mid(first + 1, last - first - 1) : QString();
        // Skips the closing quote and the comma: the example above gives 15. An answer without
        // quotes also counts as 15.
        const int dcs = last > 0 ? s.mid(last + 2).trimmed().toInt() : 15;
        // Here each character is four hex digits, high byte first: "0041" becomes "A". An odd byte
        // at the end is ignored.
        if (dcs == 72) {
            const QByteArray raw = QByteArray::fromHex(text.toLatin1());
            QString wide;
            for (int i = 0; i + 1 < raw.size(); i += 2)
                wide += QChar(static_cast<char16_t>((static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1])));
            text = wide;
        }
        Q_EMIT ussdReceived(text);
        return true;
    }
    return false;
}

void GsmModem::readStored(const QString& memory, int index)
{
    command("AT+CMGR=" + QByteArray::number(index), [this, memory, index](const Reply& r) {
        if (!r.ok) {
            Q_EMIT gsmError(r.error);
            return;
        }
        for (const QString& l : r.lines) {
            // The "+CMGR:" line describes the message; the PDU is on a line of its own after it.
            if (l.startsWith(u'+'))
                continue;
            if (const auto sms = decodeIncoming(l.toLatin1())) {
                Q_EMIT smsReceived(memory, index, *sms);
                return;
            }
        }
        Q_EMIT gsmError(QStringLiteral("SMS %1 illisible").arg(index));
    });
}

void GsmModem::startInitialisation()
{
    m_identity = {};
    // Initialisation errors do not stop it: each is reported and the next step runs.
    auto reportError = [this](const Reply& r) {
        if (!r.ok)
            Q_EMIT gsmError(r.error);
    };
    // All steps are queued now and run in this order. Switching the echo off comes first; until it
    // takes effect, handleLine() drops the echoed commands.
    command("ATE0", reportError);
    command("AT+CMEE=1", reportError);
    command("AT+CPIN?", [this, reportError](const Reply& r) {
        reportError(r);
        if (r.ok)
            askPin(r.lines); // goes first in the queue, before the steps below
    });
    // Selects PDU mode. sendSms() and readStored() both exchange messages as hex PDUs and would
    // not work in text mode.
    command("AT+CMGF=0", reportError);
    // Asks for new messages as +CMTI and status reports as +CDS, the two forms handleUnsolicited()
    // reads.
    command("AT+CNMI=2,1,0,1,0", reportError);
    command("AT+CGMI", [this](const Reply& r) { m_identity.manufacturer = identityValue(r); });
    command("AT+CGMM", [this](const Reply& r) { m_identity.device = identityValue(r); });
    command("AT+CGMR", [this](const Reply& r) { m_identity.version = identityValue(r); });
    command("AT+CGSN", [this](const Reply& r) {
        m_identity.imei = identityValue(r);
        // Tells that the steps have run their course, not that each one succeeded.
        Q_EMIT initialised();
    });
}

void GsmModem::askPin(const QStringList& lines)
{
    // Any other state, such as READY, needs nothing from here.
    if (!lines.join(u' ').contains(u"SIM PIN"))
        return;
    if (!isValidPin(m_pin)) {
        Q_EMIT gsmError(QStringLiteral("SIM PIN: aucun code PIN valide dans les réglages"));
        holdForPin();
        return;
    }
    // A SIM locks itself after a few wrong PINs, so one known to be refused must not use up
    // another try.
    if (m_pinRefused) {
        Q_EMIT gsmError(QStringLiteral("SIM PIN: le code PIN a déjà été refusé, il n'est pas renvoyé"));
        holdForPin();
        return;
    }
    sendPin(m_pin);
}

// Only queues the command. After askPin() it is finish() that starts it; providePin() calls
// startNext() itself.
void GsmModem::sendPin(const QString& pin)
{
    // The PIN goes to the modem only: never into a log or an error text.
    m_queue.push_front({"AT+CPIN=\"" + pin.toLatin1() + '"', {}, [this, pin](const Reply& r) {
                            if (r.ok)
                                return;
                            // setPin() may have stored another PIN while the answer was awaited,
                            // and the refusal must not be held against that one.
                            if (m_pin == pin) {
                                m_pinRefused = true;
                                Q_EMIT pinRefused();
                            }
                            Q_EMIT gsmError(QStringLiteral("SIM PIN refusé"));
                            holdForPin();
                        }});
}

void GsmModem::holdForPin()
{
    // Without m_askForPin the queue simply goes on. The port is tested again because a slot of the
    // signals sent just before may have closed it.
    if (!m_askForPin || !isOpen())
        return;
    // Stops startNext(), so the remaining initialisation steps stay queued.
    m_waitingPin = true;
    Q_EMIT pinNeeded(m_pinRefused);
}

bool GsmModem::providePin(const QString& pin)
{
    if (!m_waitingPin || !isValidPin(pin) || (pin == m_pin && m_pinRefused))
        return false;
    setPin(pin);
    // Must be cleared before startNext(), which does nothing while a PIN is awaited. If this runs
    // in a slot of pinNeeded(), m_busy is still set and finish() starts the PIN command instead.
    m_waitingPin = false;
    sendPin(pin);
    startNext();
    return true;
}

} // namespace tulm::sms
