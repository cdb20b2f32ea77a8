#include "hub/CleanedText.h"

#include "hub/DisplayText.h"
#include "platform/TextHelpers.h"

QString cleanedAndCut(const QString& text)
{
    QString clean = sanitizedDisplayText(text);
    // Each character takes at least one UTF-16 unit, so a short text needs no boundary search.
    if (clean.size() <= DisplayTextLimit)
        return clean;
    return graphemePrefix(clean, DisplayTextLimit);
}

std::optional<QString> cleanedAndCut(const std::optional<QString>& text)
{
    return text ? std::optional(cleanedAndCut(*text)) : std::nullopt;
}

std::optional<QString> cleaned(const std::optional<QString>& text)
{
    return text ? std::optional(sanitizedDisplayText(*text)) : std::nullopt;
}
