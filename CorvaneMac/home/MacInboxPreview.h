#pragma once

#include "hub/SessionCard.h"

#include <QList>
#include <QString>

#include <optional>

// The home page's short preview of the threads that matter now: the one being spoken, the pinned
// ones, those whose agents work and those that need the user. Plain data, rebuilt on every draw.
struct MacInboxPreview {
    // The sections, in display order.
    enum class Kind { pinnedActive, working, needsYou };

    struct Row {
        SessionCard card;
        QString title;
        QString status;
        Kind kind = Kind::needsYou;

        // The kind's raw text, "|", origin, U+001F, thread.
        QString id() const;
        friend bool operator==(const Row&, const Row&) = default;
    };

    struct Section {
        Kind kind = Kind::needsYou;
        // Never empty in a built preview.
        QList<Row> rows;

        QString id() const { return rawText(kind); }
        friend bool operator==(const Section&, const Section&) = default;
    };

    // At most one section per kind, in display order.
    QList<Section> sections;

    friend bool operator==(const MacInboxPreview&, const MacInboxPreview&) = default;

    static QString rawText(Kind kind);
    static QList<Kind> allKinds();

    // `cards` in the history list's order; `needs` in the attention model's order. Each section
    // holds at most `perSection` rows and all of them at most `total`; the threads that need the
    // user are served first and every thread appears once. Titles are told apart within
    // `disambiguation`.
    static MacInboxPreview build(const QList<SessionCard>& cards, const QList<SessionCard>& needs,
                                 const std::optional<SessionCard>& speaking, int perSection, int total,
                                 const QList<SessionCard>& disambiguation);
};
