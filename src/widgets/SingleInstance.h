#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tulm::widgets {

// Watches a window being shown and closed (hidden by the program, not
// minimised) for SingleInstance.
class InstanceWatch : public QObject {
public:
    InstanceWatch(QWidget* window, std::function<void(bool open)> changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<void(bool)> m_changed;
};

// The global pointer through which the rest of the program reaches a
// window's open instance (`extern TF_X* F_X;`), kept by a member of the
// window declared as
//
//     tulm::widgets::SingleInstance<TF_X> m_instance{this, F_X};
//
// It points to the window from its construction and again each time it is
// shown, and is cleared (when it still points to that window) when the
// window is closed and when it is destroyed. Being a member, it is cleared
// as the window's destruction begins, before its children go: nothing
// reached through the pointer meanwhile finds a half-destroyed window.
template <typename T>
class SingleInstance {
public:
    SingleInstance(T* window, T*& pointer) : m_window(window), m_pointer(pointer)
    {
        m_pointer = window;
        m_watch = new InstanceWatch(window, [this](bool open) {
            if (open)
                m_pointer = m_window;
            else
                release();
        });
    }
    ~SingleInstance()
    {
        release();
        delete m_watch.data();
    }
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    void release()
    {
        if (m_pointer == m_window)
            m_pointer = nullptr;
    }

    T* m_window;
    T*& m_pointer;
    QPointer<InstanceWatch> m_watch;
};

} // namespace tulm::widgets
