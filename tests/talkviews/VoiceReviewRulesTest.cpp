/*
 * Checks two rules by table: whether a draft's rectangle is visible enough in its viewport, and
 * which hint, if one applies, goes with a countdown. Each test loops over named cases and calls
 * its function afresh, so no state passes between rows and their order has no effect. SCOPED_TRACE
 * puts the row's name into a failure message.
 */
#include "talkviews/VoiceReviewRules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DraftExposure, countsOnlyADraftWhollyInsideTheViewportWithinTwoPoints)
{
    const QSizeF viewport(300, 200);
    struct Case {
        const char* name;
        QRectF frame;
        QSizeF viewport;
        bool exposed;
    };
    // The slack includes exactly two points: a left edge of 34 with width 268 ends at 302, which
    // 300 + 2 still allows, while 35 ends at 303 and fails. A zero width or height of either the
    // draft or the viewport means not exposed, wherever the draft lies.
    const Case cases[] = {
        {"inside", {16, 40, 268, 60}, viewport, true},
        {"topTwoPointsAbove", {16, -2, 268, 60}, viewport, true},
        {"topMoreThanTwoAbove", {16, -2.5, 268, 60}, viewport, false},
        {"topBelowTheViewport", {16, 200, 268, 60}, viewport, false},
        {"bottomTwoPointsBelow", {16, 142, 268, 60}, viewport, true},
        // Only the top edge in view: most of a long draft would be sent unseen.
        {"bottomHiddenBelow", {16, 100, 268, 300}, viewport, false},
        {"leftTwoPointsOut", {-2, 40, 268, 60}, viewport, true},
        {"leftMoreThanTwoOut", {-3, 40, 268, 60}, viewport, false},
        {"rightTwoPointsOut", {34, 40, 268, 60}, viewport, true},
        {"rightMoreThanTwoOut", {35, 40, 268, 60}, viewport, false},
        {"emptyViewport", {16, 40, 268, 60}, {0, 200}, false},
        {"flatViewport", {16, 40, 268, 60}, {300, 0}, false},
        {"emptyDraft", {16, 40, 0, 60}, viewport, false},
        {"flatDraft", {16, 40, 268, 0}, viewport, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isDraftExposed(c.frame, c.viewport), c.exposed);
    }
}

TEST(CountdownHint, followsItsPrecedence)
{
    const QString sendOrCancel = u"Click the panel, then choose Send or Cancel."_s;
    const QString choose = u"Click the panel to choose."_s;
    const QString discard = u"Click the panel, then select Cancel to discard."_s;
    const QString pick = u"Choose a recipient to send."_s;
    const QString paused = u"Automatic send paused. Select Send when ready."_s;
    struct Case {
        const char* name;
        CountdownHintInputs in;
        std::optional<QString> hint;
    };
    // Flags left out keep their defaults. When the panel is needed, an unresolved delivery wins
    // over a review error, and an error, editing or choosing gives the discard text although a
    // delivery is pending. Without a target, an unresolved delivery or a held answer silences the
    // recipient hint.
    const Case cases[] = {
        {"panelWithDelivery", {.choiceNeedsPanel = true, .hasPendingDelivery = true, .hasTarget = true}, sendOrCancel},
        {"panelWithError", {.choiceNeedsPanel = true, .hasPendingDelivery = true, .hasReviewError = true}, discard},
        {"panelWhileEditing", {.choiceNeedsPanel = true, .hasPendingDelivery = true, .editing = true}, discard},
        {"panelWhileChoosing", {.choiceNeedsPanel = true, .hasPendingDelivery = true, .choosingRecipient = true},
         discard},
        {"panelUnresolved", {.choiceNeedsPanel = true, .hasReviewError = true, .unresolvedDelivery = true}, choose},
        {"panelNoDelivery", {.choiceNeedsPanel = true}, discard},
        {"noTarget", {}, pick},
        {"paused", {.hasTarget = true, .countdownPaused = true}, paused},
        {"nothingToSay", {.hasTarget = true}, std::nullopt},
        {"unresolved", {.unresolvedDelivery = true}, std::nullopt},
        {"heldAnswer", {.hasHeldAnswer = true, .countdownPaused = true}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countdownHint(c.in), c.hint);
    }
}

}  // namespace
