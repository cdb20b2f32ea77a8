#include "hub/SessionCard.h"

#include "hub/AgentRuntime.h"
#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/JsonReader.h"
#include "hub/RecordHash.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The agent's runtime name and the machine, trimmed, absent and empty ones left out.
QStringList agentAndMachine(const SessionCard& card)
{
    QStringList parts;
    for (const std::optional<QString>& part : {agentRuntimeDisplayName(card.agent), card.machine}) {
        if (part) {
            QString trimmed = trimmedWhiteSpace(*part);
            if (!trimmed.isEmpty())
                parts.append(std::move(trimmed));
        }
    }
    return parts;
}

} // namespace

SessionCard SessionCard::decode(const QJsonValue& json)
{
    const JsonReader in(json, "SessionCard");
    SessionCard card;
    card.origin = in.required<QString>("origin");
    card.thread = in.required<QString>("thread");
    card.name = cleanedAndCut(in.optional<QString>("name"));
    card.agent = cleanedAndCut(in.optional<QString>("agent"));
    card.model = cleanedAndCut(in.tried<QString>("model"));
    card.machine = cleanedAndCut(in.optional<QString>("machine"));
    card.ago = in.optional<double>("ago");
    card.updatedAt = in.tried<double>("updated_at");
    if (!card.updatedAt)
        card.updatedAt = in.tried<double>("at");
    card.route = in.optional<QString>("route");
    card.online = in.optional<bool>("online");
    card.readable = in.tried<bool>("readable", true);
    card.status = cleanedAndCut(in.tried<QString>("status"));
    card.last = cleaned(in.tried<QString>("last"));
    card.archived = in.tried<bool>("archived", false);
    card.pinned = in.tried<bool>("pinned", false);
    card.parent = in.tried<QString>("parent");
    if (card.parent && card.parent->isEmpty())
        card.parent.reset();
    const std::optional<QString> label = in.optional<QString>("label");
    card.label = cleanedAndCut(label ? *label : card.name.value_or(card.thread));
    return card;
}

QList<SessionCard> SessionCard::decodeList(const QJsonValue& json)
{
    return JsonReader(json, "SessionList").required<QList<SessionCard>>("sessions");
}

QString SessionCard::id() const
{
    return origin + QChar(0x1F) + thread;
}

QString SessionCard::displayName() const
{
    const QString trimmedName = name ? trimmedWhiteSpace(*name) : QString();
    return trimmedName.isEmpty() ? label : trimmedName;
}

QString SessionCard::agentMachineCaption() const
{
    return agentAndMachine(*this).join(u" · "_s);
}

std::optional<QString> SessionCard::agentOnMachineLabel() const
{
    const QStringList parts = agentAndMachine(*this);
    if (parts.isEmpty())
        return std::nullopt;
    if (parts.size() == 1)
        return parts.first();
    return localized("%1 on %2").arg(parts[0], parts[1]);
}

std::optional<QString> SessionCard::disambiguatingSubtitle(const QList<SessionCard>& among) const
{
    constexpr qsizetype tailLength = 8;
    const QString ownName = displayName();
    const QString ownCaption = agentMachineCaption();
    QStringList lookAlikeThreads;
    for (const SessionCard& other : among) {
        if (other.origin == origin && other.thread == thread)
            continue;
        if (canonicallyEqual(other.displayName(), ownName, true)
            && canonicallyEqual(other.agentMachineCaption(), ownCaption, true))
            lookAlikeThreads.append(other.thread);
    }
    if (lookAlikeThreads.isEmpty())
        return std::nullopt;
    const QString tail = graphemeSuffix(thread, tailLength);
    const qsizetype tailCharacters = graphemeCount(tail);
    for (const QString& other : std::as_const(lookAlikeThreads)) {
        if (canonicallyEqual(graphemeSuffix(other, tailCharacters), tail))
            return sanitizedDisplayText(origin) + u'/' + sanitizedDisplayText(thread);
    }
    return sanitizedDisplayText(tail);
}

std::optional<QString> SessionCard::ageLabel() const
{
    constexpr double int64Limit = 9223372036854775808.0;
    if (!ago || !std::isfinite(*ago) || std::fabs(*ago) >= int64Limit)
        return std::nullopt;
    const qint64 seconds = static_cast<qint64>(*ago);  // truncated toward zero
    if (seconds < 60)
        return localized("now");
    if (seconds < 3600)
        return localized("%1m").arg(seconds / 60);
    if (seconds < 86400)
        return localized("%1h").arg(seconds / 3600);
    return localized("%1d").arg(seconds / 86400);
}

size_t qHash(const SessionCard& card, size_t seed)
{
    return hashFields(seed, card.origin, card.thread, card.label, card.name, card.agent, card.model,
                      card.machine, card.ago, card.updatedAt, card.route, card.online, card.readable,
                      card.status, card.last, card.archived, card.pinned, card.parent);
}
