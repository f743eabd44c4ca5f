#include "SmsGateway.h"

#include "GsmModem.h"
#include "LanProtocol.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace tulm::sms {

SmsGateway::SmsGateway(GsmModem* modem, QObject* parent)
    : QObject(parent), m_modem(modem), m_server(new QTcpServer(this)), m_quietGapMs(DefaultQuietGapMs)
{
    connect(m_server, &QTcpServer::newConnection, this, &SmsGateway::onNewConnection);
}

bool SmsGateway::listen(const QHostAddress& address, quint16 port)
{
    stop();
    return m_server->listen(address, port);
}

void SmsGateway::stop()
{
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

void SmsGateway::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A peer outside the office gets no answer at all.
        if (!isAllowedPeer(socket->peerAddress(), m_allowedPeers)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* gap = new QTimer(socket);
        gap->setSingleShot(true);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, gap, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > MaxRequestBytes) {
                // Not a request of ours: dropped whole, nothing sent.
                buffer->clear();
                socket->abort();
                socket->deleteLater();
                return;
            }
            gap->start(m_quietGapMs);
        });
        connect(gap, &QTimer::timeout, socket, [this, socket, buffer] {
            const QString request = QString::fromUtf8(*buffer);
            buffer->clear();
            handle(socket, request);
        });
    }
}

void SmsGateway::handle(QTcpSocket* socket, const QString& request)
{
    Q_EMIT received(request);
    if (request == IsConnected) {
        socket->write((m_modem && m_modem->isOpen() ? ConnectedYes : ConnectedNo).toUtf8());
        return;
    }
    const LanRequest r = DecoderMessageLAN(request);
    if (!request.startsWith(u'#') || r.text.isEmpty() || !isValidPhone(r.phone) || !m_modem) {
        socket->write(SmsNotSent.toUtf8());
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    m_modem->sendSms(r.phone, r.text, false, [guard](bool ok, const QString&) {
        if (guard && guard->state() == QAbstractSocket::ConnectedState)
            guard->write((ok ? SmsSent : SmsNotSent).toUtf8());
    });
}

} // namespace tulm::sms
