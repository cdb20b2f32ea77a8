#pragma once

#include "hub/Pairing.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

// A pairing with the time it was saved, as a desktop bootstrap file and the keychain keep it.
// Both JSON forms hold "token" and an optional "savedAt" (seconds since 2001-01-01 00:00:00 UTC);
// the address is "url" in a bootstrap file and "baseURL" in the keychain.
struct MacDesktopPairingRecord {
    enum class Form { bootstrapFile, keychain };

    Pairing pairing;
    std::optional<QDateTime> savedAt;

    // None unless the JSON is an object with the form's address and "token" as texts and
    // "savedAt" absent, null or a number, and address and token pass the pairing checks. Other
    // keys are ignored.
    static std::optional<MacDesktopPairingRecord> decode(const QByteArray& json, Form form);
    // The keychain form, compact; "savedAt" only when present.
    QByteArray encodeForKeychain() const;

    friend bool operator==(const MacDesktopPairingRecord&, const MacDesktopPairingRecord&) = default;
};
