#pragma once

#include "hub/SessionCard.h"

#include <QString>

// How the thread list searches and filters its cards.

// The text as a search compares it: lower-cased in the user's locale, without diacritics, its runs
// of spaces, tabs and line feeds made one space, without leading or trailing ones. A carriage
// return and line feed pair is a character of its own, not a separator.
QString foldedSearchText(const QString& text);

// Whether the card's display name, agent and machine caption, agent-on-machine label, origin or
// thread, folded, holds `query` (already folded, not empty) as one piece of text.
bool threadMatchesQuery(const SessionCard& card, const QString& query);

// A thread an agent started: it has a parent, or its thread id (after one leading "z5:") starts
// with "thread:delegated-task:" or "thread:subagent:".
bool isAgentThread(const SessionCard& card);
