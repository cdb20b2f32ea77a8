/*
 * Compares deliveries member by member, with the strings matched by canonical form.
 */
#include "talk/Delivery.h"

namespace {

bool canonicallyEqual(const QString& a, const QString& b)
{
    // Identical strings skip normalizing; otherwise "é" as one code point equals "e" followed by a
    // combining accent.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Two absent values are equal; an absent one differs from a present one, even an empty string.
    if (!a || !b)
        return a.has_value() == b.has_value();
    return canonicallyEqual(*a, *b);
}

}  // namespace

bool operator==(const Delivery& a, const Delivery& b)
{
    return a.pairing == b.pairing && a.card == b.card && canonicallyEqual(a.text, b.text)
        && canonicallyEqual(a.address, b.address) && canonicallyEqual(a.via, b.via)
        && a.needsConfirmation == b.needsConfirmation;
}
