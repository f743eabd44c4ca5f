/*
 * Carries one text at a time to the gateway over a TCP socket and turns what comes back into
 * signals. A hand-over stores the text and connects; once connected, the client asks whether the
 * gateway is ready, and onAnswer() picks the next step from the reply. A reply has no end mark, so
 * it counts as whole once the line has been quiet for the gap. The pending flag ties the steps
 * together: a hand-over or a repeat raises it, a final answer or an error lowers it, and network
 * errors are reported only while it is up.
 */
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
        // Each chunk restarts the single-shot timer, so an answer split over several TCP segments
        // reaches onAnswer() as one text.
        m_gap->start(m_quietGapMs);
    });
    connect(m_gap, &QTimer::timeout, this, &SmsClient::onAnswer);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (!m_pending)
            return; // the gateway closing a finished exchange, or a late word about it
        // The state is reset before a signal goes out, so a slot may start a new hand-over without
        // this handler undoing it afterwards.
        m_pending = false;
        m_gap->stop();
        m_buffer.clear();
        m_socket->abort();
        switch (e) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::RemoteHostClosedError:
        case QAbstractSocket::NetworkError:
            Q_EMIT noServer();
            break;
        default:
            Q_EMIT failed(networkErrorMessage(e, m_host));
            break;
        }
    });
}

QString SmsClient::networkErrorMessage(QAbstractSocket::SocketError error, const QString& host)
{
    // An unknown host has its own sentence, since the name is then what the user must correct; the
    // other errors share the sentence at the end.
    if (error == QAbstractSocket::HostNotFoundError)
        return QStringLiteral("Le SMS n'a pas été envoyé : le serveur SMS « %1 » est introuvable sur le réseau "
                              "(nom d'hôte inconnu). Vérifiez le nom du serveur, puis envoyez le message à nouveau.")
            .arg(host);
    QString name;
    switch (error) {
    case QAbstractSocket::SocketTimeoutError:
        name = QStringLiteral("délai de connexion dépassé");
        break;
    case QAbstractSocket::SocketAccessError:
        name = QStringLiteral("accès au réseau refusé");
        break;
    case QAbstractSocket::SocketResourceError:
        name = QStringLiteral("ressources réseau épuisées sur ce poste");
        break;
    case QAbstractSocket::AddressInUseError:
        name = QStringLiteral("adresse déjà utilisée");
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        name = QStringLiteral("adresse non disponible sur ce poste");
        break;
    case QAbstractSocket::UnsupportedSocketOperationError:
        name = QStringLiteral("opération réseau non prise en charge");
        break;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        name = QStringLiteral("erreur du proxy");
        break;
    default:
        // Errors without a wording show Qt's enum value: a failed TLS handshake would read "erreur
        // réseau n° 13".
        name = QStringLiteral("erreur réseau n° %1").arg(int(error));
        break;
    }
    return QStringLiteral("Le SMS n'a pas été envoyé : %1 en joignant le serveur SMS « %2 ». "
                          "Vérifiez le réseau, puis envoyez le message à nouveau.")
        .arg(name, host);
}

void SmsClient::handOver(const QString& host, quint16 port, const HandOver& h)
{
    // The old exchange is dropped first; a gap timer still running would hand its leftover answer
    // to the new text.
    m_gap->stop();
    m_buffer.clear();
    m_socket->abort();
    m_last = h;
    m_last.text = sentText(h.text);
    m_host = host.trimmed();
    m_hasLast = true;
    // Raised before connecting, because the error handler stays silent when nothing is pending.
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
    // When nothing was ever handed over the question is still asked, but its answer only goes out
    // through received().
    m_pending = m_hasLast;
    m_socket->write(IsConnected.toUtf8());
}

void SmsClient::onAnswer()
{
    const QString text = QString::fromUtf8(m_buffer);
    m_buffer.clear();
    Q_EMIT received(text);
    // Answers that come outside an exchange are shown by received() and change nothing.
    if (!m_pending)
        return;
    if (text == ConnectedYes) {
        // The flag stays up here: the exchange ends only with the gateway's word on the text
        // itself.
        m_socket->write(EncoderMessageLAN(m_last.phone, m_last.text).toUtf8());
    } else if (text == SmsSent) {
        m_pending = false;
        Q_EMIT delivered(m_last);
    } else if (text == ConnectedNo || text == SmsNotSent) {
        m_pending = false;
    }
}

} // namespace tulm::sms
