#include "db/DriverLibrary.h"

#include <QSqlDriver>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace tulm::db {

bool driverCallsOurLibrary(const QSqlDriver* driver, const char* symbol, const void* ours)
{
#if defined(Q_OS_UNIX)
    if (!driver)
        return false;
    // The plugin's file: the one holding the driver's class.
    Dl_info plugin{};
    if (!dladdr(driver->metaObject(), &plugin) || !plugin.dli_fname)
        return false;
    void* handle = dlopen(plugin.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    // Looked up from the plugin: the plugin itself first, then its libraries.
    void* theirs = dlsym(handle, symbol);
    dlclose(handle);
    return theirs && theirs == ours;
#else
    Q_UNUSED(driver);
    Q_UNUSED(symbol);
    Q_UNUSED(ours);
    return false;
#endif
}

} // namespace tulm::db
