#pragma once

#include <QStringList>

class QByteArray;

// Each byte of a digest as two lowercase hex digits, in order; joined they give the digest's
// lowercase hex form.
QStringList sha256HexBytes(const QByteArray& digest);

// Whether any UTF-8 byte of the text is not one of 0-9 and a-f; false for the empty text.
bool containsNonLowercaseHex(const QString& text);
