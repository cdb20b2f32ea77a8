#pragma once

#include <QString>

#include <sys/types.h>

#include <string>

// A D-Bus session bus of the test's own (a dbus-daemon of its own), for tests that take well-known
// names which the other tests, running at the same time on the shared bus, must not see. It can
// start before the QApplication, as processes read the bus address once. Ends with the object.
class PrivateSessionBus {
public:
    // Whether the bus starts the services installed on the machine when asked for them (a keyring
    // among them), as a desktop's bus does; a bare bus knows only those connected to it.
    enum class Activation { installedServices, none };

    explicit PrivateSessionBus(Activation activation = Activation::installedServices);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon could not start.
    const QString& address() const { return m_address; }
    bool isRunning() const { return !m_address.isEmpty(); }

private:
    pid_t m_daemon = -1;
    std::string m_bareConfig;  // the configuration file of a bare bus, removed with it
    QString m_address;
};
