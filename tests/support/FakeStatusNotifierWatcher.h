#pragma once

#include <QMutex>
#include <QStringList>
#include <QThread>

// A StatusNotifier host's watcher (org.kde.StatusNotifierWatcher, as KDE Plasma and the GNOME
// AppIndicator extension run it) on the session bus, with a host registered, so that Qt's tray
// icons register with it instead of an X11 tray. It serves from a thread and a connection of its
// own, since Qt asks it with blocking calls from the main thread. Only one can own the name on a
// bus: use it on a private session bus (PrivateSessionBus).
class FakeStatusNotifierWatcher final {
public:
    FakeStatusNotifierWatcher();
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    bool isServing() const { return m_serving; }
    // The service names of the items registered so far; safe from any thread.
    QStringList items() const;
    // Clicks the first registered item as a host does, at a desktop position.
    void activateFirstItem(int x, int y);

private:
    class Service;
    friend class Service;

    QThread m_thread;
    Service* m_service = nullptr;
    bool m_serving = false;
    mutable QMutex m_mutex;
    QStringList m_items;
};
