#pragma once

#include "hub/JsonTape.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The hub's word that the selected speaker is busy speaking until `until` (seconds since 1970).
// A lease with a reason never counts as speech.
struct MacSpeakingLease {
    bool active = false;
    double until = 0;
    std::optional<QString> reason;

    static MacSpeakingLease decode(const QJsonValue& json);
    static MacSpeakingLease decode(const JsonTapeValue& json);
    QJsonObject encode() const;
    bool operator==(const MacSpeakingLease&) const = default;  // a NaN `until` is never equal
};
