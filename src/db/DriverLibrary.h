#pragma once

class QSqlDriver;

namespace tulm::db {

// Whether a Qt SQL driver's plugin calls the very function `ours` under the
// name `symbol`: the engine library it was linked with is the one this
// program calls, not a second copy (a Qt built with a library it bundles).
// A handle of that library (a statement, a result) may then be used by both.
// The addresses are compared, not the versions: two copies of one version
// would still be two libraries, each with its own allocator and settings.
bool driverCallsOurLibrary(const QSqlDriver* driver, const char* symbol, const void* ours);

} // namespace tulm::db
