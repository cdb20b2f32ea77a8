#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

#include <optional>

class QByteArray;

// The JSON object of a reply body; none when the body is not JSON or not an object.
std::optional<QJsonObject> replyObject(const QByteArray& body);

// A key's value when it is a text; none when the key is missing or holds another type.
std::optional<QString> textValue(const QJsonObject& object, QLatin1StringView key);
