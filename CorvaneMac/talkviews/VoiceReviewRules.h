#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The review's decisions that depend only on what it shows, kept apart from the widgets.

// Whether the voice draft, at `frame` in the review viewport's coordinates, is on screen in a
// viewport of `viewport` size: both non-empty, and the whole draft inside the viewport within 2
// points on every side. The automatic send may count down only while this holds, so no part of
// what it sends is hidden.
bool isDraftExposed(const QRectF& frame, const QSizeF& viewport);

// What the review shows in place of the countdown bar when the bar is not shown.
struct CountdownHintInputs {
    bool choiceNeedsPanel = false;
    bool hasPendingDelivery = false;
    bool hasReviewError = false;
    bool editing = false;
    bool choosingRecipient = false;
    bool unresolvedDelivery = false;
    bool hasHeldAnswer = false;
    bool hasTarget = false;
    bool countdownPaused = false;
};
std::optional<QString> countdownHint(const CountdownHintInputs& inputs);
