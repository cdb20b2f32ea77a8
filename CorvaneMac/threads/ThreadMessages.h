#pragma once

#include "hub/ThreadMessage.h"
#include "hub/ThreadReply.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// How an open thread turns the hub's raw messages into the messages it shows, and how it tells
// which of its own sent messages the history shows by now. Pure functions.

// The message built from one raw message of a reply, or none when it has neither text nor
// content. `occurrences` is shared by all messages of one reply: a message without the hub's id
// gets one made of its role, text and content, counted up within the reply.
std::optional<ThreadMessage> threadMessage(const ThreadReply::Raw& raw, QHash<QString, int>& occurrences);

// Every raw message of a reply built in order; those that build to nothing are left out.
QList<ThreadMessage> threadMessages(const QList<ThreadReply::Raw>& raws);

// The shortened form of a long text (1,801 characters or 29 lines and more): its first 24 lines,
// cut at a space or line break within 1,600 characters, and "…"; none for a text that is not long.
std::optional<QString> shortForm(const QString& text);

// The text a send from the thread carries: cleaned line by line (CR LF made LF) with keepLines,
// else made one line, and trimmed of white space and line breaks at both ends.
QString normalisedSendText(const QString& text, bool keepLines);

// The text with its runs of spaces, tabs and line feeds made one space and none at either end.
QString normalizedMessageText(const QString& text);

// The user messages whose normalised text is the normalised `text`.
int seenBeforeCount(const QList<ThreadMessage>& messages, const QString& text);

// The user messages that carry at least one attachment.
int userAttachmentMessageCount(const QList<ThreadMessage>& messages);

// What changes when the agent answers: the number of its messages and the id of the last one.
QString assistantMark(const QList<ThreadMessage>& messages);

// The pending entries the history does not show yet: a delivered entry goes once the history
// holds more matching user messages than when it was sent (for a photo, more user messages with
// attachments); entries in any other state stay. The order of the rest is kept.
QList<PendingMessage> pendingNotYetShown(const QList<PendingMessage>& pending, const QList<ThreadMessage>& messages);
