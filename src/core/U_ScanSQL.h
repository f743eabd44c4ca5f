#pragma once

#include <QStringList>

// Finds the PostgreSQL servers of the office's private networks (port of the
// workstation setting Server_Port) and appends their addresses to `list`,
// sorted as text, without this workstation's own addresses and 127.0.0.1.
// Runs on the calling (background) thread; only the login form's
// "Scan Serveur" calls it, when the user asks.
void ScanSQLServers(QStringList& list);
