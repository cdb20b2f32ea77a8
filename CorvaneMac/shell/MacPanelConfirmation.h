#pragma once

#include "hub/UserConfirmation.h"

struct HeldCardAnswer;

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// A request shown in the panel's confirmation sheet: its texts, an optional expiry and what runs on
// confirm and on cancel. Identified by `id`; copies keep it. The guarded commit and the sheet's
// lifecycle are operations of MacPanelState.
struct MacPanelConfirmation {
    QUuid id = QUuid::createUuid();
    QString title;
    QString message;
    // A short line naming what the action applies to.
    std::optional<QString> target;
    // Further detail, such as what will be sent.
    std::optional<QString> payload;
    QString confirm;
    QString cancel;
    bool destructive = false;
    // From this instant on the request can no longer be confirmed.
    std::optional<QDateTime> expiresAt;
    // Runs when the sheet is cancelled, replaced by a reset or withdrawn as stale; may be empty.
    std::function<void()> onCancel;
    // Runs when the request is confirmed.
    std::function<void()> commit;
    // Runs after commit when the request is confirmed, given the user's confirmation, for a request
    // that goes to the hub as confirmed; may be empty.
    std::function<void(UserConfirmation)> commitConfirmed;

    // The confirmation of quitting while unsent work would be lost; confirming runs `terminate`.
    static MacPanelConfirmation quit(std::function<void()> terminate);
    // The confirmation of an answer to an agent's question, held for delivery: where it goes (origin
    // · thread, each cleaned and cut), the question and the answer, and the question's deadline,
    // after which it can no longer be confirmed. What a commit does is the caller's.
    static MacPanelConfirmation heldAnswer(const HeldCardAnswer& answer);
    // "Expires at " and the deadline's local time of day, in the locale's short format.
    static QString expiresAtText(const QDateTime& deadline);
};
