#pragma once

#include "hub/MacModelBrand.h"
#include "hub/SessionCard.h"
#include "hub/ThreadDelegate.h"
#include "hub/ThreadMessage.h"
#include "hub/Z5Detail.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The pure rules of an open thread's history: which messages show their full text, how the agent
// is named and branded, how many turns the thread took, and the card a delegate's thread opens as.
namespace HistoryRules {

// The message choices of the user, for the life of the open thread; an id is in at most one set.
struct Expansion {
    QSet<QString> expanded;
    QSet<QString> collapsed;

    // Whether the message at `index` of `count` shows its full text: always without a short form,
    // else as the user chose, else when it is one of the last three.
    bool isExpanded(const ThreadMessage& message, qsizetype index, qsizetype count) const;
    // Flips what the message was shown as, and remembers the choice.
    void toggle(const QString& id, bool wasExpanded);
};

// The agent's display name and the model, " · " between them unless they are the same.
std::optional<QString> agentLabel(const SessionCard& card, const std::optional<Z5Detail>& detail);
// The brand of the agent and model of the workspace detail, else of the card.
std::optional<MacModelBrand> agentBrand(const SessionCard& card, const std::optional<Z5Detail>& detail);
// The distinct runs of the messages and delegates; without any, the agent's messages.
int turns(const QList<ThreadMessage>& messages, const QList<ThreadDelegate>& delegates);
// The card of the delegate's own thread, opened from `parent`; none without a thread id.
std::optional<SessionCard> delegateCard(const ThreadDelegate& delegate, const SessionCard& parent);
// How many ids of `now` are not among those of `before`.
qsizetype newMessageCount(const QList<ThreadMessage>& before, const QList<ThreadMessage>& now);

}  // namespace HistoryRules
