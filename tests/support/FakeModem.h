#pragma once
// A GSM modem on a pseudo-terminal for the tests of the SMS driver and
// gateway. The program opens slavePath() as its serial port; the fake reads
// the master side in raw mode, answers the AT dialogue, records every command
// and decodes every text the program submits, on its own (it shares no code
// with the driver). It can refuse a send, stay silent, ask for a PIN, push
// unsolicited lines and be unplugged.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QTimer;

namespace tulm::test {

class FakeModem : public QObject {
    Q_OBJECT
public:
    struct Submitted {
        QString phone;
        int numberType = 0;     // 0x91 international, 0x81 unknown
        bool ucs2 = false;
        bool statusReport = false;
        int userDataLength = 0; // septets (GSM-7) or octets (UCS-2)
        QString text;
        bool lengthMatches = false; // the AT+CMGS argument counted the right octets
    };
    enum class SendOutcome { Sent, CmsError, Silent };

    explicit FakeModem(QObject* parent = nullptr);
    ~FakeModem() override;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Script.
    SendOutcome sendOutcome = SendOutcome::Sent;
    QString requiredPin;            // non-empty: the SIM asks for this PIN
    int sendDelayMs = 0;            // the +CMGS answer comes this late
    QByteArray atiReply = "Fake GSM Modem 1.0";
    QHash<QByteArray, QByteArray> replies; // a command line and its whole answer (final result included)
    QHash<int, QByteArray> stored;  // +CMGR index -> PDU of a received text

    // What happened.
    QList<QByteArray> commands;     // every command line, without its carriage return
    QList<Submitted> submitted;
    bool overlapped = false;        // a command came while the previous one was unanswered (it waits its turn)
    int pinAttempts = 0;
    bool pinAccepted = false;

    void push(const QByteArray& unsolicited); // written as "\r\n<line>\r\n"
    void unplug();                            // closes the master: the device is gone
    int count(const QByteArray& prefix) const;

    static Submitted decodeSubmit(const QByteArray& hex);

Q_SIGNALS:
    void commandReceived(const QByteArray& line);

private:
    void onReadable();
    void processInput();
    void handleCommand(const QByteArray& line);
    void handlePdu(const QByteArray& hex);
    void answer(const QByteArray& text);
    void answerLater(const QByteArray& text, int delayMs);

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_in;
    bool m_echo = true;
    bool m_inPdu = false;
    int m_pduLength = 0;
    bool m_answerPending = false;
    QString m_pinState = QStringLiteral("READY");
};

} // namespace tulm::test
