/*
 * Reads the configured port and appends the servers found on it to the caller's list.
 */
#include "core/U_ScanSQL.h"

#include "net/LanDiscovery.h"
#include "sys/Settings.h"

void ScanSQLServers(QStringList& list)
{
    const quint16 port = quint16(tulm::sys::Settings().value(tulm::sys::keys::Server_Port));
    list << tulm::net::findPostgresServers(tulm::net::readNetworkTables(), port);
}
