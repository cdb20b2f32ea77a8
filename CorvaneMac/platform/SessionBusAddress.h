#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

// Where this process finds its desktop session's bus: DBUS_SESSION_BUS_ADDRESS, else the bus
// socket in the user's runtime folder ($XDG_RUNTIME_DIR/bus), as the D-Bus libraries look. None
// when neither is there; those libraries would then start a private bus of their own (and a keyring
// with it, which asks the user to unlock it), so the caller must not touch the bus at all.
std::optional<QString> knownSessionBusAddress(
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
