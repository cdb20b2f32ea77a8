#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A query value for a hub path: letters, marks and digits of every script and "-", ".", "_", "~"
// stay; every other character becomes "%XX" per UTF-8 byte (upper-case hex). None when the text
// is not valid Unicode (a lone surrogate), so no caller can send a value it did not mean.
std::optional<QString> percentEncodedQueryValue(QStringView text);

// percentEncodedQueryValue of a value that must be sent: raw text could add query pairs or path
// pieces of its own, so a value that cannot be encoded throws HubError (badResponse) and the
// request it was meant for is not sent.
QString requiredQueryValue(QStringView text);
