#include "SmsClient.h"

#include "LanProtocol.h"

#include <QTcpSocket>
#include <QTimer>

namespace tulm::sms {

SmsClient::SmsClient(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_gap(new QTimer(this)), m_quietGapMs(DefaultQuietGapMs)
{
    m_gap->setSingleShot(true);
    connect(m_socket, &QTcpSocket::connected, this, [this] { m_socket->write(IsConnected.toUtf8()); });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        m_buffer += m_socket->readAll();
        if (m_buffer.size() > MaxRequestBytes) {
            m_buffer.clear();
            m_socket->abort();
            return;
        }
        m_gap->start(m_quietGapMs);
    });
    connect(m_gap, &QTimer::timeout, this, &SmsClient::onAnswer);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        switch (e) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::RemoteHostClosedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::NetworkError:
            if (m_pending) {
                m_pending = false;
                m_socket->abort();
                Q_EMIT noServer();
            }
            break;
        default: // a time-out and the rest are not "no server"
            break;
        }
    });
}

void SmsClient::handOver(const QString& host, quint16 port, const HandOver& h)
{
    m_gap->stop();
    m_buffer.clear();
    m_socket->abort();
    m_last = h;
    m_hasLast = true;
    m_pending = true;
    if (host.trimmed().isEmpty() || port == 0) {
        m_pending = false;
        Q_EMIT noServer();
        return;
    }
    m_socket->connectToHost(host.trimmed(), port);
}

void SmsClient::askAgain()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_pending = m_hasLast;
    m_socket->write(IsConnected.toUtf8());
}

void SmsClient::onAnswer()
{
    const QString text = QString::fromUtf8(m_buffer);
    m_buffer.clear();
    Q_EMIT received(text);
    if (!m_pending)
        return;
    if (text == ConnectedYes) {
        m_socket->write(EncoderMessageLAN(m_last.phone, m_last.text).toUtf8());
    } else if (text == SmsSent) {
        m_pending = false;
        Q_EMIT delivered(m_last);
    } else if (text == ConnectedNo || text == SmsNotSent) {
        m_pending = false;
    }
}

} // namespace tulm::sms
