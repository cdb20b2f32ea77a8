#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A query value for a hub path: letters, marks and digits of every script and "-", ".", "_", "~"
// stay; every other character becomes "%XX" per UTF-8 byte (upper-case hex). None when the text
// is not valid Unicode (a lone surrogate), so no caller can send a value it did not mean.
std::optional<QString> percentEncodedQueryValue(QStringView text);
