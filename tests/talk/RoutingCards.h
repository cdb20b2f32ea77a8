#pragma once

#include "hub/SessionCard.h"
#include "hub/Suggestion.h"

#include <QList>
#include <QString>

#include <optional>

// Cards and suggestions as the hub sends them, for the routing tests.
inline SessionCard recipient(const QString& origin, const QString& thread, const QString& label = QString())
{
    SessionCard card;
    card.origin = origin;
    card.thread = thread;
    card.label = label.isEmpty() ? thread : label;
    card.route = QStringLiteral("route-") + thread;
    card.online = true;
    return card;
}

// A safe "send" to the given candidates, which the hub would send by itself.
inline Suggestion safeSend(const QList<SessionCard>& candidates, const QString& message = QStringLiteral("Run the tests"))
{
    Suggestion suggestion;
    suggestion.transcript = message;
    suggestion.message = message;
    suggestion.verdict = QStringLiteral("send");
    suggestion.risky = false;
    suggestion.tripwireRisky = false;
    suggestion.autoSendVoice = true;
    suggestion.candidates = candidates;
    suggestion.sessions = candidates;
    return suggestion;
}
