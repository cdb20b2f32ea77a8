/*
 * Tests the review of a spoken draft, from its arrival to its sending: countdown, editing, choice
 * of recipient, confirmation, held answers, deliveries of unknown outcome, and focus. Tests show
 * the page, put a draft or an answer under review through the test peer, let events run, then use
 * the page's controls and read the result from the controller, the footer or the panel. The page
 * finds the panel state in its environment, and confirmations appear there as a sheet whose commit
 * the test calls itself. The countdown depends on where the draft lies in the view, so it can be
 * judged only after layout.
 */
#include "talkviews/MacVoiceReview.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/WaitUntil.h"
#include "talk/TalkReviewFixture.h"
#include "talkviews/MacCooldownProgressBar.h"
#include "talkviews/MacRecipientViews.h"
#include "talkviews/MacTalkView.h"
#include "talkviews/MacVoiceReviewBottom.h"
#include "talkviews/TalkText.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The talk page on the review page of a panel, over a controller whose hub is the local test hub
// and whose surroundings let a draft go out by itself.
class VoiceReviewTest : public TalkReviewFixture {
protected:
    VoiceReviewTest() { panel.open(MacPanelPage::review); }

    // The panel state is written before the page is shown, so it is in place for the views built
    // later. A smaller size than the default makes a long draft overflow.
    MacTalkView& showPage(QSize size = {408, 520})
    {
        page = std::make_unique<MacTalkView>(&talk);
        MacEnvironment::write<MacPanelStateKey>(page.get(), &panel);
        page->resize(size);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return *page;
    }

    // Both risk flags are set to false, so that a draft with this verdict needs no confirmation;
    // the candidates are what the chooser lists.
    static Suggestion sendVerdict(QList<SessionCard> candidates = {})
    {
        Suggestion suggestion;
        suggestion.verdict = u"send"_s;
        suggestion.tripwireRisky = false;
        suggestion.risky = false;
        suggestion.candidates = std::move(candidates);
        return suggestion;
    }

    // A routed draft for `target` under review, as routing leaves it.
    void reviewFor(const QString& draft, std::optional<SessionCard> target, Suggestion suggestion = sendVerdict(),
                   bool autoSend = true)
    {
        // The pairing and the leave to send automatically are in place before the review begins,
        // so the page never sees the draft without them. Tests about other things pass false for
        // autoSend and look at the controls without a countdown.
        MacPushToTalkTestPeer::remember(talk, localTalkHub->pairing());
        if (autoSend)
            MacPushToTalkTestPeer::allowAutoSend(talk);
        MacPushToTalkTestPeer::review(talk, draft, std::move(target), std::move(suggestion));
    }

    MacVoiceReview* reviewView() const { return qobject_cast<MacVoiceReview*>(page->content()); }
    // Dereferences reviewView() unchecked, so it may be called only while the page shows a review.
    MacVoiceReviewBottom* bottom() const { return reviewView()->bottom(); }
    // A hidden hint reads as an empty string, whatever text the label still holds.
    QString hint() const { return bottom()->hint()->isVisible() ? bottom()->hint()->text() : QString(); }
    // Lets the review lay out and report where its draft is.
    void settleLayout()
    {
        // One round is not enough to rely on: handling a layout event can post further events,
        // which the next round takes up.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Declared before the page and so destroyed after it, because the page's environment holds a
    // pointer to this state.
    MacPanelState panel{MacPanelPage::home, clock, clock};
    std::unique_ptr<MacTalkView> page;
};

TEST_F(VoiceReviewTest, aDraftInViewStartsTheCountdownAndSendReadsSendNow)
{
    showPage();
    reviewFor(u"Rerun the flaky test"_s, sessions[0]);
    // Waits instead of checking at once, since the countdown starts only after the page has laid
    // out the draft and reported it as in view.
    ASSERT_TRUE(waitUntil([&] { return talk.counting(); }));
    EXPECT_TRUE(talk.draftExposed());
    MacCooldownProgressBar* bar = bottom()->countdownBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->objectName(), u"voice-cooldown-bar"_s);
    EXPECT_EQ(hint(), QString());
    EXPECT_EQ(bottom()->sendButton()->text(), u"Send now"_s);
    EXPECT_TRUE(bottom()->sendButton()->isEnabled());
}

// Only part of a long draft in view: the countdown must not send what the user cannot see.
TEST_F(VoiceReviewTest, aDraftWhoseEndIsOutOfViewNeverCountsDown)
{
    showPage({408, 300});
    QString longDraft;
    for (int i = 0; i < 40; ++i)
        longDraft += u"Line %1 of a long message that does not fit. "_s.arg(i);
    reviewFor(longDraft, sessions[0]);
    settleLayout();
    ASSERT_NE(reviewView()->draftBounds(), std::nullopt);
    const QRectF frame = *reviewView()->draftBounds();
    const QSize viewport = reviewView()->viewport()->viewport()->size();
    SCOPED_TRACE(testing::Message() << "draft " << frame.top() << "+" << frame.height() << " in " << viewport.height());
    // These two checks make sure the draft is really cut: it begins inside the viewport and ends
    // more than 2 below it. Otherwise the missing countdown could have another cause.
    EXPECT_LT(frame.top(), viewport.height());
    EXPECT_GT(frame.bottom(), viewport.height() + 2);
    EXPECT_FALSE(talk.counting());
    EXPECT_FALSE(talk.draftExposed());
    // The countdown is paused, not merely late, which is why the hint asks the user to send by
    // hand.
    EXPECT_TRUE(talk.countdownPaused());
    EXPECT_EQ(hint(), u"Automatic send paused. Select Send when ready."_s);
    // Scrolling the whole draft into view later does not start it again.
    reviewView()->viewport()->verticalScrollBar()->setValue(reviewView()->viewport()->verticalScrollBar()->maximum());
    settleLayout();
    EXPECT_FALSE(talk.counting());
    EXPECT_EQ(bottom()->sendButton()->text(), u"Send"_s);
}

TEST_F(VoiceReviewTest, tappingTheDraftOrOpeningTheEditorPausesTheCountdown)
{
    showPage();
    reviewFor(u"Rerun the flaky test"_s, sessions[0]);
    ASSERT_TRUE(waitUntil([&] { return talk.counting(); }));
    // A click on the draft is enough to stop the countdown, before any editing starts.
    QTest::mouseClick(reviewView()->draftText(), Qt::LeftButton);
    EXPECT_FALSE(talk.counting());
    EXPECT_TRUE(talk.countdownPaused());

    reviewView()->toggleDraftEditing();
    settleLayout();
    ASSERT_NE(reviewView()->editor(), nullptr);
    EXPECT_EQ(reviewView()->editor()->toPlainText(), u"Rerun the flaky test"_s);
    EXPECT_EQ(reviewView()->editor()->accessibleName(), u"Voice draft"_s);
    // While the editor is open its text may differ from the controller's draft, so each way to
    // send is closed: the button, the Return key and a direct call of sendReview(), which leaves
    // the phase at choose.
    EXPECT_FALSE(bottom()->sendButton()->isEnabled());
    EXPECT_FALSE(bottom()->addMoreButton()->isVisible());
    EXPECT_FALSE(bottom()->returnSends());
    bottom()->sendReview(false);
    EXPECT_EQ(talk.phase(), MacTalkPhase::choose);

    reviewView()->editor()->setPlainText(u"Rerun the flaky test twice"_s);
    // The second toggle closes the editor and hands its text to the controller.
    reviewView()->toggleDraftEditing();
    EXPECT_EQ(talk.draft(), u"Rerun the flaky test twice"_s);
    EXPECT_EQ(reviewView()->editor(), nullptr);
    EXPECT_TRUE(bottom()->sendButton()->isEnabled());
}

// The editor opened in one colour scheme draws in the other's ink once the desktop switches.
TEST_F(VoiceReviewTest, theOpenEditorFollowsTheColourScheme)
{
    MacTalkView& shown = showPage();
    // Sets the scheme explicitly, so the first ink does not depend on the desktop the test runs
    // on.
    MacEnvironment::write<MacColourSchemeKey>(&shown, ColourScheme::light);
    reviewFor(u"Rerun the flaky test"_s, sessions[0], sendVerdict(), false);
    reviewView()->toggleDraftEditing();
    settleLayout();
    const QPlainTextEdit* editor = reviewView()->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(0x25, 0x1F, 0x2A));
    MacEnvironment::write<MacColourSchemeKey>(&shown, ColourScheme::dark);
    // Read from the same editor as before, so the colours must change in place; building a new
    // editor would leave this pointer dangling.
    EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(0xF7, 0xF2, 0xF9));
}

TEST_F(VoiceReviewTest, withoutARecipientTheChooserListsTheCandidates)
{
    showPage();
    reviewFor(u"Ship it"_s, std::nullopt, sendVerdict(sessions), false);
    settleLayout();
    MacRecipientChooser* chooser = reviewView()->chooser();
    ASSERT_NE(chooser, nullptr);
    // There is no current recipient that could be kept, so the chooser has no button for it.
    EXPECT_EQ(chooser->keepButton(), nullptr);
    EXPECT_EQ(hint(), u"Choose a recipient to send."_s);
    EXPECT_FALSE(bottom()->sendButton()->isEnabled());
    ASSERT_FALSE(chooser->rows().isEmpty());
    // The row's name joins the session's origin and its thread with the separator U+001F, here
    // "mac" and "t1".
    EXPECT_EQ(chooser->rows().first()->objectName(), u"voice-recipient-mac\u001Ft1"_s);

    // The review moves keyboard focus only while its panel is the key one, and the focus check at
    // the end needs that.
    talk.setPanelIsKey(true);
    chooser->rows().constLast()->click();
    settleLayout();
    ASSERT_EQ(talk.target(), std::optional(sessions[1]));
    // The choice replaces the chooser with the recipient's card, whose change button leads back to
    // it.
    ASSERT_NE(reviewView()->recipientCard(), nullptr);
    EXPECT_NE(reviewView()->recipientCard()->changeButton(), nullptr);
    EXPECT_TRUE(bottom()->cancelButton()->hasFocus());
}

TEST_F(VoiceReviewTest, changeRecipientOpensTheChooserAndKeepReturnsFocusToIt)
{
    showPage();
    talk.setPanelIsKey(true);
    reviewFor(u"Ship it"_s, sessions[0], sendVerdict(), false);
    settleLayout();
    MacButton* change = reviewView()->recipientCard()->changeButton();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->objectName(), u"change-voice-destination"_s);
    change->click();
    settleLayout();
    MacRecipientChooser* chooser = reviewView()->chooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_NE(chooser->keepButton(), nullptr);
    // The chooser opens on the present recipient, so the keyboard starts from the current choice.
    EXPECT_TRUE(chooser->rows().first()->isSelected());
    EXPECT_TRUE(chooser->rows().first()->hasFocus());
    // Nothing can be sent or added while the recipient is open to change.
    EXPECT_FALSE(bottom()->sendButton()->isEnabled());
    EXPECT_FALSE(bottom()->addMoreButton()->isVisible());

    chooser->keepButton()->click();
    settleLayout();
    ASSERT_NE(reviewView()->recipientCard(), nullptr);
    // The card is fetched again, because the one from before the chooser may no longer exist.
    EXPECT_TRUE(reviewView()->recipientCard()->changeButton()->hasFocus());
}

TEST_F(VoiceReviewTest, aRiskySendAsksForConfirmationValidForSixtySeconds)
{
    showPage();
    Suggestion risky = sendVerdict();
    risky.tripwireRisky = true;
    risky.risky = true;
    reviewFor(u"rm -rf build"_s, sessions[0], risky, false);
    settleLayout();
    EXPECT_TRUE(page->findChild<QWidget*>(u"pageNotice"_s));
    ASSERT_TRUE(talk.pendingDelivery());
    ASSERT_TRUE(talk.pendingDelivery()->needsConfirmation);
    // Return must not get round the confirmation.
    EXPECT_FALSE(bottom()->returnSends());

    bottom()->sendButton()->click();
    ASSERT_TRUE(panel.sheet());
    EXPECT_EQ(panel.sheet()->title, u"Send this voice message?"_s);
    EXPECT_EQ(panel.sheet()->message, u"Check the destination and the exact message."_s);
    EXPECT_EQ(panel.sheet()->payload, std::optional(u"rm -rf build"_s));
    EXPECT_EQ(panel.sheet()->confirm, u"Send message"_s);
    // Copied before the sheet is closed, so that the test can still run it afterwards as a
    // confirmation that comes too late.
    const std::function<void()> commit = panel.sheet()->commit;
    panel.cancelSheet();
    // 61 s are past the limit of 60, so the commit does nothing and the draft stays under review.
    advance(61);
    commit();
    EXPECT_EQ(talk.phase(), MacTalkPhase::choose);

    bottom()->sendButton()->click();
    ASSERT_TRUE(panel.sheet());
    // The second click opens a sheet with a time limit of its own, and 59 s are still within it.
    advance(59);
    panel.sheet()->commit();
    EXPECT_EQ(talk.phase(), MacTalkPhase::sending);
}

TEST_F(VoiceReviewTest, returnSendsAReviewedDraftThatNeedsNoConfirmation)
{
    showPage();
    page->activateWindow();
    // Key handling depends on the active window, so the test waits for it before sending Return.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    reviewFor(u"Ship it"_s, sessions[0], sendVerdict(), false);
    settleLayout();
    ASSERT_TRUE(bottom()->returnSends());
    // Sent to the page and not to the Send button, so the key has to work without the button
    // having focus.
    QTest::keyClick(page.get(), Qt::Key_Return);
    EXPECT_EQ(talk.phase(), MacTalkPhase::sending);
    // The phase changes at once, but the request reaches the test hub only as events run. The
    // count must be exactly one.
    EXPECT_TRUE(waitUntil([&] { return tells() == 1; }));
}

TEST_F(VoiceReviewTest, whileSendingTheReviewIsLocked)
{
    showPage();
    reviewFor(u"Ship it"_s, sessions[0], sendVerdict(), false);
    settleLayout();
    bottom()->sendButton()->click();
    ASSERT_EQ(talk.phase(), MacTalkPhase::sending);
    settleLayout();
    EXPECT_FALSE(bottom()->cancelButton()->isEnabled());
    EXPECT_FALSE(bottom()->addMoreButton()->isEnabled());
    EXPECT_EQ(bottom()->sendButton()->text(), u"Sending…"_s);
    EXPECT_EQ(hint(), QString());
    auto* edit = page->findChild<MacButton*>(u"voice-edit"_s);
    ASSERT_NE(edit, nullptr);
    // While sending, the edit button stays in place but disabled.
    EXPECT_FALSE(edit->isEnabled());
}

TEST_F(VoiceReviewTest, aHeldAnswerIsReviewedUntilItExpires)
{
    showPage();
    Suggestion held = heldAnswerSuggestion();
    held.verdict = u"send"_s;
    // Expires 30 s from now on the fixture's wall clock, so advance() decides when that happens.
    held.heldAnswer->expiresAt = clock.wallTime().addSecs(30);
    // The held answer stands in place of a draft: the text is empty, there is no target, and the
    // page builds no draft view.
    MacPushToTalkTestPeer::review(talk, QString(), std::nullopt, held);
    settleLayout();
    EXPECT_NE(page->findChild<QWidget*>(u"voice-held-answer"_s), nullptr);
    EXPECT_EQ(reviewView()->draftText(), nullptr);
    // Kept to the end of the test, so the footer has to go on using this same button while the
    // error appears.
    MacButton* reviewAnswer = bottom()->reviewAnswerButton();
    ASSERT_TRUE(reviewAnswer->isVisible());
    ASSERT_TRUE(reviewAnswer->isEnabled());
    reviewAnswer->click();
    ASSERT_TRUE(panel.sheet());
    EXPECT_EQ(panel.sheet()->title, u"Confirm answer"_s);
    EXPECT_EQ(panel.sheet()->target, std::optional(u"mac · t1"_s));
    EXPECT_EQ(panel.sheet()->payload, std::optional(u"Question: Go on?\nAnswer: yes"_s));
    // Confirming hands the answer to the controller, which refuses one captured toward no thread.
    panel.sheet()->commit();
    panel.cancelSheet();
    EXPECT_EQ(talk.reviewError(), std::optional(u"This answer is no longer available."_s));
    settleLayout();
    auto* error = page->findChild<MacTextLabel*>(u"voice-review-error"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), u"This answer is no longer available."_s);
    // The refusal alone does not disable the button; the expiry below does.
    EXPECT_TRUE(reviewAnswer->isEnabled());
    // Brings the clock to expiresAt itself, so an answer already counts as expired at that moment.
    advance(30);
    // The footer looks at the clock once a second.
    EXPECT_TRUE(waitUntil([&] { return !reviewAnswer->isEnabled(); }));
}

TEST_F(VoiceReviewTest, anUnresolvedDeliveryOffersDiscardAndSendAgainWithTheWarning)
{
    showPage();
    reviewFor(u"Ship it"_s, sessions[0], sendVerdict(), false);
    // Marked after the review has begun, because there must be a delivery whose outcome can be
    // unknown.
    MacPushToTalkTestPeer::markUnresolved(talk);
    settleLayout();
    EXPECT_EQ(bottom()->cancelButton()->text(), u"Discard"_s);
    // Unlike during sending, the edit button is gone altogether, since the text may already have
    // been delivered as it stands.
    EXPECT_EQ(page->findChild<MacButton*>(u"voice-edit"_s), nullptr);
    EXPECT_FALSE(bottom()->addMoreButton()->isVisible());
    ASSERT_TRUE(bottom()->sendAgainButton()->isVisible());
    bottom()->sendAgainButton()->click();
    ASSERT_TRUE(panel.sheet());
    EXPECT_EQ(panel.sheet()->title, u"Send this voice message?"_s);
    // Sending again could deliver the message twice, so the sheet says so ahead of its usual
    // request to check.
    EXPECT_EQ(panel.sheet()->message,
              u"The first send may already have arrived. Check the destination and the exact message."_s);
}

TEST_F(VoiceReviewTest, leavingTheReviewPausesTheCountdown)
{
    showPage();
    reviewFor(u"Rerun the flaky test"_s, sessions[0]);
    ASSERT_TRUE(waitUntil([&] { return talk.counting(); }));
    // Destroys the page with its views. The controller lives on and must learn from this that the
    // draft is no longer in view, or it would go on counting unseen.
    page.reset();
    EXPECT_FALSE(talk.counting());
    EXPECT_FALSE(talk.draftExposed());
}

TEST_F(VoiceReviewTest, reviewFocusWaitsForTheKeyPanel)
{
    showPage();
    reviewFor(u"Ship it"_s, sessions[0], sendVerdict(), false);
    settleLayout();
    EXPECT_FALSE(bottom()->cancelButton()->hasFocus());
    talk.setPanelIsKey(true);
    // Checked without running events, so the focus has to move within setPanelIsKey() itself.
    EXPECT_TRUE(bottom()->cancelButton()->hasFocus());
}

}  // namespace
