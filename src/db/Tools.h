#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tulm::db {

// The full path of a PostgreSQL client tool ("pg_dump", "pg_restore"): from PATH, else from Debian's versioned PostgreSQL folders
// (the newest first); empty when it is not installed.
QString findTool(const QString& name);

// The environment of a PostgreSQL client tool run for `password`: the
// program's own, with the password given to that process only (never on its
// command line).
QProcessEnvironment postgresToolEnvironment(const QString& password);

// Runs a tool with its arguments as a list (no shell, nothing spliced into a
// command line) and waits for its end; throws Error with what the tool wrote
// on its error output when it cannot start or ends with a failure.
// `stdoutFile`, when given, receives the tool's standard output.
void runTool(const QString& name, const QStringList& arguments, const QProcessEnvironment& environment,
             const QString& stdoutFile = {});

} // namespace tulm::db
