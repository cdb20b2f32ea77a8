#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The hub's answer to a request for a phone pairing link: the link when it is ready, else an
// offer to enable HTTPS or a message for the user. Keys beyond these are ignored.
struct MacPairPhoneResponse {
    bool ready = false;
    std::optional<QString> link;
    std::optional<QString> hubURL;
    std::optional<bool> canEnableHTTPS;
    std::optional<QString> proposedURL;
    std::optional<QString> reason;
    std::optional<QString> message;

    static MacPairPhoneResponse decode(const QJsonValue& json);
    bool operator==(const MacPairPhoneResponse&) const = default;
};
