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
//
// Nothing a peer does holds the gateway: a connection quiet for too long, or a
// request still coming after its time, is closed (nothing is sent); beyond
// the cap a new connection is closed at once; beyond the cap of texts waiting
// for the modem a text is answered "SMS has not been sent".
class SmsGateway : public QObject {
    Q_OBJECT
public:
    // Sized for an office of tens of workstations, each holding one
    // connection for one text at a time.
    struct Limits {
        int idleMs = 10000;        // a connection that says nothing (and waits for nothing) this long is closed
        int requestMs = 5000;      // a request must be complete this long after its first byte
        int maxConnections = 64;   // connections served at once
        int maxQueued = 20;        // texts handed to the modem and not yet answered
    };

    SmsGateway(GsmModem* modem, QObject* parent = nullptr);

    // Listens on the port (0: any free port); false when it cannot.
    bool listen(const QHostAddress& address, quint16 port);
    void stop();
    bool isListening() const;
    quint16 port() const;

    void setQuietGap(int ms) { m_quietGapMs = ms; }
    void setAllowedPeers(const QStringList& peers) { m_allowedPeers = peers; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    int connectionCount() const { return m_connections; }

Q_SIGNALS:
    // Every request received from an allowed peer, as text.
    void received(const QString& text);

private:
    struct Peer;
    void onNewConnection();
    void handle(QTcpSocket* socket, Peer& peer, const QString& request);

    GsmModem* m_modem;
    QTcpServer* m_server;
    int m_quietGapMs;
    QStringList m_allowedPeers;
    Limits m_limits;
    int m_connections = 0;
    int m_queued = 0;
};

} // namespace tulm::sms
