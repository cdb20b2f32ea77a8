/*
 * Turns a session card, and what the list knows about it, into the finished values that a thread
 * row shows. make() derives the texts, marks and accessibility strings while its arguments are
 * still whole, then moves those arguments into the row. The status mark, the detail text and the
 * can-open test are static and depend on their arguments alone, so they can be used without a row.
 */
#include "threadlist/MacThreadRow.h"

#include "hub/AgentDisplayName.h"
#include "hub/DisplayText.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "threads/ThreadSearch.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype OriginFallbackLength = 256;

// Absent and blank text both come back empty, so callers need only one test.
QString trimmed(const std::optional<QString>& text)
{
    return text ? trimmedWhiteSpace(*text) : QString();
}

// The agent's name with its model in parentheses when the model says more than the name.
QString agentAndModel(const SessionCard& session)
{
    const QString agent = agentDisplayName(session.agent).value_or(QString());
    const QString model = trimmed(session.model);
    if (agent.isEmpty())
        return model;
    // A model that repeats the agent's name in another case is dropped: "Helper" with "helper"
    // stays "Helper", while "Helper" with "H2" becomes "Helper (H2)".
    if (!model.isEmpty() && model.compare(agent, Qt::CaseInsensitive) != 0)
        return agent + u" ("_s + model + u')';
    return agent;
}

QString joinedNonEmpty(const QStringList& parts, const QString& separator)
{
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(separator);
}

}  // namespace

MacThreadRow MacThreadRow::make(SessionCard session, std::optional<MachineInfo> machine,
                                std::optional<QString> pendingBadge, std::optional<QString> subtitle)
{
    MacThreadRow row;
    row.canOpen = canOpenThread(session);
    // Cards may come from anywhere (live sessions, a rename), so the title is cleaned here.
    row.title = sanitizedDisplayText(session.displayName());
    row.fullTitle = subtitle ? row.title + u" · "_s + *subtitle : row.title;
    row.detailText = detailTextOf(session, machine);
    row.agentThread = isAgentThread(session);
    row.glyph = statusGlyph(session);
    row.brand = modelBrand(session.agent, session.model);
    // The machine record's name goes before the card's here; detailTextOf() prefers the card's own
    // name.
    row.device = deviceKind(nullptr, {.id = session.origin,
                                      .name = machine ? std::optional(machine->name) : session.machine,
                                      .platform = machine ? machine->platform : std::nullopt,
                                      .form = machine ? machine->form : std::nullopt});
    row.age = session.ageLabel();
    row.hasMenu = !session.thread.contains(u'%');
    // Joining only the parts present leaves no trailing comma when the card has no agent and
    // machine label.
    row.accessibilityLabel = joinedNonEmpty({row.fullTitle, session.agentOnMachineLabel().value_or(QString())}, u", "_s);
    row.accessibilityValue = session.readable ? QString() : localized("History unavailable");
    // The moves come after every derivation, since the lines above still read the card, the
    // machine and the subtitle.
    row.session = std::move(session);
    row.machine = std::move(machine);
    row.pendingBadge = std::move(pendingBadge);
    row.subtitle = std::move(subtitle);
    return row;
}

bool MacThreadRow::canOpenThread(const SessionCard& session)
{
    return session.readable || session.route.has_value();
}

MacThreadRow::StatusGlyph MacThreadRow::statusGlyph(const SessionCard& session)
{
    // A missing status becomes an empty string, matches no name below and ends as archived or
    // idle.
    const QString status = session.status.value_or(QString()).toLower();
    // The status comes first: an archived thread that still works shows that it works.
    if (status == "running"_L1 || status == "working"_L1)
        return StatusGlyph::working;
    if (status == "needs"_L1)
        return StatusGlyph::needs;
    // Tested before the finished states, so an archived thread with status "completed" shows the
    // archive mark, while one with "Running" has already returned as working.
    if (session.archived)
        return StatusGlyph::archived;
    if (status == "completed"_L1 || status == "finished"_L1)
        return StatusGlyph::completed;
    return StatusGlyph::idle;
}

QString MacThreadRow::detailTextOf(const SessionCard& session, const std::optional<MachineInfo>& machine)
{
    const QString machinePart = trimmed(session.machine ? session.machine
                                                        : machine ? std::optional(machine->name) : std::nullopt);
    const QString detail = joinedNonEmpty({machinePart, agentAndModel(session)}, u" · "_s);
    if (!detail.isEmpty())
        return detail;
    // The origin is cleaned before it is cut, so the limit counts what remains for display.
    return graphemePrefix(sanitizedDisplayText(session.origin), OriginFallbackLength);
}
