#pragma once

#include "hub/ThreadReply.h"
#include "threads/MacAttentionAsk.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One card an agent posted into a thread, as the thread shows it: its text, its images and its own
// open question.
struct MacThreadRichCard {
    QString id;
    QString text;  // cleaned; empty when the card has none
    QList<ThreadContentBlock> imageBlocks;
    std::optional<MacAttentionAsk> ask;

    bool operator==(const MacThreadRichCard&) const = default;
};

// The cards of one thread and the thread's open question: the first usable question over the
// cards, pending ones first.
struct MacThreadRichCards {
    QList<MacThreadRichCard> cards;
    std::optional<MacAttentionAsk> ask;

    // Reads the hub's card listing ({"cards": [...], "pending": [...]}), judging deadlines against
    // `now`. A listing of another shape fails as a whole (DecodeError, or HubError badResponse for
    // a deadline text that is no date); unusable cards and blocks inside it are left out.
    static MacThreadRichCards fromListing(const QJsonValue& json, const QDateTime& now);
    bool operator==(const MacThreadRichCards&) const = default;
};
