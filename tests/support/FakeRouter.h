/*
 * The constructor starts a thread, opens a listening socket on it and returns once the port is
 * known, so descriptionUrl() can be called straight away. Each connection gathers its bytes until
 * one request is complete, hands them to answer() and is closed after the reply. The helpers in
 * fakerouter build the XML and HTTP text and pick values out of the request body. The socket code
 * runs on the router's thread while the test reads and sets state from its own, so the mappings,
 * the actions and the refusal flag are touched under one mutex.
 */
#pragma once
// A UPnP Internet gateway device on 127.0.0.1 for the tests of the router
// mapping: it serves its root description and answers the SOAP actions
// AddPortMapping and DeletePortMapping (fault 714 for a mapping it does not
// hold). It runs on a thread of its own, since the mapping calls block the
// thread that makes them. Nothing is ever sent beyond loopback.

// Header only: the test support library does not link Qt Network.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace tulm::test {

class FakeRouter {
public:
    // The values are kept as the text of the request, neither parsed nor checked, so a port
    // compares as "8080" and not as a number. Two mappings are equal when all six texts are.
    struct Mapping {
        QString externalPort, protocol, internalPort, client, description, enabled;
        friend bool operator==(const Mapping&, const Mapping&) = default;
    };

    FakeRouter();
    ~FakeRouter();
    FakeRouter(const FakeRouter&) = delete;
    FakeRouter& operator=(const FakeRouter&) = delete;

    // The root description's address.
    QString descriptionUrl() const;
    QList<Mapping> mappings() const;
    QStringList actions() const; // SOAP actions in the order received
    // Acts on adds received from then on; mappings already held stay, and deletes are still
    // carried out.
    void refuseAdds(bool refuse);

private:
    QByteArray answer(const QByteArray& request);

    QThread* m_thread;
    QObject* m_context; // lives on m_thread
    // Made and deleted on m_thread, since a socket object may only be used on the thread it
    // belongs to.
    QTcpServer* m_server = nullptr;
    // Needs no lock: it is written once, before the constructor returns.
    quint16 m_port = 0;
    // Guards m_mappings, m_actions and m_refuseAdds; mutable so that the const readers can lock
    // it.
    mutable QMutex m_mutex;
    QList<Mapping> m_mappings;
    QStringList m_actions;
    bool m_refuseAdds = false;
};



namespace fakerouter {

// Shared by the description and the SOAP replies, so the service type announced and the namespace
// answered with cannot differ.
inline const QByteArray Service = "urn:schemas-upnp-org:service:WANIPConnection:1";

// The connection service sits two device levels below the root, so a client has to walk the nested
// device lists to find it. Of the URLs listed here, answer() serves only the control address /ctl;
// the others get a 404.
inline QByteArray description()
{
    return "<?xml version=\"1.0\"?>\r\n"
           "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major><minor>0</minor></specVersion>"
           "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
           "<friendlyName>Routeur de test</friendlyName>"
           "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
           "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
           "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/cif</controlURL>"
           "<eventSubURL>/evcif</eventSubURL><SCPDURL>/cif.xml</SCPDURL></service></serviceList>"
           "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
           "<serviceList><service><serviceType>" + Service + "</serviceType>"
           "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>/ctl</controlURL>"
           "<eventSubURL>/evt</eventSubURL><SCPDURL>/ip.xml</SCPDURL></service></serviceList>"
           "</device></deviceList></device></deviceList></device></root>\r\n";
}

// The length is counted on the encoded bytes, as HTTP requires. "Connection: close" matches the
// handler, which hangs up after one reply. Any status other than 200 and 404 gets the reason text
// of a 500.
inline QByteArray http(int status, const QByteArray& body)
{
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Internal Server Error";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
           "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

inline QByteArray envelope(const QByteArray& inner)
{
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" + inner + "</s:Body></s:Envelope>\r\n";
}

// A SOAP fault travels with HTTP status 500; the UPnP code is inside the detail element.
inline QByteArray fault(int code)
{
    return http(500, envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                              "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                              QByteArray::number(code) + "</errorCode><errorDescription>Erreur</errorDescription>"
                              "</UPnPError></detail></s:Fault>"));
}

// Finds the first element of exactly that name, without prefix or attributes:
// "<NewProtocol>TCP</NewProtocol>" gives "TCP". An absent element gives an empty string, as an
// empty one does.
inline QString element(const QByteArray& body, const char* name)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
    return re.match(QString::fromUtf8(body)).captured(1);
}

} // namespace fakerouter

using namespace fakerouter;

inline FakeRouter::FakeRouter() : m_thread(new QThread), m_context(new QObject)
{
    // The context must belong to the new thread before the call below, because a queued call runs
    // on the thread of its context object.
    m_context->moveToThread(m_thread);
    m_thread->start();
    // Blocks until the server listens, which is what makes m_server and m_port ready for use on
    // return. Such a call made from the target thread itself would deadlock.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_server = new QTcpServer;
            // Port 0 lets the system choose a free one, so several routers can run side by side.
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
            QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                while (QTcpSocket* s = m_server->nextPendingConnection()) {
                    // Shared with the handler below, since a request may arrive in several pieces
                    // and the buffer must outlive this loop.
                    auto buffer = std::make_shared<QByteArray>();
                    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                        *buffer += s->readAll();
                        // Until the blank line that ends the headers has arrived, the body's
                        // length is unknown; the next readyRead tries again.
                        const int head = buffer->indexOf("\r\n\r\n");
                        if (head < 0)
                            return;
                        static const QRegularExpression lengthRe(QStringLiteral("Content-Length:\\s*(\\d+)"),
                                                                 QRegularExpression::CaseInsensitiveOption);
                        // A request without the header, such as a GET, gives 0 and is complete at
                        // the blank line. With the blank line at offset 200 and a length of 300,
                        // the reply waits for 200 + 4 + 300 = 504 bytes.
                        const int length = lengthRe.match(QString::fromLatin1(buffer->left(head))).captured(1).toInt();
                        if (buffer->size() < head + 4 + length)
                            return;
                        s->write(answer(*buffer));
                        // Closes only after the pending reply has been written out.
                        s->disconnectFromHost();
                    });
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

inline FakeRouter::~FakeRouter()
{
    // The server and the context are deleted on their own thread, while its event loop still runs
    // to take the call; quitting first would leave this call waiting for ever.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server;
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    // A QThread must have finished before it is deleted.
    m_thread->wait();
    delete m_thread;
}

inline QString FakeRouter::descriptionUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/rootDesc.xml").arg(m_port);
}

// Returns a copy taken under the lock, so the caller can go through it while requests keep
// arriving.
inline QList<FakeRouter::Mapping> FakeRouter::mappings() const
{
    QMutexLocker lock(&m_mutex);
    return m_mappings;
}

inline QStringList FakeRouter::actions() const
{
    QMutexLocker lock(&m_mutex);
    return m_actions;
}

inline void FakeRouter::refuseAdds(bool refuse)
{
    QMutexLocker lock(&m_mutex);
    m_refuseAdds = refuse;
}

// Runs on m_thread with a complete request and takes the lock itself once the path is known to be
// the control address.
inline QByteArray FakeRouter::answer(const QByteArray& request)
{
    if (request.startsWith("GET /rootDesc.xml"))
        return http(200, description());
    if (!request.startsWith("POST /ctl"))
        return http(404, {});
    const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
    QMutexLocker lock(&m_mutex);
    // The colon is the end of the XML prefix, so the action is recognised whatever prefix the
    // client chose.
    if (body.contains(":AddPortMapping")) {
        // Recorded before the refusal is looked at, so actions() also lists the adds that were
        // refused.
        m_actions << QStringLiteral("AddPortMapping");
        if (m_refuseAdds)
            return fault(718);
        Mapping m{element(body, "NewExternalPort"),    element(body, "NewProtocol"),
                  element(body, "NewInternalPort"),    element(body, "NewInternalClient"),
                  element(body, "NewPortMappingDescription"), element(body, "NewEnabled")};
        // Nothing is replaced: the same mapping added twice is held twice, and each delete takes
        // away one of them.
        m_mappings << m;
        return http(200, envelope("<u:AddPortMappingResponse xmlns:u=\"" + Service + "\"/>"));
    }
    if (body.contains(":DeletePortMapping")) {
        m_actions << QStringLiteral("DeletePortMapping");
        const QString port = element(body, "NewExternalPort");
        const QString proto = element(body, "NewProtocol");
        // A mapping is identified by external port and protocol together, so deleting 8080 TCP
        // leaves 8080 UDP in place.
        for (qsizetype i = 0; i < m_mappings.size(); ++i)
            if (m_mappings[i].externalPort == port && m_mappings[i].protocol == proto) {
                m_mappings.removeAt(i);
                return http(200, envelope("<u:DeletePortMappingResponse xmlns:u=\"" + Service + "\"/>"));
            }
        return fault(714);
    }
    // Any other action gets this fault and is not recorded in actions().
    return fault(401);
}

} // namespace tulm::test
