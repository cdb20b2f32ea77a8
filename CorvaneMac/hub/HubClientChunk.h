#pragma once

#include "hub/HubClient.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// One chunk of an attachment, the reply of one chunk request: the thread and attachment it belongs
// to and its byte offset when the hub names them, and its bytes as Base64 text. A reply without
// "data", or with any key of the wrong type, fails to decode.
struct HubClient::Chunk {
    std::optional<QString> thread;
    std::optional<QString> ref;
    std::optional<qint64> offset;
    QString data;

    static Chunk decode(const QJsonValue& json);
    bool operator==(const Chunk&) const = default;
};
