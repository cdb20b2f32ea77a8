#pragma once

#include <QString>

#include <optional>

// The demo hub's pairing (its port and token), kept between runs in a file of its own state
// folder, so that an application paired with it rejoins after the hub restarts.
struct DevHubPairing {
    quint16 port = 0;
    QString token;

    // $XDG_STATE_HOME/corvane-dev-hub/pairing.json.
    static QString defaultFile();
    // None when the file is missing or not a usable pairing.
    static std::optional<DevHubPairing> load(const QString& file);
    // Writes it with mode 0600 in a folder closed to others; false when that failed.
    bool save(const QString& file) const;
};
