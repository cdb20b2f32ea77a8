#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

// The bytes of Base64 text in the standard alphabet, padded to a multiple of four characters;
// none for any other character (white space and line breaks included), missing or misplaced
// padding, or a length that is not a multiple of four. The empty text gives no bytes.
std::optional<QByteArray> strictBase64Decoded(QStringView text);
