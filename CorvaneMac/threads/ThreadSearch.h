#pragma once

#include "hub/SessionCard.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// How the thread list searches and filters its cards.

// Which threads the thread list shows: main threads only (the default), agent threads only, or both.
enum class AgentThreadFilter { hideAgents, onlyAgents, includeAgents };
inline constexpr AgentThreadFilter AllAgentThreadFilters[] = {
    AgentThreadFilter::hideAgents, AgentThreadFilter::onlyAgents, AgentThreadFilter::includeAgents};

// "hideAgents", "onlyAgents" or "includeAgents".
QString rawValue(AgentThreadFilter filter);

// Whether a thread, an agent thread or not, passes the filter.
bool showsThread(AgentThreadFilter filter, bool agentThread);

// The text as a search compares it: lower-cased in the user's locale, without diacritics, its runs
// of spaces, tabs and line feeds made one space, without leading or trailing ones. A carriage
// return and line feed pair is a character of its own, not a separator.
QString foldedSearchText(const QString& text);

// The texts a search looks in, in order: the card's display name, agent and machine caption,
// agent-on-machine label (empty when neither is known), origin and thread.
std::array<QString, 5> searchTexts(const SessionCard& card);

// Whether one of the card's search texts, folded, holds `query` (already folded, not empty) as
// one piece of text.
bool threadMatchesQuery(const SessionCard& card, const QString& query);

// threadMatchesQuery with each card's folded texts kept per thread for as long as the fields they
// come from stay the same, so a list searched again folds only what changed. Main thread only.
class ThreadSearchIndex final {
public:
    bool matches(const SessionCard& card, const QString& query);

private:
    struct Entry {
        QString label;
        std::optional<QString> name;
        std::optional<QString> agent;
        std::optional<QString> machine;
        std::array<QString, 5> folded;
    };
    // Whole lists of threads fit; past this, threads long gone are forgotten with the rest.
    static constexpr qsizetype Capacity = 20'000;

    QHash<std::pair<QString, QString>, Entry> m_entries;  // by origin and thread
};

// A thread an agent started: it has a parent, or its thread id (after one leading "z5:") starts
// with "thread:delegated-task:" or "thread:subagent:".
bool isAgentThread(const SessionCard& card);
