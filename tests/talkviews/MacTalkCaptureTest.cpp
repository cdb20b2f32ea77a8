/*
 * Drives the talk page through the phases of a controller that runs on fakes, and checks which
 * content, texts and controls the page then shows. Tests move the controller either by input (tap,
 * press and release) or by placing it in a phase through the test peer, and read the page back by
 * object name. Page and controller share one event loop, so the state between a tap and the start
 * of the recording can be seen just as long as no events are processed.
 */
#include "talkviews/MacTalkView.h"

#include "design/MacButton.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/WaitUntil.h"
#include "talk/TalkControllerFixture.h"
#include "talkviews/MacRecipientViews.h"
#include "talkviews/MacTalkCapture.h"
#include "talkviews/MacTalkKey.h"
#include "talkviews/MacVoiceLiveCaptureCard.h"
#include "talkviews/TalkText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The talk page over a controller on fakes, shown at the panel's size.
class TalkPageTest : public TalkControllerFixture {
protected:
    // Uses EXPECT because ASSERT needs a function that returns void; a window that is not exposed
    // in time is therefore recorded as a failure, but the test goes on.
    MacTalkView& showPage()
    {
        page = std::make_unique<MacTalkView>(&talk);
        page->resize(408, 520);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return *page;
    }

    // Null when the page has no content or shows something other than the capture, so dereference
    // it only in a phase that shows the capture.
    MacTalkCapture* capture() const { return qobject_cast<MacTalkCapture*>(page->content()); }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return page->findChild<T*>(name);
    }

    // False for a widget that does not exist as well as for a hidden one; tests that need it to be
    // absent use find() instead.
    bool shown(const QString& name) const
    {
        QWidget* widget = find(name);
        return widget && widget->isVisible();
    }

    // Destroyed before the base fixture, whose controller the page points to.
    std::unique_ptr<MacTalkView> page;
};

TEST_F(TalkPageTest, followsThePhaseWithOneContentEach)
{
    showPage();
    EXPECT_EQ(page->content(), nullptr);
    struct Case {
        MacTalkPhase phase;
        MacTalkView::Content content;
    };
    // The two phases without content come after two with content, so the page must also remove
    // what it showed before.
    const Case cases[] = {
        {MacTalkPhase::permission, MacTalkView::Content::permission},
        {MacTalkPhase::thinking, MacTalkView::Content::thinking},
        {MacTalkPhase::notice, MacTalkView::Content::none},
        {MacTalkPhase::idle, MacTalkView::Content::none},
    };
    for (const Case& c : cases) {
        MacPushToTalkTestPeer::enter(talk, c.phase);
        EXPECT_EQ(page->shownContent(), c.content);
        EXPECT_EQ(page->content() != nullptr, c.content != MacTalkView::Content::none);
    }
}

TEST_F(TalkPageTest, asksForTheMicrophoneWithTheConsentText)
{
    // With the microphone undecided and the answer still pending, the tap leaves the controller in
    // the permission phase, where the consent content can be read.
    mic = TalkRecorder::Mic::undetermined;
    permissionPending = true;
    showPage();
    tap();
    ASSERT_EQ(talk.phase(), MacTalkPhase::permission);
    EXPECT_TRUE(shown(u"talk-say-who"_s));
    EXPECT_EQ(find<MacTextLabel>(u"talk-say-who"_s)->text(), u"Say who it’s for"_s);
    EXPECT_TRUE(shown(u"talk-consent"_s));
    EXPECT_TRUE(shown(u"talk-cancel"_s));
    ASSERT_TRUE(shown(u"talk-allow-microphone"_s));
    EXPECT_EQ(find<MacButton>(u"talk-allow-microphone"_s)->accessibleName(), u"Allow microphone"_s);

    find<MacButton>(u"talk-allow-microphone"_s)->click();
    // Ends the pending request after the click. The controller then asks for a new tap in a notice
    // instead of going straight on to record.
    permissionPending = false;
    advance(0.2);
    EXPECT_EQ(talk.phase(), MacTalkPhase::notice);
    EXPECT_EQ(talk.notice(), u"Now tap the button to talk"_s);
    EXPECT_EQ(page->content(), nullptr);
}

TEST_F(TalkPageTest, namesALockedRecipientOnACardWithoutChangeRecipient)
{
    mic = TalkRecorder::Mic::undetermined;
    permissionPending = true;
    // A preferred session locks the recipient before anything is said, so the card replaces the
    // question of who it is for.
    preferred = sessions[1];
    showPage();
    tap();
    ASSERT_EQ(talk.phase(), MacTalkPhase::permission);
    EXPECT_FALSE(find(u"talk-say-who"_s));
    auto* card = find<MacRecipientCard>(u"voice-recipient-card"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->changeButton(), nullptr);
    EXPECT_EQ(card->row()->texts().title, u"t2"_s);
}

TEST_F(TalkPageTest, showsEscCancelsOnlyWhileEscapeIsHeld)
{
    showPage();
    for (MacTalkPhase phase : {MacTalkPhase::permission, MacTalkPhase::recording, MacTalkPhase::thinking}) {
        MacPushToTalkTestPeer::enter(talk, phase);
        EXPECT_FALSE(shown(u"talk-escape-hint"_s));
        talk.setShortcutEscapeHeld(true);
        EXPECT_TRUE(shown(u"talk-escape-hint"_s));
        // Released again so that the next phase starts without the hint.
        talk.setShortcutEscapeHeld(false);
    }
}

TEST_F(TalkPageTest, theOpeningContentStartsTheRecordingOnceShown)
{
    showPage();
    // A tap without running the event loop, which would let the page start the recording.
    talk.press(MacTalkInput::primary, false);
    talk.release(MacTalkInput::primary);
    ASSERT_EQ(talk.phase(), MacTalkPhase::opening);
    EXPECT_EQ(find<MacTextLabel>(u"talk-progress"_s)->text(), u"Opening microphone…"_s);
    // Opening alone must not start the recorder: the start call comes while waitUntil below lets
    // events run.
    EXPECT_FALSE(recording->calls.contains(u"start"_s));
    ASSERT_TRUE(waitUntil([&] { return talk.phase() == MacTalkPhase::recording; }));
    EXPECT_TRUE(recording->calls.contains(u"start"_s));
    ASSERT_NE(capture()->key(), nullptr);
    EXPECT_TRUE(capture()->key()->isVisible());
    EXPECT_TRUE(capture()->liveCard()->isVisible());
}

TEST_F(TalkPageTest, cancellingWhileOpeningLeavesTheRecordingUnstarted)
{
    showPage();
    // A tap without running the event loop, which would let the page start the recording.
    talk.press(MacTalkInput::primary, false);
    talk.release(MacTalkInput::primary);
    ASSERT_EQ(talk.phase(), MacTalkPhase::opening);
    capture()->cancelButton()->click();
    // Gives a start that the page may have queued its chance to run; two rounds also cover an
    // event posted during the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(talk.phase(), MacTalkPhase::idle);
    EXPECT_FALSE(recording->calls.contains(u"start"_s));
}

TEST_F(TalkPageTest, transcribingShowsThePartialAndLockedRecipientOnlyWhenThere)
{
    showPage();
    MacPushToTalkTestPeer::enter(talk, MacTalkPhase::thinking);
    EXPECT_EQ(find<MacTextLabel>(u"talk-progress"_s)->text(), u"Transcribing…"_s);
    EXPECT_FALSE(shown(u"talk-partial-card"_s));
    // These two must not exist at all, while the partial card may exist as long as it is hidden.
    EXPECT_FALSE(find(u"voice-recipient-card"_s));
    EXPECT_FALSE(find(u"talk-say-who"_s));
}

TEST_F(TalkPageTest, theLiveCardFollowsTheRecording)
{
    showPage();
    startRecording();
    ASSERT_EQ(talk.phase(), MacTalkPhase::recording);
    MacVoiceLiveCaptureCard* card = capture()->liveCard();
    // The test plays the recorder's part by calling its callbacks; this stops it before an unset
    // one would be called.
    ASSERT_TRUE(recording->onPartial);
    recording->onPartial(u"fix the flaky test"_s);
    EXPECT_EQ(card->partialText(), u"fix the flaky test"_s);
    recording->onLevel(0.5);
    advance(1);
    recording->onLevel(0.6);
    // Asks for a level above zero and no more, so the test does not fix how 0.5 and 0.6 turn into
    // the card's level.
    EXPECT_GT(card->level(), 0);
    EXPECT_EQ(card->statusText(), u"Listening…"_s);
}

}  // namespace
