#include "hub/HexHelpers.h"

#include <QByteArray>

QStringList sha256HexBytes(const QByteArray& digest)
{
    const QByteArray hex = digest.toHex();
    QStringList pieces;
    pieces.reserve(digest.size());
    for (qsizetype at = 0; at < hex.size(); at += 2)
        pieces.append(QString::fromLatin1(hex.sliced(at, 2)));
    return pieces;
}

bool containsNonLowercaseHex(const QString& text)
{
    // Every UTF-8 byte of a character outside ASCII is outside the set, so code units suffice.
    return std::any_of(text.cbegin(), text.cend(), [](QChar unit) {
        const char16_t c = unit.unicode();
        return !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    });
}
