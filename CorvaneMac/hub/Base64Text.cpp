#include "hub/Base64Text.h"

#include <QString>

std::optional<QByteArray> strictBase64Decoded(QStringView text)
{
    // Qt's strict mode still takes unpadded text (and a lone character as nothing).
    if (text.size() % 4 != 0)
        return std::nullopt;
    // A character outside Latin-1 becomes "?", which no Base64 alphabet holds.
    QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}
