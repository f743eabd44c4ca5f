#pragma once

#include <QString>

namespace tulm::net {

// Asks the office router (a UPnP Internet gateway device) to forward a port
// to a workstation. The router is named by the workstation setting: the URL
// of its root description, or "auto" to look for it on the local network;
// an empty name means no mapping. Every call blocks while the router answers
// (use the background form on the user-interface thread); any failure
// returns false, and nothing is shown or logged.
class TUPnP_PortMapTable {
public:
    static bool add(const QString& router, bool active, quint32 extPort, quint32 intPort, const QString& ip,
                    const QString& proto, const QString& desc);
    static bool remove(const QString& router, quint32 extPort, const QString& proto);

    // Removes the mapping of the port, then adds it again for ip, on a
    // worker thread; the results are not waited for.
    static void remapInBackground(const QString& router, const QString& ip, quint16 port, const QString& desc);
};

} // namespace tulm::net
