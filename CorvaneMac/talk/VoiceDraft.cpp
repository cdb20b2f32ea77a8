/*
 * Cleans a message for display and puts an earlier draft in front of it where one must be kept.
 */
#include "talk/VoiceDraft.h"

#include "hub/DisplayText.h"

using namespace Qt::StringLiterals;

namespace {

QString cleanedTrimmed(const QString& text)
{
    return sanitizedDisplayText(text).trimmed();
}

}  // namespace

QString joinedVoiceDraft(const QString& message, const std::optional<QString>& prefix, bool continued)
{
    const QString text = cleanedTrimmed(message);
    if (continued || !prefix || prefix->isEmpty())
        return text;
    // The prefix has not been cleaned yet, so the joined text is cleaned as a whole: "Hi" and
    // "Ann" give "Hi Ann".
    return cleanedTrimmed(text.isEmpty() ? *prefix : *prefix + u' ' + text);
}
