#pragma once

#include "Pdu.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QSerialPort;
class QTimer;

namespace tulm::sms {

// A GSM modem on a serial port, spoken to in AT commands and PDU mode. One
// command is on the line at a time; the others wait in a queue and every
// answer comes back through a callback on the caller's thread. Unsolicited
// lines (RING, new texts, delivery reports, USSD answers) become signals.
//
// A command the modem leaves unanswered past the time-out is not followed at
// once by the next one: the modem may still be working on it and its answer
// would be taken for the next command's. It is probed with "AT" until its
// own answer has come and the line has been quiet for a short while; only
// then does the next command go. An answer that comes meanwhile goes to the
// command it belongs to when it carries that command's own line (the
// "+CMGS:" of a text); otherwise the command fails with "délai dépassé".
class GsmModem : public QObject {
    Q_OBJECT
public:
    struct Reply {
        bool ok = false;
        QStringList lines;   // the lines before the final result
        QString error;       // the final result or "délai dépassé" when it failed
    };
    using Callback = std::function<void(const Reply&)>;

    struct Identity {
        QString manufacturer, device, version, imei;
    };
    static constexpr const char* DriverCaption = "TULM AT/PDU";

    explicit GsmModem(QObject* parent = nullptr);
    ~GsmModem() override;

    // Opens the device (8 data bits, no parity, one stop bit, hardware flow
    // control) and starts the initialisation; false when it cannot be opened.
    bool open(const QString& portName, qint32 baud);
    void close();
    bool isOpen() const;
    QString portName() const;

    // Milliseconds a command may wait for its final result (10 000 by default);
    // also what each "AT" probe after a time-out may wait.
    void setCommandTimeout(int ms) { m_timeoutMs = ms; }
    // How long the line must stay quiet after the probe's answer before the
    // next command goes.
    static constexpr int SettleMs = 200;
    // Probes left unanswered before the modem is taken for dead: the command
    // and those waiting behind it fail, and gsmError says so.
    static constexpr int MaxProbes = 3;
    // The SIM's PIN. A PIN the SIM refused is not sent again until another one
    // is given here.
    // refusedBefore: the SIM refused this PIN in an earlier run.
    void setPin(const QString& pin, bool refusedBefore = false);
    // When on, a SIM asking for a PIN that is missing, malformed or refused
    // holds every command back and pinNeeded is emitted; the queue goes on
    // after providePin (or is dropped by close). Off: the PIN step is
    // reported as an error and the initialisation goes on.
    void setAskForPin(bool ask) { m_askForPin = ask; }
    bool waitingForPin() const { return m_waitingPin; }
    // A PIN typed by the user while waitingForPin(): tried once, ahead of
    // every command held back. False, and nothing sent, when not waiting, for
    // a PIN without the PIN's form, or for the PIN the SIM just refused.
    bool providePin(const QString& pin);

    const Identity& identity() const { return m_identity; }

    // Sends one command line (the carriage return is added). Only for fixed
    // commands: numbers and codes go through sendSms and dialUssd, which
    // check them.
    void command(const QByteArray& line, Callback done);

    // One text (cut to one message); done(true) only after +CMGS and OK.
    void sendSms(const QString& phone, const QString& text, bool statusReport,
                 std::function<void(bool ok, const QString& error)> done);
    // A USSD code such as "*222#"; the network's answer comes as ussdReceived.
    void dialUssd(const QString& code, std::function<void(bool ok, const QString& error)> done);

Q_SIGNALS:
    void initialised();
    void gsmError(const QString& error);
    void ring(const QString& data);
    // memory and index are empty and -1 for a report pushed with +CDS.
    void smsReceived(const QString& memory, int index, const tulm::sms::IncomingPdu& sms);
    void smsSent(int reference);
    void ussdReceived(const QString& text);
    void unplugged();
    // The SIM refused the PIN given (so that it is not tried at the next start either).
    void pinRefused();
    // The SIM needs a PIN and none usable is set (refused: the last one sent
    // or given was refused). Only with setAskForPin(true).
    void pinNeeded(bool refused);

private:
    struct Pending {
        QByteArray line;
        QByteArray pdu;       // sent after the "> " prompt, when not empty
        Callback done;
        bool promptSeen = false;
        QByteArray ownLine{}; // the information line only this command's answer holds
    };

    void enqueue(Pending p);
    void startNext();
    void finish(Reply reply);
    void onReadyRead();
    void onTimeout();
    // After a time-out: the modem is probed until it is in step again.
    void sendProbe();
    void resyncLine(const QByteArray& line);
    void resolveLate(Reply reply);
    void failLate(); // the timed-out command, when its answer has not come
    void endResync();
    void leaveResync();
    void giveUp();
    void handleLine(const QByteArray& line);
    bool handleUnsolicited(const QByteArray& line);
    void readStored(const QString& memory, int index);
    void startInitialisation();
    void askPin(const QStringList& lines);
    void sendPin(const QString& pin);
    void holdForPin();

    QSerialPort* m_port = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_settle = nullptr;
    std::deque<Pending> m_queue;
    Pending m_current;
    bool m_busy = false;
    Reply m_reply;
    bool m_resyncing = false;   // probing after a time-out
    bool m_lateOpen = false;    // the timed-out command still waits for its answer
    bool m_lateFinal = false;   // a final result was its late answer
    bool m_lastWasFinal = false;
    int m_probes = 0;
    int m_finals = 0;           // final results heard since the time-out
    QByteArray m_buffer;
    bool m_reportFollows = false;   // the next line is the PDU of a +CDS
    int m_timeoutMs = 10000;
    QString m_pin;
    bool m_pinRefused = false;
    bool m_askForPin = false;
    bool m_waitingPin = false;
    Identity m_identity;
    quint64 m_generation = 0;       // callbacks of a closed session are dropped
};

} // namespace tulm::sms
