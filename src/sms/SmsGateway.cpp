/*
 * Serves the office's workstations: accepts their connections, gathers the bytes of each into
 * requests and passes the texts to the modem. Each connection has a Peer with a buffer and three
 * timers: one finds the end of a request, one closes silent peers, one limits how long a request
 * may take to arrive. A complete request goes to handle(), which answers at once or leaves the
 * answer to the modem's callback. The connection and queue counters are shared by all peers and
 * enforce the limits.
 */
#include "SmsGateway.h"

#include "GsmModem.h"
#include "LanProtocol.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace tulm::sms {

SmsGateway::SmsGateway(GsmModem* modem, QObject* parent)
    : QObject(parent), m_modem(modem), m_server(new QTcpServer(this)), m_quietGapMs(DefaultQuietGapMs)
{
    connect(m_server, &QTcpServer::newConnection, this, &SmsGateway::onNewConnection);
}

bool SmsGateway::listen(const QHostAddress& address, quint16 port)
{
    // QTcpServer refuses to listen while it already does, so a change of port needs the close
    // first.
    stop();
    return m_server->listen(address, port);
}

void SmsGateway::stop()
{
    // Only new connections are turned away; those already accepted run on until they end or time
    // out.
    m_server->close();
}

bool SmsGateway::isListening() const
{
    return m_server->isListening();
}

quint16 SmsGateway::port() const
{
    return m_server->serverPort();
}

// State of one connection. The handlers on the socket and its timers share ownership of it, and
// the timers are children of the socket.
struct SmsGateway::Peer {
    QByteArray buffer;
    QTimer* gap = nullptr;       // the request is whole once the peer is quiet this long
    QTimer* idle = nullptr;      // nothing said and nothing awaited: closed
    QTimer* deadline = nullptr;  // a request still coming after its time: closed
    int waiting = 0;             // this peer's texts with the modem

    // Closes the connection; what it had begun is dropped, nothing is sent.
    void close(QTcpSocket* socket)
    {
        gap->stop();
        idle->stop();
        deadline->stop();
        buffer.clear();
        socket->abort();
        socket->deleteLater();
    }
};

namespace {

QTimer* singleShot(QObject* parent)
{
    auto* t = new QTimer(parent);
    t->setSingleShot(true);
    return t;
}


} // namespace

void SmsGateway::onNewConnection()
{
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // A peer outside the office gets no answer at all; past the cap, nor does anyone.
        if (!isAllowedPeer(socket->peerAddress(), m_allowedPeers) || m_connections >= m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        // The place is given back when the socket object is destroyed, which comes a little after
        // the disconnection. Sockets turned away above were never counted.
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto peer = std::make_shared<Peer>();
        peer->gap = singleShot(socket);
        peer->idle = singleShot(socket);
        peer->deadline = singleShot(socket);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, peer] {
            // Only the first byte of a request starts the deadline. With the default 5000 ms, a
            // peer dripping bytes too fast for the gap to elapse is cut five seconds after it
            // began.
            const bool starts = peer->buffer.isEmpty();
            peer->buffer += socket->readAll();
            if (peer->buffer.size() > MaxRequestBytes) {
                // Not a request of ours: dropped whole, nothing sent.
                peer->close(socket);
                return;
            }
            if (starts && !peer->buffer.isEmpty())
                peer->deadline->start(m_limits.requestMs);
            peer->idle->start(m_limits.idleMs);
            peer->gap->start(m_quietGapMs);
        });
        connect(peer->gap, &QTimer::timeout, socket, [this, socket, peer] {
            peer->deadline->stop();
            const QString request = QString::fromUtf8(peer->buffer);
            // Emptied before handling, so the next bytes begin a new request with its own
            // deadline.
            peer->buffer.clear();
            handle(socket, *peer, request);
        });
        connect(peer->idle, &QTimer::timeout, socket, [socket, peer] {
            // Bytes that arrive while a text is with the modem restart this timer, so the wait
            // must be tested here too.
            if (peer->waiting == 0)
                peer->close(socket);
        });
        connect(peer->deadline, &QTimer::timeout, socket, [socket, peer] { peer->close(socket); });
        peer->idle->start(m_limits.idleMs);
    }
}

void SmsGateway::handle(QTcpSocket* socket, Peer& peer, const QString& request)
{
    Q_EMIT received(request);
    if (request == IsConnected) {
        socket->write((m_modem && m_modem->isOpen() ? ConnectedYes : ConnectedNo).toUtf8());
        return;
    }
    const LanRequest r = DecoderMessageLAN(request);
    // The queue limit counts the texts of all connections together: with 20 unanswered, the next
    // is refused whoever sends it.
    if (!request.startsWith(u'#') || r.text.isEmpty() || !isValidPhone(r.phone) || !m_modem ||
        m_queued >= m_limits.maxQueued) {
        socket->write(SmsNotSent.toUtf8());
        return;
    }
    // Counted before the call, so the figures hold even if the callback runs at once.
    ++m_queued;
    ++peer.waiting;
    peer.idle->stop();
    // The modem may answer long after the workstation has left or the gateway is gone. The queue
    // place is freed even when only the socket has vanished.
    QPointer<SmsGateway> self(this);
    QPointer<QTcpSocket> guard(socket);
    m_modem->sendSms(r.phone, r.text, false, [self, guard, &peer](bool ok, const QString&) {
        if (self)
            --self->m_queued;
        // The peer's state lives as long as its socket.
        if (!self || !guard)
            return;
        if (guard->state() == QAbstractSocket::ConnectedState)
            guard->write((ok ? SmsSent : SmsNotSent).toUtf8());
        // Silence counts again only once the peer's last text has been answered.
        if (--peer.waiting == 0)
            peer.idle->start(self->m_limits.idleMs);
    });
}

} // namespace tulm::sms
