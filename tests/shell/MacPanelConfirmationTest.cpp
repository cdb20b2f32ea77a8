/*
 * Checks the life of a confirmation sheet: when a commit is refused, accepted or withdrawn, and
 * which of its actions run. `ShownSheet` presents one counting request on a panel state driven by
 * a manual clock, so press times and deadlines are exact. A commit names the request's id, a date
 * and the input behind it; a refused one leaves the sheet up, while an accepted or stale one ends
 * it. Later tests cover keyboard focus, quitting, the texts of ready-made sheets and a model
 * destroyed early.
 */
#include "shell/MacPanelConfirmation.h"

#include "PanelStateHarness.h"
#include "hub/HeldCardAnswer.h"
#include "shell/MacPanelState.h"
#include "support/TaskRunner.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Input = MacPanelState::ConfirmationInput;

const QString staleNotice = u"This confirmation is no longer available."_s;

// Two pairings with the same address and different tokens must count as different, which is why
// the token can be chosen.
Pairing hubPairing(const QString& token = u"token-a"_s)
{
    return Pairing(u"https://hub.tail1.ts.net"_s, token);
}

// A harness with one shown request that counts how often each of its actions ran. The double-click
// interval is 0.4 s, so the arming delay is 0.5 s from `presentedAt`.
struct ShownSheet : PanelStateHarness {
    // `before` runs ahead of present(), so that a pairing, an expiry or a double-click interval it
    // sets is already in place when the sheet goes up.
    explicit ShownSheet(std::function<void(ShownSheet&)> before = {})
    {
        request.title = u"Archive thread?"_s;
        request.confirm = u"Archive"_s;
        request.cancel = u"Cancel"_s;
        request.onCancel = [this] { ++cancels; };
        request.commit = [this] { ++commits; };
        request.commitConfirmed = [this](UserConfirmation) { ++confirmations; };
        if (before)
            before(*this);
        // Press times are given relative to this, on the same manual clock, which does not move
        // between here and present().
        presentedAt = clock.uptime();
        state.present(request);
    }

    // An empty input means that the caller does not know it; the state then takes what the harness
    // reports as the current input.
    void commit(std::optional<Input> input = Input::nonPointer()) { state.commit(request.id, clock.wallTime(), input); }
    // Runs the clock's task to its end, so timers due within the step have fired before the test
    // goes on.
    void wait(std::chrono::milliseconds step) { runTask(clock.advance(step)); }

    // Nothing ran and the request is still up, ready for another try.
    void expectStillShown() const
    {
        // A failed ASSERT leaves only this helper, not the test that called it; it also guards the
        // dereference below.
        ASSERT_TRUE(state.sheet().has_value());
        EXPECT_EQ(state.sheet()->id, request.id);
        EXPECT_EQ(commits, 0);
        EXPECT_EQ(confirmations, 0);
        EXPECT_EQ(cancels, 0);
        EXPECT_EQ(state.inlineNotice(), std::nullopt);
    }

    // The sheet is gone, its actions ran this often and the panel shows `notice`.
    void expectEnded(int commitRuns, int cancelRuns, const std::optional<QString>& notice) const
    {
        EXPECT_FALSE(state.sheet().has_value());
        EXPECT_EQ(commits, commitRuns);
        EXPECT_EQ(confirmations, commitRuns) << "the user's confirmation comes only with a commit";
        EXPECT_EQ(cancels, cancelRuns);
        EXPECT_EQ(state.inlineNotice(), notice);
        // With no sheet up there is nothing to hold back, so the armed flag must be back at true.
        EXPECT_TRUE(state.confirmPointerArmed());
    }

    int commits = 0;
    int confirmations = 0;
    int cancels = 0;
    MacPanelConfirmation request;
    double presentedAt = 0;
};

using Scenario = std::function<void(ShownSheet&)>;

struct Case {
    const char* name;
    Scenario before;  // runs before the request is presented
    Scenario act;
};

}  // namespace

TEST(MacPanelConfirmation, refusedCommitsLeaveTheSheetUpForAnotherTry)
{
    // What counts is when the press began, not when the commit arrives: a press at 0.499 s is
    // refused even with the clock at 1 s, because arming ends at 0.5 s. A click with no known
    // press time is refused as well.
    const Case cases[] = {
        {"otherRequestsId", {}, [](ShownSheet& s) {
             s.state.commit(QUuid::createUuid(), s.clock.wallTime(), Input::nonPointer());
         }},
        {"panelNotKeyOrScreenLocked", {}, [](ShownSheet& s) {
             s.canCommit = false;
             s.commit();
         }},
        {"clickWithoutMouseDown", {}, [](ShownSheet& s) {
             s.wait(1s);
             s.commit(Input::pointer(std::nullopt));
         }},
        {"clickBeganBeforeArmingEnded", {}, [](ShownSheet& s) {
             s.wait(1s);
             s.commit(Input::pointer(s.presentedAt + 0.499));
         }},
        {"openingDoubleClickReportedByDispatch", {}, [](ShownSheet& s) {
             s.input = Input::pointer(s.presentedAt + 0.2);
             s.commit(std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownSheet s(c.before);
        c.act(s);
        s.expectStillShown();

        // One case took this permission away. The retry uses non-pointer input, which does not
        // wait for arming, so it succeeds even where the clock never moved.
        s.canCommit = true;
        s.commit();
        EXPECT_EQ(s.commits, 1);
    }
}

TEST(MacPanelConfirmation, staleRequestsAreWithdrawnWithANotice)
{
    // The pairing held at present() is what a commit compares with; a changed address, a changed
    // token, a lost pairing and a new one all make the request stale.
    const Scenario pairedAtPresent = [](ShownSheet& s) { s.pairing = hubPairing(); };
    // Expiry counts from the very moment it names, so a commit at that date is too late. In the
    // last case the press at 0.6 s lies past the arming delay of 0.5 s, which leaves the expiry of
    // 0.3 s as the only ground for turning it away.
    const Case cases[] = {
        {"pairingReplaced", pairedAtPresent, [](ShownSheet& s) {
             s.pairing = Pairing(u"https://other.tail1.ts.net"_s, u"token-a"_s);
             s.commit();
         }},
        {"tokenChanged", pairedAtPresent, [](ShownSheet& s) {
             s.pairing = hubPairing(u"token-b"_s);
             s.commit();
         }},
        {"pairingForgotten", pairedAtPresent, [](ShownSheet& s) {
             s.pairing.reset();
             s.commit();
         }},
        {"pairingAppeared", {}, [](ShownSheet& s) {
             s.pairing = hubPairing();
             s.commit();
         }},
        {"expiryEqualsCommitDate", [](ShownSheet& s) { s.request.expiresAt = s.clock.wallTime(); },
         [](ShownSheet& s) { s.commit(); }},
        {"expiryPassedWhileShown", [](ShownSheet& s) { s.request.expiresAt = s.clock.wallTime().addMSecs(300); },
         [](ShownSheet& s) {
             s.wait(1s);
             s.commit(Input::pointer(s.presentedAt + 0.6));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownSheet s(c.before);
        c.act(s);
        // Withdrawal runs the cancel action once, as a cancel would, but also leaves a notice.
        s.expectEnded(0, 1, staleNotice);
    }
}

TEST(MacPanelConfirmation, acceptedCommitsRunOnlyTheCommitAction)
{
    // These sit just on the accepted side of each limit: a press at exactly 0.5 s, an expiry 1 ms
    // ahead, and a pairing built anew with equal values.
    const Case cases[] = {
        {"keyboardBeforeArming", {}, [](ShownSheet& s) { s.commit(Input::nonPointer()); }},
        {"clickAsArmingEnds", {}, [](ShownSheet& s) {
             s.wait(500ms);
             s.commit(Input::pointer(s.presentedAt + 0.5));
         }},
        {"clickReportedByDispatch", {}, [](ShownSheet& s) {
             s.wait(1s);
             s.input = Input::pointer(s.presentedAt + 0.9);
             s.commit(std::nullopt);
         }},
        {"samePairingReadAgain", [](ShownSheet& s) { s.pairing = hubPairing(); }, [](ShownSheet& s) {
             s.pairing = hubPairing();
             s.commit();
         }},
        {"expiryStillAhead", [](ShownSheet& s) { s.request.expiresAt = s.clock.wallTime().addMSecs(1); },
         [](ShownSheet& s) { s.commit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownSheet s(c.before);
        c.act(s);
        s.expectEnded(1, 0, std::nullopt);
    }
}

TEST(MacPanelConfirmation, clicksArmAfterTheLongerOfHalfASecondAndTheDoubleClickInterval)
{
    // The delay is the larger of 0.5 s and the interval: 0.3 gives 500 ms, 0.5 gives 500 ms and
    // 0.8 gives 800 ms.
    const std::pair<double, std::chrono::milliseconds> cases[] = {{0.3, 500ms}, {0.5, 500ms}, {0.8, 800ms}};
    for (const auto& [interval, delay] : cases) {
        SCOPED_TRACE(interval);
        ShownSheet s([interval](ShownSheet& s) { s.doubleClickInterval = interval; });
        EXPECT_FALSE(s.state.confirmPointerArmed());

        s.wait(delay - 1ms);
        EXPECT_FALSE(s.state.confirmPointerArmed());
        // For an interval of 0.8 this press comes at 0.799 s, one millisecond early. Being
        // refused, it leaves the sheet for the second try.
        s.commit(Input::pointer(s.presentedAt + (delay - 1ms).count() / 1000.0));
        s.expectStillShown();

        // The clock now stands 1 ms past the delay, while the press below is dated exactly at it.
        s.wait(2ms);
        EXPECT_TRUE(s.state.confirmPointerArmed());
        s.commit(Input::pointer(s.presentedAt + delay.count() / 1000.0));
        EXPECT_EQ(s.commits, 1);
    }
}

TEST(MacPanelConfirmation, anEndedSheetsArmingNeverArmsTheNextOne)
{
    ShownSheet s;
    s.state.cancelSheet();
    EXPECT_TRUE(s.state.confirmPointerArmed());
    s.wait(200ms);

    // Presented at 0.2 s, this sheet arms at 0.7 s. The clock next reaches 0.6 s, past the first
    // sheet's 0.5 s, and then 0.701 s.
    s.state.present({});
    s.wait(400ms);  // past the first sheet's deadline
    EXPECT_FALSE(s.state.confirmPointerArmed());
    s.wait(101ms);
    EXPECT_TRUE(s.state.confirmPointerArmed());
}

TEST(MacPanelConfirmation, tabMovesFocusAndReturnActsOnIt)
{
    ShownSheet confirmed;
    EXPECT_EQ(confirmed.state.sheetFocus(), MacPanelState::SheetFocus::safe);
    confirmed.state.toggleSheetFocus();
    // Two toggles return to safe, so focus moves between just two places; the third one below
    // lands on confirm.
    confirmed.state.toggleSheetFocus();
    EXPECT_EQ(confirmed.state.sheetFocus(), MacPanelState::SheetFocus::safe);
    confirmed.state.toggleSheetFocus();
    confirmed.state.activateSheetFocus();
    EXPECT_EQ(confirmed.commits, 1) << "Return on confirm commits at once, before clicks are armed";

    confirmed.state.present({});
    EXPECT_EQ(confirmed.state.sheetFocus(), MacPanelState::SheetFocus::safe) << "every sheet starts on safe";

    ShownSheet declined;
    declined.state.activateSheetFocus();
    EXPECT_EQ(declined.cancels, 1);
    EXPECT_EQ(declined.commits, 0);

    ShownSheet expired([](ShownSheet& s) { s.request.expiresAt = s.clock.wallTime().addSecs(1); });
    // The clock now equals the expiry, which already counts as expired.
    expired.wait(1s);
    expired.state.toggleSheetFocus();
    expired.state.activateSheetFocus();
    EXPECT_EQ(expired.state.inlineNotice(), staleNotice) << "Return commits with the clock's date";
}

TEST(MacPanelConfirmation, aRequestPresentedOverAnotherIsDropped)
{
    ShownSheet s;
    int droppedRuns = 0;
    MacPanelConfirmation dropped;
    // Both actions share one counter, so that any run of the second request shows up, whichever
    // action it was.
    dropped.onCancel = [&] { ++droppedRuns; };
    dropped.commit = [&] { ++droppedRuns; };
    s.state.present(dropped);
    EXPECT_EQ(s.state.sheet()->id, s.request.id);

    // Once the first sheet ends, the second must not take its place: neither the cancel nor the
    // reset that follows may find it waiting.
    s.commit();
    s.state.cancelSheet();
    s.state.reset(MacPanelPage::home);
    EXPECT_EQ(s.commits, 1);
    EXPECT_EQ(droppedRuns, 0);
}

TEST(MacPanelConfirmation, onCancelRunsExactlyOnceForEveryWayASheetEnds)
{
    // Some endings try twice on purpose. In the withdrawal the pairing appears after the sheet
    // went up without one, so the first commit withdraws it and the second finds no sheet.
    const std::pair<const char*, Scenario> endings[] = {
        {"cancelTwice", [](ShownSheet& s) { s.state.cancelSheet(); s.state.cancelSheet(); }},
        {"reset", [](ShownSheet& s) { s.state.reset(MacPanelPage::home); }},
        {"withdrawal", [](ShownSheet& s) { s.pairing = hubPairing(); s.commit(); s.commit(); }},
        {"dismiss", [](ShownSheet& s) { s.state.dismiss(); }},
        {"back", [](ShownSheet& s) { s.state.goBack(); }},
        {"escape", [](ShownSheet& s) { s.state.escape(); }},
        {"returnOnSafe", [](ShownSheet& s) { s.state.activateSheetFocus(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        ShownSheet s;
        end(s);
        EXPECT_FALSE(s.state.sheet().has_value());
        EXPECT_EQ(s.cancels, 1);
        EXPECT_EQ(s.commits, 0);
    }
}

TEST(MacPanelConfirmation, presentingPausesReviewAndClosesTheSpeakerPicker)
{
    PanelStateHarness h;
    // Both are opened first, so that the checks below show present() closing them.
    h.state.setSpeakerPickerOpen(true);
    h.state.setSpeakersExpanded(true);

    h.state.present({});

    EXPECT_EQ(h.calls, QStringList{u"pauseReview"_s});
    EXPECT_FALSE(h.state.speakerPickerOpen());
    EXPECT_FALSE(h.state.speakersExpanded());
}

TEST(MacPanelConfirmation, quitTerminatesOrAsksFirst)
{
    struct QuitCase {
        const char* name;
        Scenario before;
        QStringList calls;
        bool asks;
    };
    // Every `ShownSheet` begins with a sheet up, so the first three cases cancel it; the last
    // keeps it to show that a quit request then neither terminates nor asks.
    const QuitCase cases[] = {
        {"nothingHoldsOpen", [](ShownSheet& s) { s.state.cancelSheet(); }, {u"terminate"_s}, false},
        {"micFlowCancelledFirst", [](ShownSheet& s) { s.state.cancelSheet(); s.micFlowActive = true; },
         {u"cancelTalk"_s, u"terminate"_s}, false},
        {"reviewPageAsks", [](ShownSheet& s) { s.state.cancelSheet(); s.state.followTalkPhase(MacTalkPhase::choose); },
         {u"pauseReview"_s}, true},
        {"sheetShownOnlyCancelsMicFlow", [](ShownSheet& s) { s.micFlowActive = true; }, {u"cancelTalk"_s}, false},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShownSheet s;
        c.before(s);
        // Presenting and cancelling the first sheet leave calls behind, which must not count
        // towards the quit.
        s.calls.clear();
        s.state.requestQuit();
        EXPECT_EQ(s.calls, c.calls);
        // In the last case a sheet is still up, but it is the original one; only a different id
        // means that the quit sheet appeared.
        const bool quitShown = s.state.sheet() && s.state.sheet()->id != s.request.id;
        EXPECT_EQ(quitShown, c.asks);
    }
}

TEST(MacPanelConfirmation, theQuitConfirmation)
{
    PanelStateHarness h;
    // Protected talk work is what makes the quit request ask instead of terminating at once.
    h.talkProtected = true;
    h.state.show(MacPanelShowMode::show);
    h.state.requestQuit();

    ASSERT_TRUE(h.state.sheet().has_value());
    const MacPanelConfirmation& quit = *h.state.sheet();
    EXPECT_EQ(quit.title, u"Quit Corvane?"_s);
    EXPECT_EQ(quit.message, u"Your unsent work will be discarded."_s);
    EXPECT_EQ(quit.confirm, u"Quit Corvane"_s);
    EXPECT_EQ(quit.cancel, u"Keep Corvane open"_s);
    EXPECT_TRUE(quit.destructive);
    EXPECT_FALSE(quit.target || quit.payload || quit.expiresAt || quit.onCancel);

    // Drops the pauseReview recorded when the sheet went up, so that the lists below begin at the
    // cancel.
    h.calls.clear();
    h.state.cancelSheet();
    EXPECT_TRUE(h.calls.isEmpty()) << "cancelling changes nothing else";
    EXPECT_TRUE(h.state.visible());
    EXPECT_EQ(h.state.entries().size(), 1);

    h.state.requestQuit();
    h.state.commit(h.state.sheet()->id, h.clock.wallTime(), Input::nonPointer());
    // Asking again pauses review as any sheet does, and only the commit terminates.
    EXPECT_EQ(h.calls, (QStringList{u"pauseReview"_s, u"terminate"_s}));
}

// The sheet of a held answer names where it goes by what the hub sent, cleaned and cut to 256
// characters each, and cannot be confirmed past the question's deadline.
TEST(MacPanelConfirmation, theHeldAnswerConfirmation)
{
    // The names carry a direction override and a zero-width space, both invisible, and the first
    // is far over the limit, so cleaning and cutting are tested together.
    const HeldCardAnswer held{u"card_1"_s,
                              u"stu\u202Edio"_s + QString(300, u'o'),
                              u"t\u200B1"_s,
                              u"Deploy now?"_s,
                              u"Yes"_s,
                              0,
                              QDateTime(QDate(2031, 5, 6), QTime(17, 4), Qt::UTC),
                              u"request"_s,
                              Pairing(u"https://hub.example"_s, u"token"_s)};

    const MacPanelConfirmation sheet = MacPanelConfirmation::heldAnswer(held);
    EXPECT_EQ(sheet.title, u"Confirm answer"_s);
    EXPECT_EQ(sheet.confirm, u"Confirm answer"_s);
    EXPECT_EQ(sheet.cancel, u"Cancel"_s);
    EXPECT_FALSE(sheet.destructive);
    EXPECT_EQ(sheet.expiresAt, held.expiresAt);
    // Cleaning comes before cutting: "studio" is 6 characters and 250 more make 256, so the
    // removed character takes up none of the limit.
    EXPECT_EQ(sheet.target, (u"studio"_s + QString(250, u'o') + u" · t1"_s));
    EXPECT_EQ(sheet.payload, u"Question: Deploy now?\nAnswer: Yes"_s);
    // The expiry is held in UTC but shown in local time, so the expected text is built from the
    // same conversion and holds in any time zone.
    const QString time = QLocale().toString(held.expiresAt.toLocalTime().time(), QLocale::ShortFormat);
    EXPECT_EQ(sheet.message, u"Expires at "_s + time) << "the time alone, even on another day";
    EXPECT_FALSE(sheet.message.contains(u"2031"_s));
    EXPECT_FALSE(sheet.commit || sheet.commitConfirmed || sheet.onCancel) << "what a commit does is the caller's";
}

TEST(MacPanelConfirmation, aModelGoneBeforeItsSheetEndsIsLeftAlone)
{
    ManualClock clock;
    // Held by pointer so that the model can be destroyed while the clock with its pending work
    // lives on.
    auto state = std::make_unique<MacPanelState>(MacPanelPage::home, clock, clock);
    int terminated = 0;
    MacPanelStateHooks hooks;
    hooks.terminate = [&] { ++terminated; };
    hooks.talkProtected = [] { return true; };
    hooks.doubleClickInterval = [] { return 0.4; };
    state->install(std::move(hooks));
    state->requestQuit();
    // Copied out of the sheet, so the action can still be called after the model that made it is
    // gone.
    const std::function<void()> quit = state->sheet()->commit;

    state.reset();
    // Goes past the 0.5 s at which the sheet would have armed, so a timer left by the destroyed
    // model would fire here.
    runTask(clock.advance(1s));
    quit();

    EXPECT_EQ(terminated, 0);
}
