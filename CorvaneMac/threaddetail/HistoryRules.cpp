/*
 * Decides what an open thread's history shows, without touching widgets. Apart from the two id
 * sets in the expansion record, nothing is remembered: results are worked out from the messages,
 * delegates, card and detail passed in. Workspace detail takes precedence over the card where both
 * can name a model. Text meant for a card goes through one helper that cleans and shortens it,
 * while ids are carried over unchanged.
 */
#include "threaddetail/HistoryRules.h"

#include "hub/DisplayText.h"
#include "platform/TextHelpers.h"
#include "hub/AgentDisplayName.h"

using namespace Qt::StringLiterals;

namespace HistoryRules {

namespace {

constexpr qsizetype OpenAtEnd = 3;
constexpr qsizetype CardTextLimit = 256;

bool isPresent(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Cleaned for display and cut to the card's length.
QString cardText(const QString& text)
{
    return graphemePrefix(sanitizedDisplayText(text), CardTextLimit);
}

// Keeps a missing text missing, so callers can tell it from one that is empty.
std::optional<QString> cardText(const std::optional<QString>& text)
{
    return text ? std::optional(cardText(*text)) : std::nullopt;
}

}  // namespace

bool Expansion::isExpanded(const ThreadMessage& message, qsizetype index, qsizetype count) const
{
    // The order of the tests is the rule: a message without a short form ignores the sets, and a
    // stored choice beats the position, so a message the user collapsed stays collapsed among the
    // last three.
    if (!message.shortText)
        return true;
    if (expanded.contains(message.id))
        return true;
    if (collapsed.contains(message.id))
        return false;
    // With 10 messages, indexes 7 to 9 are open and 6 is not; with 2 the start is held at 0 and
    // both are open.
    return index >= std::max<qsizetype>(0, count - OpenAtEnd);
}

void Expansion::toggle(const QString& id, bool wasExpanded)
{
    // The id leaves one set before it enters the other, which keeps it in at most one. The caller
    // passes what was shown because an untouched message is in neither set.
    if (wasExpanded) {
        expanded.remove(id);
        collapsed.insert(id);
    } else {
        collapsed.remove(id);
        expanded.insert(id);
    }
}

std::optional<QString> agentLabel(const SessionCard& card, const std::optional<Z5Detail>& detail)
{
    const std::optional<QString> agent = agentDisplayName(card.agent);
    // A blank model in the detail counts as none, and the card's model is then tried.
    std::optional<QString> model = detail ? trimmedNonEmpty(detail->model) : std::nullopt;
    if (!model)
        model = trimmedNonEmpty(card.model);
    if (!agent)
        return model;
    if (!model || agent->compare(*model, Qt::CaseInsensitive) == 0)
        return agent;
    return *agent + u" \u00B7 "_s + *model;
}

std::optional<MacModelBrand> agentBrand(const SessionCard& card, const std::optional<Z5Detail>& detail)
{
    // Agent and model are chosen separately, so the provider may come from the detail while the
    // model comes from the card. A present value wins here even when it is empty.
    const std::optional<QString> agent = detail && detail->provider ? detail->provider : card.agent;
    const std::optional<QString> model = detail && detail->model ? detail->model : card.model;
    return modelBrand(agent, model);
}

int turns(const QList<ThreadMessage>& messages, const QList<ThreadDelegate>& delegates)
{
    // A run shared by several messages, or by a message and a delegate, counts once: messages in
    // r1, r1 and a delegate in r2 give 2.
    QSet<QString> runs;
    for (const ThreadMessage& message : messages) {
        if (message.run)
            runs.insert(message.run->id);
    }
    for (const ThreadDelegate& delegate : delegates) {
        if (isPresent(delegate.run))
            runs.insert(*delegate.run);
    }
    if (!runs.isEmpty())
        return int(runs.size());
    return int(std::count_if(messages.cbegin(), messages.cend(),
                             [](const ThreadMessage& message) { return !message.fromUser; }));
}

std::optional<SessionCard> delegateCard(const ThreadDelegate& delegate, const SessionCard& parent)
{
    if (!isPresent(delegate.thread))
        return std::nullopt;
    const QString thread = *delegate.thread;
    // These two origin values are treated like a missing one, and the card then takes the parent's
    // origin.
    const bool ownOrigin = isPresent(delegate.origin) && *delegate.origin != u"app_owned"_s
                        && *delegate.origin != u"provider_native"_s;
    const QString title = delegate.title.isEmpty() ? thread : delegate.title;
    SessionCard card;
    card.origin = ownOrigin ? *delegate.origin : parent.origin;
    // The id stays exactly as received, because it identifies the thread; only the shown texts are
    // cleaned and cut.
    card.thread = thread;
    card.name = cardText(title);
    // A title can become empty through cleaning, so the label then falls back to the thread id.
    card.label = card.name->isEmpty() ? cardText(thread) : *card.name;
    card.agent = cardText(delegate.provider ? delegate.provider : parent.agent);
    if (delegate.remoteChild && delegate.remoteChild->label)
        card.machine = cardText(*delegate.remoteChild->label);
    else
        card.machine = cardText(parent.machine);
    card.route = u"z5"_s;
    card.online = parent.online;
    card.readable = true;
    card.status = cardText(delegate.status);
    return card;
}

qsizetype newMessageCount(const QList<ThreadMessage>& before, const QList<ThreadMessage>& now)
{
    QSet<QString> known;
    for (const ThreadMessage& message : before)
        known.insert(message.id);
    // Only ids decide: an edited message is not new, and messages that disappeared do not lower
    // the count. With an empty earlier list, the whole current list counts.
    return std::count_if(now.cbegin(), now.cend(),
                         [&known](const ThreadMessage& message) { return !known.contains(message.id); });
}

}  // namespace HistoryRules
