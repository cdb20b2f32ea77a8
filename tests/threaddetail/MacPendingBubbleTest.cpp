/*
 * Checks the bubble of a message that is still being delivered: which symbol, glyph, buttons and
 * failure text go with each delivery state, and what its buttons do. The state is a variant inside
 * the pending message, and setPending is how a holder moves the bubble from one state to another.
 * The buttons answer with signals for the holder to act on.
 */
#include "ThreadRowsHarness.h"

#include "design/MacButton.h"
#include "design/MacProgressGlyph.h"
#include "threaddetail/MacPendingBubble.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

PendingMessage pending(PendingMessage::State state, const QString& via = u"text"_s)
{
    PendingMessage message;
    message.id = 7;
    message.text = u"Ship it after the tests pass"_s;
    message.via = via;
    message.state = std::move(state);
    return message;
}

}  // namespace

// What follows the text for each delivery state, and what lies under the bubble.
TEST(MacPendingBubble, eachStateShowsItsElementAndOnlyItsButtons)
{
    struct Case {
        const char* name;
        PendingMessage message;
        QString symbol;  // empty: none
        QString symbolLabel;
        bool sending, send, retry, failure, detail;
    };
    // The third value of Failed says whether a retry is offered, and the optional second one is
    // the detail. The two are independent, so each is left out in a case of its own while the
    // failure block stays.
    const Case cases[] = {
        {"sent", pending(PendingMessage::Sent{u"Delivered"_s}), u"checkmark.circle.fill"_s, u"Delivered"_s, false, false, false, false, false},
        {"failedWithRetry", pending(PendingMessage::Failed{u"Not sent"_s, u"The hub was busy."_s, true}), {}, {}, false, false, true, true, true},
        {"failedWithoutRetry", pending(PendingMessage::Failed{u"Not sent"_s, u"Refused."_s, false}), {}, {}, false, false, false, true, true},
        {"failedWithoutDetail", pending(PendingMessage::Failed{u"Not sent"_s, std::nullopt, true}), {}, {}, false, false, true, true, false},
        {"sending", pending(PendingMessage::Sending{}), {}, {}, true, false, false, false, false},
        {"confirmationRequired", pending(PendingMessage::ConfirmationRequired{}), {}, {}, false, true, false, false, false},
        {"queuedOffline", pending(PendingMessage::QueuedOffline{}), u"icloud.slash"_s, u"Queued offline"_s, false, false, false, false, false},
        {"sentByVoiceLooksTheSame", pending(PendingMessage::Sent{u"Delivered"_s}, u"voice"_s), u"checkmark.circle.fill"_s, u"Delivered"_s, false, false, false, false, false},
    };
    // One bubble goes through the whole table, so the order matters: whatever a state leaves
    // showing fails the next case. It starts as sending so that the first case is already a
    // change.
    MacPendingBubble bubble(pending(PendingMessage::Sending{}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bubble.setPending(c.message);
        EXPECT_EQ(bubble.messageText()->text(), c.message.text);
        EXPECT_EQ(shown(bubble.stateSymbol()), !c.symbol.isEmpty());
        if (!c.symbol.isEmpty()) {
            EXPECT_EQ(bubble.stateSymbol()->symbol(), c.symbol);
            EXPECT_EQ(bubble.stateSymbol()->accessibleName(), c.symbolLabel) << "read, never drawn as text";
        }
        EXPECT_EQ(shown(bubble.sendingGlyph()), c.sending);
        EXPECT_EQ(shown(bubble.sendButton()), c.send);
        EXPECT_EQ(shown(bubble.retryButton()), c.retry);
        EXPECT_EQ(shown(bubble.failureBlock()), c.failure);
        EXPECT_EQ(shown(bubble.failureDetail()), c.detail);
        if (const auto* failed = std::get_if<PendingMessage::Failed>(&c.message.state)) {
            EXPECT_EQ(bubble.failureTitle()->text(), failed->title);
            // A failure without detail must empty the text as well as hide it; otherwise
            // "Refused." from the case before would remain.
            EXPECT_EQ(bubble.failureDetail()->text(), failed->detail.value_or(QString()));
        }
    }
    EXPECT_EQ(bubble.sendingGlyph()->accessibleName(), u"Sending"_s);
}

// Each button raises its own signal once. The state changes when the test, as the holder, calls
// setPending, and the final count shows that a retry is not also taken as a confirmation.
TEST(MacPendingBubble, sendAndTryAgainAskTheHolder)
{
    MacPendingBubble bubble(pending(PendingMessage::ConfirmationRequired{}));
    QSignalSpy confirm(&bubble, &MacPendingBubble::confirmRequested);
    QSignalSpy retry(&bubble, &MacPendingBubble::retryRequested);
    bubble.sendButton()->click();
    EXPECT_EQ(confirm.count(), 1);
    bubble.setPending(pending(PendingMessage::Failed{u"Not sent"_s, std::nullopt, true}));
    bubble.retryButton()->click();
    EXPECT_EQ(retry.count(), 1);
    EXPECT_EQ(confirm.count(), 1);
}
