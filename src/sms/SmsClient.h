#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QVariantList>

class QTcpSocket;
class QTimer;

namespace tulm::sms {

// One text handed to the gateway, with the record it was sent from: kind
// ("Debiteur", "Client", "Avocat", "Reclamation") and key values are captured
// when it is handed over, so its history row goes to that record whatever the
// user does next.
struct HandOver {
    QString kind;
    QVariantList keys;
    QString phone;
    QString text;
};

// The workstation side of the local-network protocol. A hand-over closes the
// previous connection, connects, asks "Is Connnected", sends the request on
// "Connnected Oui" and reports delivered() on "SMS has been sent". The text
// handed over is the one the gateway sends (sentText): trimmed and cut to
// one message, so that the history holds what the recipient got.
class SmsClient : public QObject {
    Q_OBJECT
public:
    explicit SmsClient(QObject* parent = nullptr);

    void handOver(const QString& host, quint16 port, const HandOver& h);
    // Asks "Is Connnected" again on the current connection: the last text
    // goes again when the gateway answers "Connnected Oui".
    void askAgain();
    bool isPending() const { return m_pending; }
    void setQuietGap(int ms) { m_quietGapMs = ms; }

Q_SIGNALS:
    void received(const QString& text);
    void delivered(const tulm::sms::HandOver& h);
    // No gateway answered while a hand-over was pending (refused, reset,
    // network gone), or no gateway is known yet.
    void noServer();
    // Any other network error while a hand-over was pending: what to tell
    // the user (networkErrorMessage).
    void failed(const QString& message);

public:
    // The French message for a network error other than "no server", naming it.
    static QString networkErrorMessage(QAbstractSocket::SocketError error, const QString& host);

private:
    void onAnswer();

    QTcpSocket* m_socket;
    QTimer* m_gap;
    QByteArray m_buffer;
    HandOver m_last;
    QString m_host;
    bool m_hasLast = false;
    bool m_pending = false;
    int m_quietGapMs;
};

} // namespace tulm::sms

Q_DECLARE_METATYPE(tulm::sms::HandOver)
