#pragma once

#include <QHostAddress>
#include <QObject>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace tulm::sms {

class GsmModem;

// The gateway side of the local-network protocol: it listens, takes each
// connection's bytes as one request once the peer has been quiet for a short
// gap, and sends the texts through the modem. "SMS has been sent" is answered
// only when the modem confirmed the text; every other outcome is
// "SMS has not been sent".
class SmsGateway : public QObject {
    Q_OBJECT
public:
    SmsGateway(GsmModem* modem, QObject* parent = nullptr);

    // Listens on the port (0: any free port); false when it cannot.
    bool listen(const QHostAddress& address, quint16 port);
    void stop();
    bool isListening() const;
    quint16 port() const;

    void setQuietGap(int ms) { m_quietGapMs = ms; }
    void setAllowedPeers(const QStringList& peers) { m_allowedPeers = peers; }

Q_SIGNALS:
    // Every request received from an allowed peer, as text.
    void received(const QString& text);

private:
    void onNewConnection();
    void handle(QTcpSocket* socket, const QString& request);

    GsmModem* m_modem;
    QTcpServer* m_server;
    int m_quietGapMs;
    QStringList m_allowedPeers;
};

} // namespace tulm::sms
