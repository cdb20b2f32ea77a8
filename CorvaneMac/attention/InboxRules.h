#pragma once

#include "hub/InboxThread.h"
#include "hub/SessionCard.h"

#include <QList>
#include <QString>

#include <optional>

// How the attention model reads the hub inbox: which threads agents made, the inbox as one list,
// the card of an inbox thread and the text that tells look-alike threads apart. Pure.

// After one leading "z5:" is removed, the id begins with "thread:delegated-task:" or
// "thread:subagent:" (exact, case-sensitive).
bool isAgentThreadID(const QString& thread);

// Flagged as a sub-agent, with a parent, or with an agent thread id.
bool isAgentCreated(const InboxThread& thread);

// Every thread of every project in reply order, each followed by its children, depth first.
QList<InboxThread> flattenInbox(const QList<InboxProject>& projects);

// The card the lists show for an inbox thread no live session describes: its texts cleaned and
// cut, its name the display title (even when that comes out empty), its label the display title
// or else the thread id.
SessionCard cardOfInboxThread(const InboxThread& item);

// What tells `item` from the threads of `among` with the same display title (letter case aside):
// the last 8 characters of its thread id, or its origin, "/" and thread id when one of them ends
// with the same 8 characters. None when no other thread shares the title.
std::optional<QString> disambiguator(const InboxThread& item, const QList<InboxThread>& among);
