/*
 * Adds and deletes port mappings on a UPnP router through miniupnpc. Arguments are checked before
 * any network traffic; onRouter then builds an Igd for that one request, runs the action on it and
 * lets its destructor free the library's data. Nothing is kept between requests, so a remap looks
 * the router up twice.
 */
#include "Upnp.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QThread>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

namespace tulm::net {

namespace {

// The router's control point, found from its description or by discovery.
class Igd {
public:
    explicit Igd(const QString& router)
    {
        char lan[64] = {};
        const QString r = router.trimmed();
        if (r.isEmpty())
            return;
        if (r.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            int error = 0;
            // Replies are awaited for 2000 ms, over IPv4 on the default interface, with a
            // multicast TTL of 2.
            UPNPDev* devices = upnpDiscover(2000, nullptr, nullptr, 0, 0, 2, &error);
            if (!devices)
                return;
            // Only the result 1, a valid connected gateway, counts as found.
            m_found = UPNP_GetValidIGD(devices, &m_urls, &m_data, lan, sizeof lan) == 1;
            // Set whatever the result, because the library may have filled the URLs of a device
            // that is then not accepted. If it filled none, the zero-initialised pointers leave
            // nothing to free.
            m_allocated = true;
            freeUPNPDevlist(devices);
        } else {
            if (!r.startsWith(QLatin1String("http://")))
                return;
            m_found = UPNP_GetIGDFromUrl(r.toUtf8().constData(), &m_urls, &m_data, lan, sizeof lan) == 1;
            m_allocated = true;
        }
        // Both actions are sent to the control URL, so a router without one counts as not found.
        m_found = m_found && m_urls.controlURL && *m_urls.controlURL;
    }
    ~Igd()
    {
        if (m_allocated)
            FreeUPNPUrls(&m_urls);
    }
    // A copy would free the same URLs a second time.
    Igd(const Igd&) = delete;
    Igd& operator=(const Igd&) = delete;

    bool found() const { return m_found; }
    // This pointer and the one from service() belong to the Igd and end with it; use them only
    // inside the action.
    const char* control() const { return m_urls.controlURL; }
    const char* service() const { return m_data.first.servicetype; }

private:
    UPNPUrls m_urls{};
    IGDdatas m_data{};
    bool m_found = false;
    bool m_allocated = false;
};

bool validPort(quint32 p)
{
    return p >= 1 && p <= 65535;
}

// Only TCP and UDP, in upper case as the router expects them.
QByteArray protocol(const QString& proto)
{
    // " tcp " becomes "TCP"; anything else gives an empty array, which add and remove refuse.
    const QString p = proto.trimmed().toUpper();
    return p == QLatin1String("TCP") || p == QLatin1String("UDP") ? p.toLatin1() : QByteArray();
}

// True when the router is found and accepts the action; any failure is false.
template <typename Action>
bool onRouter(const QString& router, Action action)
{
    try {
        Igd igd(router);
        return igd.found() && action(igd) == UPNPCOMMAND_SUCCESS;
    } catch (...) {
        return false;
    }
}

} // namespace

bool TUPnP_PortMapTable::add(const QString& router, bool active, quint32 extPort, quint32 intPort, const QString& ip,
                             const QString& proto, const QString& desc)
{
    // The description travels inside an XML request, which is why markup and control characters in
    // it are refused below.
    const QByteArray p = protocol(proto);
    const QHostAddress client(ip);
    // The router's AddPortMapping always enables the mapping: a disabled one cannot be asked for.
    if (!active || p.isEmpty() || !validPort(extPort) || !validPort(intPort) ||
        client.protocol() != QAbstractSocket::IPv4Protocol || desc.contains(QRegularExpression(QStringLiteral("[<>&\"'\\x00-\\x1f]"))))
        return false;
    const QByteArray ext = QByteArray::number(extPort);
    const QByteArray in = QByteArray::number(intPort);
    return onRouter(router, [&](const Igd& igd) {
        // The null remote host admits any sender, and a lease of "0" sets no expiry. The temporary
        // texts live until the call returns.
        return UPNP_AddPortMapping(igd.control(), igd.service(), ext.constData(), in.constData(),
                                   client.toString().toLatin1().constData(), desc.toUtf8().constData(), p.constData(),
                                   nullptr, "0");
    });
}

bool TUPnP_PortMapTable::remove(const QString& router, quint32 extPort, const QString& proto)
{
    const QByteArray p = protocol(proto);
    if (p.isEmpty() || !validPort(extPort))
        return false;
    const QByteArray ext = QByteArray::number(extPort);
    // The mapping is identified by external port, protocol and the same null remote host that add
    // uses.
    return onRouter(router, [&](const Igd& igd) {
        return UPNP_DeletePortMapping(igd.control(), igd.service(), ext.constData(), p.constData(), nullptr);
    });
}

void TUPnP_PortMapTable::remapInBackground(const QString& router, const QString& ip, quint16 port, const QString& desc)
{
    if (router.trimmed().isEmpty())
        return;
    // The values are captured by copy because the thread outlives this call.
    QThread* worker = QThread::create([router, ip, port, desc] {
        // The result is ignored: having no mapping to remove is no reason to skip the add.
        remove(router, port, QStringLiteral("TCP"));
        add(router, true, port, port, ip, QStringLiteral("TCP"), desc);
    });
    // Connected before start() so that a quick end is not missed. The deletion needs an event loop
    // on the calling thread.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

} // namespace tulm::net
