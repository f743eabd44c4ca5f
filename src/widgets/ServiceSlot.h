#pragma once

namespace tulm::widgets {

// The slot behind a service's instance()/install(): the installed service,
// or else the interactive one, created on first use.
template <typename Service, typename Interactive>
class ServiceSlot {
public:
    static Service& get()
    {
        if (s_installed)
            return *s_installed;
        static Interactive interactive;
        return interactive;
    }
    static void set(Service* service) { s_installed = service; }

private:
    static inline Service* s_installed = nullptr;
};

// Installs a service (Messages, ModalRunner) for the lifetime of the scope
// and puts the previous one back afterwards.
template <typename Service>
class ScopedInstall {
public:
    explicit ScopedInstall(Service& service) : m_previous(&Service::instance()) { Service::install(&service); }
    ~ScopedInstall() { Service::install(m_previous); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    Service* m_previous;
};

} // namespace tulm::widgets
