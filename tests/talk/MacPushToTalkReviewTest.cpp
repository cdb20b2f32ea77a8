/*
 * Puts the push-to-talk controller into review with a ready draft and checks what it would send,
 * to whom, and when its countdown may send by itself. Draft, recipient and suggestion make up a
 * pending delivery; the countdown starts only from one that needs no confirmation, looks again at
 * its surroundings while it runs, and then either sends once or pauses for that draft. Tests move
 * the fixture's clock with advance(). Changes to the fixture's flags and sessions take effect
 * without a call to the controller, which looks them up when it needs them.
 */
#include "TalkReviewFixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTouchEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacPushToTalk::Phase;

// Counts the events that reach it, to show the countdown's monitor passes them on.
class EventSink final : public QObject {
public:
    bool event(QEvent* event) override
    {
        ++received;
        return QObject::event(event);
    }
    int received = 0;
};

class MacPushToTalkReviewTest : public TalkReviewFixture {};

}  // namespace

TEST(DeliveryTest, equalWhenCanonicallyEquivalent)
{
    const MacPushToTalk::Delivery base{
        talkPairing(), talkCard(u"mac"_s, u"t1"_s), u"caf\u00e9"_s, u"Mirel"_s, u"voice"_s, false};
    // One spelling holds the accented letter as a single code unit, the other as e plus a
    // combining accent, 4 units against 5 for the word. QString's == would call them different;
    // Delivery's has to treat them as the same text.
    MacPushToTalk::Delivery decomposed = base;
    decomposed.text = u"cafe\u0301"_s;
    EXPECT_EQ(decomposed, base);

    // Each change touches a single field, so a field left out of the comparison fails under its
    // own name. The text row drops the accent altogether, which makes a different text and not
    // another spelling of the same one.
    const std::pair<const char*, std::function<void(MacPushToTalk::Delivery&)>> changes[] = {
        {"pairingToken", [](auto& d) { d.pairing = talkPairing(u"hub-a.example"_s, u"token-b"_s); }},
        {"cardLabel", [](auto& d) { d.card.label = u"other"_s; }},
        {"text", [](auto& d) { d.text = u"cafe"_s; }},
        {"addressAbsent", [](auto& d) { d.address.reset(); }},
        {"addressEmpty", [](auto& d) { d.address = QString(); }},
        {"via", [](auto& d) { d.via = u"text"_s; }},
        {"needsConfirmation", [](auto& d) { d.needsConfirmation = true; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        MacPushToTalk::Delivery changed = base;
        change(changed);
        EXPECT_FALSE(changed == base);
    }
}

TEST(CountdownSecondsTest, clampsToOneAndAHalfToThreeSeconds)
{
    // A suggestion beats the setting, and the value is then held between 1.5 and 3: 10 gives 3,
    // 0.2 gives 1.5, and 2.0 stays although 2.9 is configured. A suggestion that is infinite or
    // not a number gives 2.5, so infinity is not clamped to 3 and a bad suggestion does not fall
    // back to the configured 2.0. The expected values are exact in binary, so plain equality
    // works.
    const double infinity = std::numeric_limits<double>::infinity();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::optional<double> suggested;
        double configured;
        double seconds;
    } cases[] = {
        {"suggestedLong", 10.0, 2.0, 3.0},
        {"suggestedShort", 0.2, 2.0, 1.5},
        {"suggestedInfinite", infinity, 2.0, 2.5},
        {"suggestedNotANumber", notANumber, 2.0, 2.5},
        {"suggestedWins", 2.0, 2.9, 2.0},
        {"configuredLong", std::nullopt, 7.0, 3.0},
        {"configuredNegative", std::nullopt, -1.0, 1.5},
        {"configuredNotANumber", std::nullopt, notANumber, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPushToTalk::countdownSeconds(c.suggested, c.configured), c.seconds);
    }
}

TEST_F(MacPushToTalkReviewTest, pendingDeliveryStatesWhatSendWouldDo)
{
    review(u"Ship it"_s);
    const MacPushToTalk::Delivery delivery = pending();
    EXPECT_EQ(delivery.pairing, localTalkHub->pairing());
    EXPECT_EQ(delivery.card, sessions[0]);
    EXPECT_EQ(delivery.text, u"Ship it"_s);
    EXPECT_EQ(delivery.address, std::optional(u"Mirel"_s));
    EXPECT_EQ(delivery.via, u"voice"_s);
    EXPECT_FALSE(delivery.needsConfirmation);

    // The address survives only while the target is the sole candidate: a second candidate drops
    // it, and so does a single one that is not the target. Confirmation can come from the
    // suggestion's risky flag or from the draft itself; "make && ship" needs it under an unchanged
    // suggestion.
    const struct {
        const char* name;
        QString draft;
        std::function<void(Suggestion&)> change;
        std::optional<QString> address;
        bool needsConfirmation;
    } cases[] = {
        {"risky", u"Ship it"_s, [](Suggestion& s) { s.risky = true; }, u"Mirel"_s, true},
        {"shellCommand", u"make && ship"_s, [](Suggestion&) {}, u"Mirel"_s, true},
        {"redirect", u"cat a > b"_s, [](Suggestion&) {}, u"Mirel"_s, true},
        {"twoCandidates", u"Ship it"_s, [this](Suggestion& s) { s.candidates.append(sessions[1]); }, std::nullopt,
         false},
        {"otherCandidate", u"Ship it"_s, [this](Suggestion& s) { s.candidates = {sessions[1]}; }, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Suggestion suggestion = safeSuggestion();
        c.change(suggestion);
        review(c.draft, suggestion);
        const MacPushToTalk::Delivery changed = pending();
        EXPECT_EQ(changed.address, c.address);
        EXPECT_EQ(changed.needsConfirmation, c.needsConfirmation);
    }
}

TEST_F(MacPushToTalkReviewTest, nothingIsPendingOnceAnythingAboutTheSendIsMissing)
{
    // Each change comes after the assertion that a delivery was pending, so the loss is due to
    // that change. The targetThreadChanged row adds only a trailing space, which shows that the
    // thread is matched exactly.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"notUnderReview", [this] { MacPushToTalkTestPeer::enter(talk, Phase::sending); }},
        {"noTarget", [this] { MacPushToTalkTestPeer::review(talk, u"Ship it"_s, std::nullopt, safeSuggestion()); }},
        {"noSuggestion", [this] { MacPushToTalkTestPeer::review(talk, u"Ship it"_s, sessions[0], std::nullopt); }},
        {"verdictNotDeliverable",
         [this] {
             Suggestion skipped = safeSuggestion();
             skipped.verdict = u"skip"_s;
             MacPushToTalkTestPeer::review(talk, u"Ship it"_s, sessions[0], skipped);
         }},
        {"emptyDraft", [this] { MacPushToTalkTestPeer::review(talk, QString(), sessions[0], safeSuggestion()); }},
        {"pairingChanged", [this] { MacPushToTalkTestPeer::remember(talk, talkPairing()); }},
        {"targetOffline", [this] { sessions[0].online = false; }},
        {"targetGone", [this] { sessions.removeFirst(); }},
        {"targetThreadChanged", [this] { sessions[0].thread = u"t1 "_s; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Some changes edit the shared sessions list and not the controller, so the next case
        // needs more than a cancel.
        restart();
        review();
        ASSERT_TRUE(talk.pendingDelivery().has_value());
        c.change();
        EXPECT_FALSE(talk.pendingDelivery().has_value());
    }
}

TEST_F(MacPushToTalkReviewTest, countdownSendsOnceWhenItEnds)
{
    cooldown = 2.0;
    startCounting();
    ASSERT_TRUE(talk.counting());
    EXPECT_EQ(talk.countdownDuration(), 2.0);
    EXPECT_EQ(talk.countdownDeadline(), std::optional(clock.wallTime().addMSecs(2000)));
    EXPECT_TRUE(MacPushToTalkTestPeer::monitorsInput(talk));

    // 1.95 and 0.05 add up to the 2.0 set above: just before the end nothing may have gone out,
    // and at the end it must.
    advance(1.95);
    EXPECT_TRUE(talk.counting());
    EXPECT_EQ(tells(), 0);
    advance(0.05);
    ASSERT_TRUE(sent());
    EXPECT_EQ(talk.phase(), Phase::notice);
    EXPECT_EQ(talk.notice(), u"Delivered to t1."_s);
    // Five more seconds would bring out a second send or chime from a timer left running.
    advance(5);
    EXPECT_EQ(tells(), 1);
    EXPECT_EQ(chimes, 1);
    EXPECT_FALSE(talk.counting());
    EXPECT_FALSE(MacPushToTalkTestPeer::monitorsInput(talk));
    const QJsonObject body = QJsonDocument::fromJson(localHub.lastRequest().body).object();
    EXPECT_EQ(body.value(u"text"_s).toString(), u"Ship it"_s);
    EXPECT_EQ(body.value(u"address"_s).toString(), u"Mirel"_s);
    EXPECT_EQ(body.value(u"via"_s).toString(), u"voice"_s);
}

TEST_F(MacPushToTalkReviewTest, anyInputPausesTheCountdownAndStillReachesItsTarget)
{
    // Touch and gesture events refer to their device by pointer, so both devices are declared out
    // here to outlive the events made in the loop.
    QPointingDevice touchScreen(u"test touch"_s, 7, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
    QPointingDevice touchpad(u"test touchpad"_s, 8, QInputDevice::DeviceType::TouchPad,
                             QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
    // The inner function copies type and button, because it runs in the loop, after the parameters
    // of this call are gone.
    const auto mouse = [](QEvent::Type type, Qt::MouseButton button) {
        return [=] {
            return std::unique_ptr<QEvent>(
                std::make_unique<QMouseEvent>(type, QPointF(1, 1), QPointF(1, 1), button, button, Qt::NoModifier));
        };
    };
    const struct {
        const char* name;
        std::function<std::unique_ptr<QEvent>()> make;
    } cases[] = {
        {"leftPress", mouse(QEvent::MouseButtonPress, Qt::LeftButton)},
        {"rightPress", mouse(QEvent::MouseButtonPress, Qt::RightButton)},
        {"middlePress", mouse(QEvent::MouseButtonPress, Qt::MiddleButton)},
        {"release", mouse(QEvent::MouseButtonRelease, Qt::LeftButton)},
        {"keyPress",
         [] {
             return std::unique_ptr<QEvent>(
                 std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s));
         }},
        {"touchBegin",
         [&] {
             return std::unique_ptr<QEvent>(std::make_unique<QTouchEvent>(
                 QEvent::TouchBegin, &touchScreen, Qt::NoModifier,
                 QList<QEventPoint>{QEventPoint(1, QEventPoint::State::Pressed, QPointF(1, 1), QPointF(1, 1))}));
         }},
        {"gestureBegin",
         [&] {
             return std::unique_ptr<QEvent>(std::make_unique<QNativeGestureEvent>(
                 Qt::BeginNativeGesture, &touchpad, 2, QPointF(1, 1), QPointF(1, 1), QPointF(1, 1), 0.0, QPointF()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        startCounting();
        ASSERT_TRUE(talk.counting());
        EventSink sink;
        const std::unique_ptr<QEvent> event = c.make();
        // sendEvent delivers directly, so the checks need no event loop. The sink has no tie to
        // the controller: input to an unrelated object must cause the pause, and that object must
        // still get its event.
        QCoreApplication::sendEvent(&sink, event.get());
        EXPECT_EQ(sink.received, 1);
        EXPECT_FALSE(talk.counting());
        EXPECT_TRUE(talk.countdownPaused());
        EXPECT_FALSE(talk.countdownDeadline().has_value());
        EXPECT_FALSE(MacPushToTalkTestPeer::monitorsInput(talk));
        // Longer than the 3-second upper limit, so a countdown that was still running would have
        // sent by now.
        advance(3.5);
        EXPECT_EQ(talk.phase(), Phase::choose);
    }
    EXPECT_EQ(tells(), 0);

    // Moving the pointer is no input that pauses.
    talk.cancel();
    startCounting();
    EventSink sink;
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&sink, &move);
    EXPECT_TRUE(talk.counting());
}

TEST_F(MacPushToTalkReviewTest, anEditOrAnotherRecipientPausesForGood)
{
    // An edit or a choice pauses even if it changes nothing, as sameTextAfterCleaning and
    // sameRecipient show. An edit loses the recipient only when the cleaned text differs and the
    // caller did not ask to keep it: without the zero-width space and the outer blanks the text is
    // "Ship it" again, so that row keeps sessions[0] in spite of false.
    const struct {
        const char* name;
        std::function<void()> act;
        std::optional<SessionCard> target;
        QString draft;
    } cases[] = {
        {"edit", [this] { talk.updateDraft(u"  Ship it now\n"_s, true); }, sessions[0], u"Ship it now"_s},
        {"editWithoutKeeping", [this] { talk.updateDraft(u"Ship it now"_s, false); }, std::nullopt, u"Ship it now"_s},
        {"sameTextAfterCleaning", [this] { talk.updateDraft(u" Ship\u200b it\t"_s, false); }, sessions[0],
         u"Ship it"_s},
        {"otherRecipient", [this] { talk.chooseRecipient(sessions[1]); }, sessions[1], u"Ship it"_s},
        {"sameRecipient", [this] { talk.chooseRecipient(sessions[0]); }, sessions[0], u"Ship it"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        startCounting();
        advance(1.0);
        ASSERT_TRUE(talk.counting());
        c.act();
        EXPECT_FALSE(talk.counting());
        EXPECT_TRUE(talk.countdownPaused());
        EXPECT_EQ(talk.target(), c.target);
        EXPECT_EQ(talk.draft(), c.draft);
        // Once paused the countdown does not come back for this draft.
        talk.startCountdown();
        EXPECT_FALSE(talk.counting());
        advance(5);
        EXPECT_EQ(talk.phase(), Phase::choose);
    }
    EXPECT_EQ(tells(), 0);
}

TEST_F(MacPushToTalkReviewTest, anEditSendsAsTextWithoutTheHubsAddress)
{
    review();
    // Keeping the recipient does not keep the rest: via turns from voice to text, and the address
    // is dropped although the target is the same.
    talk.updateDraft(u"Ship it today"_s, true);
    const MacPushToTalk::Delivery edited = pending();
    EXPECT_EQ(edited.text, u"Ship it today"_s);
    EXPECT_EQ(edited.via, u"text"_s);
    EXPECT_FALSE(edited.address.has_value());

    // An edit that keeps the recipient keeps it only while it is still eligible.
    sessions[0].online = false;
    talk.updateDraft(u"Ship it tomorrow"_s, true);
    EXPECT_FALSE(talk.target().has_value());
}

TEST_F(MacPushToTalkReviewTest, aRecipientIsChosenOnlyAmongTheChoices)
{
    review();
    // Only the label differs, so the choice must be found by something other than full equality.
    // Storing the argument would leave an out-of-date card as the target.
    SessionCard stale = sessions[1];
    stale.label = u"old label"_s;
    talk.chooseRecipient(stale);
    EXPECT_EQ(talk.target(), std::optional(sessions[1]));  // the current copy, not the argument

    SessionCard stranger = talkCard(u"mac"_s, u"t9"_s);
    talk.chooseRecipient(stranger);
    EXPECT_EQ(talk.target(), std::optional(sessions[1]));

    // Nothing at all happens for a card that is no choice, not even to a running countdown.
    talk.cancel();
    startCounting();
    talk.chooseRecipient(stranger);
    EXPECT_TRUE(talk.counting());
}

TEST_F(MacPushToTalkReviewTest, theCountdownStartsOnlyWhenEverythingAroundAllowsIt)
{
    // A hidden echo is the one obstacle here that only delays: the draft stays eligible for a
    // later start. The others use up the draft's chance, leaving it paused and no longer eligible.
    const struct {
        const char* name;
        std::function<void()> change;
        bool paused;  // false: left eligible for a later start
    } cases[] = {
        {"echoHidden", [this] { echoVisible = false; }, false},
        {"draftNotExposed", [this] { talk.setDraftExposed(false); }, true},
        {"screenReader", [this] { screenReader = true; }, true},
        {"locked", [this] { unlocked = false; }, true},
        {"appInactive", [this] { active = false; }, true},
        {"needsConfirmation",
         [this] { MacPushToTalkTestPeer::review(talk, u"ls; rm x"_s, sessions[0], safeSuggestion()); }, true},
        {"noPendingDelivery", [this] { sessions[0].online = false; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        review();
        // These steps are made one by one because the change has to fall between them and
        // startCountdown(). Exposing the draft comes before the change, or it would undo the
        // draftNotExposed row.
        MacPushToTalkTestPeer::allowAutoSend(talk);
        talk.setDraftExposed(true);
        c.change();
        talk.startCountdown();
        EXPECT_FALSE(talk.counting());
        EXPECT_EQ(talk.countdownPaused(), c.paused);
        EXPECT_EQ(MacPushToTalkTestPeer::autoEligible(talk), !c.paused);
    }
}

TEST_F(MacPushToTalkReviewTest, aRunningCountdownPausesAtTheNextCheck)
{
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"appInactive", [this] { active = false; }},
        {"echoHidden", [this] { echoVisible = false; }},
        {"screenReader", [this] { screenReader = true; }},
        {"locked", [this] { unlocked = false; }},
        {"recipientOffline", [this] { sessions[0].online = false; }},
        {"suggestionUncertain",
         [this] {
             Suggestion uncertain = safeSuggestion();
             uncertain.uncertain = true;
             MacPushToTalkTestPeer::review(talk, u"Ship it"_s, sessions[0], uncertain);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        startCounting();
        advance(0.5);
        ASSERT_TRUE(talk.counting());
        c.change();
        // The change alone stops nothing; the countdown notices it at its next look, within the
        // 0.1 seconds that follow. A hidden echo, which merely puts off a start, does pause a
        // countdown already running.
        EXPECT_TRUE(talk.counting());
        advance(0.1);
        EXPECT_FALSE(talk.counting());
        EXPECT_TRUE(talk.countdownPaused());
        advance(3);
    }
    EXPECT_EQ(tells(), 0);
}

TEST_F(MacPushToTalkReviewTest, aShortcutCaptureCountsDownOnlyWhileItsEchoMayShow)
{
    // Out of the panel's focus, a shortcut capture counts only while Escape is held for it.
    active = false;
    shortcutEcho = true;
    startCounting(true);
    EXPECT_FALSE(talk.counting());
    EXPECT_TRUE(talk.countdownPaused());

    talk.cancel();
    // Set once for both runs that follow: the last one starts after another cancel without setting
    // it again, so the held state outlasts talk.cancel().
    talk.setShortcutEscapeHeld(true);
    startCounting(true);
    EXPECT_TRUE(talk.counting());
    advance(1);
    // Escape is still held, so the covered echo is the only thing that can stop this run.
    shortcutEcho = false;  // the panel got covered
    advance(0.1);
    EXPECT_FALSE(talk.counting());
    EXPECT_EQ(tells(), 0);

    // Left visible, it sends.
    talk.cancel();
    shortcutEcho = true;
    startCounting(true);
    advance(2.5);
    ASSERT_TRUE(sent());
    EXPECT_EQ(talk.notice(), u"Delivered to t1."_s);
}

TEST_F(MacPushToTalkReviewTest, aCancelOrAGoneControllerSendsNothing)
{
    startCounting();
    advance(1);
    talk.cancel();
    EXPECT_FALSE(talk.counting());
    // A cancel clears the paused mark too, unlike an interruption, which leaves it set for the
    // draft.
    EXPECT_FALSE(talk.countdownPaused());
    advance(3);
    EXPECT_EQ(talk.phase(), Phase::idle);

    auto gone = std::make_unique<MacPushToTalk>(defaults, clock, clock);
    // A second controller takes the first one's hooks and shares its clock and hub, so it can
    // count down under the same conditions. It also has to remember the hub's own pairing, since a
    // different one leaves nothing pending to send.
    gone->install(talk.hooks());
    gone->attach([this] { return localTalkHub; }, [] {});
    MacPushToTalkTestPeer::remember(*gone, localTalkHub->pairing());
    MacPushToTalkTestPeer::review(*gone, u"Ship it"_s, sessions[0], safeSuggestion());
    MacPushToTalkTestPeer::allowAutoSend(*gone);
    gone->setDraftExposed(true);
    gone->startCountdown();
    ASSERT_TRUE(gone->counting());
    advance(1);
    // Destroyed in mid-count. Nothing may still be asleep on the clock afterwards, because a
    // sleeper that woke would act for a controller that is gone.
    gone.reset();
    advance(3);
    EXPECT_EQ(clock.sleeping(), 0);
    EXPECT_EQ(tells(), 0);
}

TEST_F(MacPushToTalkReviewTest, resettingEndsEveryTraceOfTheCycle)
{
    startCounting();
    // The edit has to come before markUnresolved, since an unresolved delivery refuses edits. It
    // leaves a changed draft and a paused countdown for the cancel to clear.
    talk.updateDraft(u"Ship it later"_s, true);
    MacPushToTalkTestPeer::markUnresolved(talk, true);
    MacPushToTalkTestPeer::showNotice(talk, u"Delivered"_s);
    talk.cancel();

    EXPECT_EQ(talk.phase(), Phase::idle);
    EXPECT_FALSE(talk.suggestion().has_value());
    EXPECT_FALSE(talk.target().has_value());
    EXPECT_TRUE(talk.draft().isEmpty());
    EXPECT_FALSE(talk.countdownPaused());
    EXPECT_FALSE(talk.unresolvedDelivery());
    EXPECT_FALSE(talk.unconfirmedCardIsOpen());
    EXPECT_FALSE(talk.draftExposed());
    EXPECT_FALSE(MacPushToTalkTestPeer::autoEligible(talk));

    // The next draft is the hub's words again, not an edit.
    review();
    // An edit mark that survived the cancel would make this text.
    EXPECT_EQ(pending().via, u"voice"_s);
}

TEST_F(MacPushToTalkReviewTest, anUnresolvedDeliveryRefusesEditsAndRecipients)
{
    review();
    MacPushToTalkTestPeer::markUnresolved(talk);
    // Neither call may take effect: draft and target go on describing the delivery whose outcome
    // is still open.
    talk.updateDraft(u"Something else"_s, true);
    talk.chooseRecipient(sessions[1]);
    EXPECT_EQ(talk.draft(), u"Ship it"_s);
    EXPECT_EQ(talk.target(), std::optional(sessions[0]));
}
