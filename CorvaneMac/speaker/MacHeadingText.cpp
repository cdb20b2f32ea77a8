/*
 * Chooses the title and detail of the heading for a status. The meter's metadata is asked first,
 * then the status's line, and without a line the heading falls back to the problem or to the
 * persona's identity. A title prefers the session card of the thread, so both paths go through the
 * same card lookup. An output notice replaces the usual detail, except for a problem without a
 * line.
 */
#include "speaker/MacHeadingText.h"

#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "live/MacHubModel.h"
#include "platform/TextHelpers.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

using Tone = MacStripStatus::Tone;

// The persona's voice and the selected speaker. Only statuses other than problems show it.
QString identityLine(const MacHubModel& hub)
{
    QStringList parts{hub.voiceDisplayName().name};
    const std::optional<HubState>& state = hub.state();
    if (state && !state->speaker.isEmpty())
        parts.append(state->deviceDisplayName(state->speaker));
    // Drops an empty voice name, which would otherwise leave a separator with nothing before it.
    parts.removeAll(QString());
    return parts.join(u" · "_s);
}

// The title of the card of an origin and thread; empty without a card.
QString threadTitle(const MacHubModel& hub, const std::optional<QString>& origin, const std::optional<QString>& thread,
                    const QList<SessionCard>& cards)
{
    const std::optional<SessionCard> card = hub.sessionCard(origin, thread, cards);
    return card ? MacHeadingText::cardTitle(*card, cards) : QString();
}

// The title the meter's metadata gives: its thread's card, else its own title; none without either.
std::optional<QString> meterTitle(const MacMeterMetadata& metadata, const MacHubModel& hub,
                                  const QList<SessionCard>& cards)
{
    const QString card = threadTitle(hub, metadata.origin, metadata.thread, cards);
    if (!card.isEmpty())
        return card;
    // The metadata's own title is used only without a card title, and is cleaned because it comes
    // from the meter as raw text.
    if (const std::optional<QString> title = trimmedNonEmpty(metadata.title))
        return cleanedAndCut(*title);
    return std::nullopt;
}

QString lineTitle(const Line& line, Tone tone, const MacHubModel& hub, const QList<SessionCard>& cards)
{
    const QString card = threadTitle(hub, line.origin, line.threadID, cards);
    if (!card.isEmpty())
        return card;
    if (const QString project = cleanedAndCut(line.project.value_or(QString())); !project.isEmpty())
        return project;
    // The spoken text itself is the last resort and shows only while it is being spoken; in other
    // tones the title stays empty.
    return tone == Tone::speaking ? sanitizedDisplayText(line.text) : QString();
}

}  // namespace

QString MacHeadingText::cardTitle(const SessionCard& card, const QList<SessionCard>& cards)
{
    const QString name = card.displayName();
    const std::optional<QString> subtitle = card.disambiguatingSubtitle(cards);
    return subtitle ? name + u" · "_s + *subtitle : name;
}

MacHeadingText MacHeadingText::make(const MacStripStatus& status, const MacHubModel& hub,
                                    const QList<SessionCard>& extraSessions,
                                    const std::optional<QList<SessionCard>>& sessions)
{
    std::optional<QString> notice = MacStripStatus::outputNotice(hub);
    if (notice)
        notice = sanitizedDisplayText(*notice);
    // A notice that cleaning leaves empty counts as none, or it would blank out the status's
    // detail.
    if (notice && notice->isEmpty())
        notice.reset();
    const QList<SessionCard> cards = sessions ? *sessions : hub.mergedSessions(extraSessions);
    const QString detail = notice ? *notice : status.detail;
    MacHeadingText text{status.label, status.tone, QString(), QString()};

    if (status.meterMetadata && status.meterMetadata->hasContent()) {
        // Metadata can have content and still give no title, for instance an agent alone; the line
        // below then gets its turn.
        if (std::optional<QString> title = meterTitle(*status.meterMetadata, hub, cards)) {
            text.title = *std::move(title);
            text.detail = detail;
            return text;
        }
    }
    if (!status.line) {
        const bool problem = status.tone == Tone::problem;
        text.title = problem ? status.title : QString();
        // A problem keeps its own detail even when there is a notice; other statuses show the
        // notice first and the identity otherwise.
        text.detail = problem ? status.detail : notice ? *notice : identityLine(hub);
        return text;
    }
    text.title = lineTitle(*status.line, status.tone, hub, cards);
    text.detail = detail;
    return text;
}
