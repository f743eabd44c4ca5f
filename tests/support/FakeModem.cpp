/*
 * Plays the modem's end of a serial line. Bytes read from the master gather in m_in, where
 * processInput() cuts them into command lines ended by a carriage return or, after AT+CMGS, into a
 * hex text ended by Ctrl-Z. handleCommand() and handlePdu() record what they get and write the
 * answer back. Reading and delayed answers depend on the event loop of the object's thread, so a
 * test must keep that loop running while it waits.
 */
#include "FakeModem.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tulm::test {

namespace {

// Just enough of the default alphabet to read back what the tests send.
QChar septetChar(int s, bool escaped)
{
    if (escaped) {
        switch (s) {
        case 0x28: return u'{';
        case 0x29: return u'}';
        case 0x3C: return u'[';
        case 0x3E: return u']';
        case 0x65: return QChar(0x20AC);
        case 0x14: return u'^';
        default: return u'?';
        }
    }
    // These ranges have the same codes as ASCII. 0x24 and 0x40 are left out because they stand for
    // other characters in the GSM alphabet.
    if ((s >= 0x20 && s <= 0x23) || (s >= 0x25 && s <= 0x3F) || (s >= 0x41 && s <= 0x5A) || (s >= 0x61 && s <= 0x7A))
        return QChar(s);
    switch (s) {
    case 0x00: return u'@';
    case 0x04: return QChar(0xE8);
    case 0x05: return QChar(0xE9);
    case 0x7F: return QChar(0xE0);
    case 0x0A: return u'\n';
    case 0x0D: return u'\r';
    default: return u'?';
    }
}

} // namespace

FakeModem::FakeModem(QObject* parent) : QObject(parent)
{
    char name[128] = {};
    // On failure both descriptors are -1, which isValid() reports and unplug() and the destructor
    // check.
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    // Raw mode stops the terminal from echoing and from turning a carriage return into a newline,
    // which processInput() would not see as the end of a command. The master must not block,
    // because onReadable() reads until nothing is left.
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_slave, TCSANOW, &t);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FakeModem::onReadable);
}

FakeModem::~FakeModem()
{
    // The slave descriptor is held until here, so the program closing its port does not hang up
    // the master.
    unplug();
    if (m_slave >= 0)
        ::close(m_slave);
}

void FakeModem::unplug()
{
    if (m_master < 0)
        return;
    // The notifier goes before the descriptor is closed, so that it never watches a closed or
    // reused number.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_master);
    m_master = -1;
}

// Counts by prefix: "AT+CPIN" takes in both "AT+CPIN?" and "AT+CPIN=...".
int FakeModem::count(const QByteArray& prefix) const
{
    int n = 0;
    for (const QByteArray& c : commands)
        n += c.startsWith(prefix) ? 1 : 0;
    return n;
}

void FakeModem::push(const QByteArray& unsolicited)
{
    answer("\r\n" + unsolicited + "\r\n");
}

void FakeModem::answer(const QByteArray& text)
{
    if (m_master >= 0)
        (void)::write(m_master, text.constData(), size_t(text.size()));
}

void FakeModem::answerLater(const QByteArray& text, int delayMs)
{
    m_answerPending = true;
    // With this object as context, the timer is dropped if the modem is destroyed first. The flag
    // is cleared before processInput(), which would otherwise leave the waiting command in place.
    QTimer::singleShot(delayMs, this, [this, text] {
        m_answerPending = false;
        answer(text);
        processInput(); // what came meanwhile, in turn
    });
}

void FakeModem::onReadable()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        m_in.append(buf, n);
    }
    processInput();
}

void FakeModem::processInput()
{
    for (;;) {
        if (m_inPdu) {
            const int end = m_in.indexOf('\x1A');
            const int esc = m_in.indexOf('\x1B');
            // An escape counts only when it comes before the Ctrl-Z; the text is then dropped
            // without being recorded.
            if (esc >= 0 && (end < 0 || esc < end)) { // the program gave up the text
                m_in.remove(0, esc + 1);
                m_inPdu = false;
                continue;
            }
            if (end < 0)
                return;
            const QByteArray hex = m_in.left(end);
            m_in.remove(0, end + 1);
            m_inPdu = false;
            handlePdu(hex);
            continue;
        }
        const int cr = m_in.indexOf('\r');
        if (cr < 0)
            return;
        // Like a real modem, one command at a time: the next waits for the answer.
        if (m_answerPending) {
            // The line stays in m_in, and answerLater() resumes here once the answer is written.
            overlapped = true;
            return;
        }
        const QByteArray line = m_in.left(cr).replace('\x1B', "").trimmed(); // escape: ignored in command mode
        m_in.remove(0, cr + 1);
        if (!line.isEmpty())
            handleCommand(line);
    }
}

void FakeModem::handleCommand(const QByteArray& line)
{
    if (m_answerPending || m_inPdu)
        overlapped = true;
    // The command is recorded and signalled before any answer, so a directly connected slot can
    // still change the replies used for it.
    commands << line;
    Q_EMIT commandReceived(line);
    if (m_echo)
        answer(line + "\r");
    // A scripted reply needs the exact line and replaces the built-in behaviour, state changes
    // included: for an AT+CMGS line no text is then awaited.
    if (replies.contains(line)) {
        answer("\r\n" + replies.value(line) + "\r\n");
        return;
    }
    const QByteArray ok = "\r\nOK\r\n";
    if (line == "ATE0") {
        m_echo = false;
        answer(ok);
    } else if (line == "AT+CPIN?") {
        const QByteArray state = !requiredPin.isEmpty() && !pinAccepted ? "SIM PIN" : "READY";
        answer("\r\n+CPIN: " + state + "\r\n" + ok);
    } else if (line.startsWith("AT+CPIN=")) {
        ++pinAttempts;
        // Each attempt overwrites the result, so a wrong PIN after a right one locks the SIM
        // again.
        pinAccepted = line == "AT+CPIN=\"" + requiredPin.toLatin1() + '"';
        answer(pinAccepted ? ok : QByteArray("\r\n+CME ERROR: 16\r\n"));
    } else if (line == "ATI") {
        answer("\r\n" + atiReply + "\r\n" + ok);
    } else if (line == "AT+CGMI") {
        answer("\r\nFakeCom\r\n" + ok);
    } else if (line == "AT+CGMM") {
        answer("\r\nFM-100\r\n" + ok);
    } else if (line == "AT+CGMR") {
        answer("\r\n+CGMR: 1.0.7\r\n" + ok);
    } else if (line == "AT+CGSN") {
        answer("\r\n356938035643809\r\n" + ok);
    } else if (line.startsWith("AT+CMGS=")) {
        m_inPdu = true;
        m_pduLength = line.mid(8).toInt();
        answer("\r\n> ");
    } else if (line.startsWith("AT+CMGR=")) {
        const int index = line.mid(8).toInt();
        if (stored.contains(index))
            answer("\r\n+CMGR: 0,," + QByteArray::number(stored.value(index).size() / 2) + "\r\n" + stored.value(index) +
                   "\r\n" + ok);
        else
            answer("\r\n+CMS ERROR: 321\r\n");
    } else if (line.startsWith("AT+CUSD=1,")) {
        answer(ok);
        push("+CUSD: 0,\"Solde: 100 DA\",15");
    } else if (line.startsWith("AT")) {
        answer(ok);
    } else {
        answer("\r\nERROR\r\n");
    }
}

void FakeModem::handlePdu(const QByteArray& hex)
{
    Submitted s = decodeSubmit(hex);
    const int smscLength = hex.size() >= 2 ? hex.left(2).toInt(nullptr, 16) : 0;
    // The announced length leaves out the service centre field and its length octet: 30 hex digits
    // starting with "00" are 15 octets, so AT+CMGS=14 matches.
    s.lengthMatches = hex.size() / 2 - 1 - smscLength == m_pduLength;
    submitted << s;
    QByteArray reply;
    switch (sendOutcome) {
    case SendOutcome::Sent:
        // The reference is the number of texts submitted so far, refused ones included.
        reply = "\r\n+CMGS: " + QByteArray::number(submitted.size()) + "\r\n\r\nOK\r\n";
        break;
    case SendOutcome::CmsError:
        reply = "\r\n+CMS ERROR: 500\r\n";
        break;
    case SendOutcome::Silent:
        return;
    }
    if (sendDelayMs > 0)
        answerLater(reply, sendDelayMs);
    else
        answer(reply);
}

FakeModem::Submitted FakeModem::decodeSubmit(const QByteArray& hex)
{
    const QByteArray b = QByteArray::fromHex(hex);
    // Reading past the end gives 0, so a truncated text still decodes without leaving the array.
    auto at = [&b](int i) { return i < b.size() ? int(static_cast<unsigned char>(b[i])) : 0; };
    Submitted s;
    // Skips the service centre: its length octet plus that many octets.
    int p = 1 + at(0);
    const int first = at(p++);
    s.statusReport = first & 0x20;
    ++p; // message reference
    const int digits = at(p++);
    s.numberType = at(p++);
    for (int i = 0; i < digits; ++i) {
        // Two digits share an octet, low half first: 0x21 reads "12".
        const int o = at(p + i / 2);
        s.phone += QChar(u'0' + ((i % 2) ? (o >> 4) : (o & 0xF)));
    }
    if (s.numberType == 0x91)
        s.phone.prepend(u'+');
    // An odd count rounds up: 11 digits take 6 octets, and the filler half is not read.
    p += (digits + 1) / 2;
    ++p; // protocol identifier
    const int dcs = at(p++);
    s.ucs2 = (dcs & 0x0C) == 0x08;
    if ((first & 0x18) == 0x10)
        ++p; // relative validity
    s.userDataLength = at(p++);
    if (s.ucs2) {
        for (int i = 0; i + 1 < s.userDataLength; i += 2)
            s.text += QChar(char16_t((at(p + i) << 8) | at(p + i + 1)));
        return s;
    }
    bool escaped = false;
    for (int i = 0; i < s.userDataLength; ++i) {
        const int bit = i * 7;
        // Septets are packed from the lowest bit up and may straddle two octets. In E8 32, the
        // second one starts at bit 7: 0x32E8 shifted right by 7 and masked is 0x65, "e".
        const int v = ((at(p + bit / 8) | (at(p + bit / 8 + 1) << 8)) >> (bit % 8)) & 0x7F;
        // The escape adds no character of its own, so the text can be shorter than userDataLength.
        if (v == 0x1B && !escaped) {
            escaped = true;
            continue;
        }
        s.text += septetChar(v, escaped);
        escaped = false;
    }
    return s;
}

} // namespace tulm::test
