/*
 * Drives the state of a panel through sequences of calls and checks the page stack, visibility,
 * focus and callbacks that result. Each small builder returns a Step, a function applied to a
 * harness later, so the navigation table can hold whole scripts as data; one test replays each
 * script on a fresh harness. The harness holds the state, records callbacks by name in calls, and
 * carries the microphone and talk protection flags that two of the steps set. The remaining tests
 * call the state directly for entry identity, flag resets, change signals, the status menu and
 * titles.
 */
#include "shell/MacPanelState.h"

#include "PanelStateHarness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Page = MacPanelPage;
using Mode = MacPanelShowMode;
using Phase = MacTalkPhase;
using Step = std::function<void(PanelStateHarness&)>;

// A stack entry without its id. Ids are new for each entry, so leaving them out lets an expected
// stack be written as plain values.
struct Frame {
    Page page;
    std::optional<QString> invoker;

    friend bool operator==(const Frame&, const Frame&) = default;
};

// GoogleTest finds this by argument lookup, which is why it sits in the same namespace as Frame; a
// failed comparison then shows page titles instead of raw bytes.
void PrintTo(const Frame& frame, std::ostream* out)
{
    *out << MacPanelState::title(frame.page).toStdString();
    if (frame.invoker)
        *out << " from " << frame.invoker->toStdString();
}

std::vector<Frame> framesOf(const MacPanelState& state)
{
    std::vector<Frame> frames;
    for (const MacPanelState::Entry& entry : state.entries())
        frames.push_back({entry.page, entry.invoker});
    return frames;
}

std::optional<QString> text(const char* value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

// Captures by copy because the step runs after the builder has returned. The cases pin down the
// modes: show raises, passive raises passively, and toggle hides a visible panel unless something
// holds it open, in which case it raises it again.
Step show(Mode mode) { return [=](PanelStateHarness& h) { h.state.show(mode); }; }
// Refused while pairing works, a sheet is shown or the capture page is on top; opening the page
// already on top leaves the stack alone.
Step open(Page page, const char* invoker = nullptr)
{
    // Only the pointer is captured, so the invoker must outlive the step; the string literals used
    // here do.
    return [=](PanelStateHarness& h) { h.state.open(page, text(invoker)); };
}
// Goes through where open is refused for a sheet or the capture page. A push of the page already
// on top is dropped together with its new invoker.
Step push(Page page, const char* invoker = nullptr)
{
    return [=](PanelStateHarness& h) { h.state.push(page, text(invoker)); };
}
// The new page takes over the invoker of the one it replaces: newThread opened from home-new
// becomes thread from home-new.
Step replace(Page page) { return [=](PanelStateHarness& h) { h.state.replaceCurrent(page); }; }
// The removed entry's invoker becomes the focus, so popping settings opened from home-settings
// gives home-settings even though mic-row had the focus. With one entry left nothing is removed
// and the panel hides.
Step pop() { return [](PanelStateHarness& h) { h.state.pop(); }; }
// What back does depends on what is in the way: a page interceptor that returns true takes it, a
// shown sheet is cancelled and the page stays, and capture cancels the talk without popping.
// Pairing is stopped and popped; the only entry hides the panel.
Step back() { return [](PanelStateHarness& h) { h.state.goBack(); }; }
// Closes an open speaker picker first, or cancels the talk during a microphone flow even when a
// sheet is up; with neither it goes back.
Step escape() { return [](PanelStateHarness& h) { h.state.escape(); }; }
// Hides the panel after cancelling a talk or stopping pairing, so those calls come before
// pauseReview and hide. A sheet alone absorbs the dismissal: it is cancelled and the panel stays
// visible.
Step dismiss() { return [](PanelStateHarness& h) { h.state.dismiss(); }; }
// Unlike a pop, hands no invoker on: the focus is cleared.
Step reset(Page page) { return [=](PanelStateHarness& h) { h.state.reset(page); }; }
// The phase moves the pages: opening or recording pushes capture with the current focus as
// invoker, choose swaps it for review in place, and idle takes the talk page off and gives the
// focus back. A shown sheet or running pairing work keeps the stack as it is.
Step talk(Phase phase) { return [=](PanelStateHarness& h) { h.state.followTalkPhase(phase); }; }
Step focus(const char* id) { return [=](PanelStateHarness& h) { h.state.setFocusID(text(id)); }; }
Step pairingWorks() { return [](PanelStateHarness& h) { h.state.setPairingWork(true); }; }
Step openPicker() { return [](PanelStateHarness& h) { h.state.setSpeakerPickerOpen(true); }; }
Step micFlow() { return [](PanelStateHarness& h) { h.micFlowActive = true; }; }
Step protectTalk() { return [](PanelStateHarness& h) { h.talkProtected = true; }; }
Step becameKey() { return [](PanelStateHarness& h) { h.state.clearShortcutOpenedHidden(); }; }
Step pageTakesBack() { return [](PanelStateHarness& h) { h.state.setBackInterceptor([] { return true; }); }; }
Step presentSheet()
{
    // A default request is enough to count as a shown sheet. Presenting it makes the state call
    // pauseReview, which is why that entry also appears in cases that do not hide the panel.
    return [](PanelStateHarness& h) { h.state.present({}); };
}

// Steps from a fresh state (home, hidden) and what they leave: the stack, whether the panel is
// shown, the callbacks called in order and the focus identifier.
struct NavigationCase {
    // The defaults mean hidden, no callbacks and no focus, and they are compared like the rest, so
    // a row that leaves them out still asserts them.
    NavigationCase(const char* name, std::vector<Step> steps, std::vector<Frame> stack, bool visible = false,
                   QStringList calls = {}, std::optional<QString> focusID = std::nullopt)
        : name(name)
        , steps(std::move(steps))
        , stack(std::move(stack))
        , visible(visible)
        , calls(std::move(calls))
        , focusID(std::move(focusID))
    {
    }

    const char* name;
    std::vector<Step> steps;
    std::vector<Frame> stack;
    bool visible;
    QStringList calls;
    std::optional<QString> focusID;
};

Frame at(Page page, const char* invoker = nullptr)
{
    return {page, text(invoker)};
}

// Has to stand above the table: within one source file, objects like these are initialised from
// top to bottom, and the rows copy this one.
const Frame home = at(Page::home);

// talkEndRestoresFocus read step by step: settings is pushed with invoker home-settings, the focus
// moves to voice-row, recording pushes capture with invoker voice-row, and idle removes capture
// and focuses voice-row again. A passive show of a hidden panel lasts as long as the talk, so
// shortcutRevealHidesAgainAfterTalk ends in pauseReview and hide; a panel shown before, shown
// actively meanwhile or made key stays.
const NavigationCase navigationCases[] = {
    {"openPushesWithInvoker", {show(Mode::show), open(Page::settings, "home-settings")},
     {home, at(Page::settings, "home-settings")}, true, {u"raise"_s}},
    {"openRefusedWhilePairingWorks", {open(Page::pairing, "pair"), pairingWorks(), open(Page::settings)},
     {home, at(Page::pairing, "pair")}},
    {"openRefusedWhileSheetShown", {presentSheet(), open(Page::settings)}, {home}, false, {u"pauseReview"_s}},
    {"openRefusedOnTalkPage", {talk(Phase::recording), open(Page::settings)}, {home, at(Page::capture)}},
    {"openOfCurrentPageKeepsStack", {open(Page::threads), open(Page::threads)}, {home, at(Page::threads)}},
    {"pushIgnoresSheetAndTalkPages", {talk(Phase::recording), presentSheet(), push(Page::health, "menu")},
     {home, at(Page::capture), at(Page::health, "menu")}, false, {u"pauseReview"_s}},
    {"pushOfCurrentPageIgnored", {push(Page::threads), push(Page::threads, "again")}, {home, at(Page::threads)}},
    {"replaceKeepsInvoker", {open(Page::newThread, "home-new"), replace(Page::thread)},
     {home, at(Page::thread, "home-new")}},
    {"replaceRefusedWhilePairingWorks", {open(Page::verify), pairingWorks(), replace(Page::home)},
     {home, at(Page::verify)}},
    {"replaceRefusedWhileSheetShown", {open(Page::newThread), presentSheet(), replace(Page::thread)},
     {home, at(Page::newThread)}, false, {u"pauseReview"_s}},
    {"popRestoresInvokerAsFocus", {open(Page::settings, "home-settings"), focus("mic-row"), pop()}, {home},
     false, {}, u"home-settings"_s},
    {"popOfLastEntryHides", {show(Mode::show), pop()}, {home}, false, {u"raise"_s, u"pauseReview"_s, u"hide"_s}},
    {"backOnOnlyEntryHides", {show(Mode::show), back()}, {home}, false, {u"raise"_s, u"pauseReview"_s, u"hide"_s}},
    {"backOnCaptureCancelsTalkOnly", {show(Mode::show), talk(Phase::recording), back()}, {home, at(Page::capture)},
     true, {u"raise"_s, u"cancelTalk"_s}},
    {"backFromPairingStopsPairing", {open(Page::pairing, "home-pair"), pairingWorks(), back()}, {home}, false,
     {u"stopPairing"_s}, u"home-pair"_s},
    {"backTakenByPage", {open(Page::thread), pageTakesBack(), back()}, {home, at(Page::thread)}},
    {"backCancelsSheetFirst", {open(Page::settings), presentSheet(), back()}, {home, at(Page::settings)}, false,
     {u"pauseReview"_s}},
    {"escapeClosesSpeakerPickerFirst", {open(Page::playback), openPicker(), escape()}, {home, at(Page::playback)}},
    {"escapeGoesBack", {open(Page::settings), escape()}, {home}},
    {"escapeCancelsMicFlowBeforeSheet", {presentSheet(), micFlow(), escape()}, {home}, false,
     {u"pauseReview"_s, u"cancelTalk"_s}},
    {"talkPushesCaptureWithFocusAsInvoker",
     {open(Page::settings, "home-settings"), focus("voice-row"), talk(Phase::opening)},
     {home, at(Page::settings, "home-settings"), at(Page::capture, "voice-row")}},
    {"talkEndRestoresFocus",
     {open(Page::settings, "home-settings"), focus("voice-row"), talk(Phase::recording), talk(Phase::idle)},
     {home, at(Page::settings, "home-settings")}, false, {}, u"voice-row"_s},
    {"chooseReplacesCaptureInPlace", {focus("talk"), talk(Phase::recording), talk(Phase::choose)},
     {home, at(Page::review, "talk")}},
    {"sendingStaysOnReview", {talk(Phase::thinking), talk(Phase::choose), talk(Phase::sending)},
     {home, at(Page::review)}},
    {"talkLeavesPagesWhileSheetShown", {presentSheet(), talk(Phase::recording)}, {home}, false,
     {u"pauseReview"_s}},
    {"talkLeavesPagesWhilePairingWorks", {open(Page::pairing), pairingWorks(), talk(Phase::permission)},
     {home, at(Page::pairing)}},
    {"noticeOffTalkPagesKeepsStack", {open(Page::threads), talk(Phase::notice)}, {home, at(Page::threads)}},
    {"shortcutRevealHidesAgainAfterTalk", {show(Mode::passive), talk(Phase::recording), talk(Phase::notice)},
     {home}, false, {u"raisePassively"_s, u"pauseReview"_s, u"hide"_s}},
    {"shortcutOnVisiblePanelKeepsItVisible",
     {show(Mode::show), show(Mode::passive), talk(Phase::recording), talk(Phase::idle)}, {home}, true,
     {u"raise"_s, u"raisePassively"_s}},
    {"activeShowAfterShortcutKeepsPanel",
     {show(Mode::passive), talk(Phase::recording), show(Mode::show), talk(Phase::idle)}, {home}, true,
     {u"raisePassively"_s, u"raise"_s}},
    {"panelMadeKeyDuringShortcutTalkStays",
     {show(Mode::passive), talk(Phase::recording), becameKey(), talk(Phase::idle)}, {home}, true,
     {u"raisePassively"_s}},
    {"toggleHidesVisiblePanel", {show(Mode::show), show(Mode::toggle)}, {home}, false,
     {u"raise"_s, u"pauseReview"_s, u"hide"_s}},
    {"toggleShowsHiddenPanel", {show(Mode::toggle)}, {home}, true, {u"raise"_s}},
    {"toggleRaisesWhileReviewHoldsOpen", {show(Mode::show), talk(Phase::choose), show(Mode::toggle)},
     {home, at(Page::review)}, true, {u"raise"_s, u"raise"_s}},
    {"toggleRaisesWhileSheetHoldsOpen", {show(Mode::show), presentSheet(), show(Mode::toggle)}, {home}, true,
     {u"raise"_s, u"pauseReview"_s, u"raise"_s}},
    {"toggleRaisesWhilePairingWorks", {show(Mode::show), pairingWorks(), show(Mode::toggle)}, {home}, true,
     {u"raise"_s, u"raise"_s}},
    {"toggleRaisesWhileTalkProtected", {show(Mode::show), protectTalk(), show(Mode::toggle)}, {home}, true,
     {u"raise"_s, u"raise"_s}},
    {"dismissOnCaptureCancelsTalkAndHides", {show(Mode::show), talk(Phase::recording), dismiss()},
     {home, at(Page::capture)}, false, {u"raise"_s, u"cancelTalk"_s, u"pauseReview"_s, u"hide"_s}},
    {"dismissDuringMicFlowCancelsTalk", {show(Mode::show), micFlow(), dismiss()}, {home}, false,
     {u"raise"_s, u"cancelTalk"_s, u"pauseReview"_s, u"hide"_s}},
    {"dismissOnPairingStopsPairing", {show(Mode::show), open(Page::verify), pairingWorks(), dismiss()},
     {home, at(Page::verify)}, false, {u"raise"_s, u"stopPairing"_s, u"pauseReview"_s, u"hide"_s}},
    {"dismissWithSheetOnlyCancelsIt", {show(Mode::show), presentSheet(), dismiss()}, {home}, true,
     {u"raise"_s, u"pauseReview"_s}},
    {"resetLeavesOneEntry", {open(Page::threads, "home-threads"), push(Page::thread), focus("row"), reset(Page::needs)},
     {at(Page::needs)}},
};

}  // namespace

TEST(MacPanelState, navigationSequencesLeaveTheExpectedStack)
{
    for (const NavigationCase& c : navigationCases) {
        SCOPED_TRACE(c.name);
        PanelStateHarness h;
        for (const Step& step : c.steps)
            step(h);
        EXPECT_EQ(framesOf(h.state), c.stack);
        EXPECT_EQ(h.state.visible(), c.visible);
        EXPECT_EQ(h.calls, c.calls);
        EXPECT_EQ(h.state.focusID(), c.focusID);
    }
}

TEST(MacPanelState, everyNewEntryGetsANewIdentity)
{
    PanelStateHarness h;
    const QUuid first = h.state.entries().constFirst().id;
    h.state.followTalkPhase(Phase::recording);
    // Copied, because the next phase takes this entry out of the stack.
    const MacPanelState::Entry capture = h.state.entries().constLast();
    h.state.followTalkPhase(Phase::choose);
    const MacPanelState::Entry review = h.state.entries().constLast();
    h.state.reset(Page::home);

    EXPECT_EQ(review.invoker, capture.invoker);
    EXPECT_NE(review.id, capture.id);
    EXPECT_NE(h.state.entries().constFirst().id, first);
}

TEST(MacPanelState, navigationClosesTheSpeakerPicker)
{
    // The first step opens threads with threads already on top, so the picker must close even when
    // the stack does not change.
    const Step navigations[] = {open(Page::threads), push(Page::health), replace(Page::playback)};
    for (const Step& navigate : navigations) {
        PanelStateHarness h;
        h.state.push(Page::threads);
        h.state.setSpeakerPickerOpen(true);
        h.state.setSpeakersExpanded(true);
        navigate(h);
        EXPECT_FALSE(h.state.speakerPickerOpen());
        EXPECT_FALSE(h.state.speakersExpanded());
    }
}

TEST(MacPanelState, hidingClearsTheShownPanelsFlags)
{
    PanelStateHarness h;
    h.state.show(Mode::show);
    h.state.setFocused(true);
    h.state.setDetached(true);
    h.state.setSpeakerPickerOpen(true);
    h.state.setSpeakersExpanded(true);
    h.state.setInlineNotice(u"This confirmation is no longer available."_s);
    // Of the flags set here, the pin is the one that outlives hiding.
    h.state.setPin(true);

    h.state.hidePanel();

    EXPECT_FALSE(h.state.visible());
    EXPECT_FALSE(h.state.focused());
    EXPECT_FALSE(h.state.detached());
    EXPECT_FALSE(h.state.speakerPickerOpen());
    EXPECT_FALSE(h.state.speakersExpanded());
    EXPECT_EQ(h.state.inlineNotice(), std::nullopt);
    EXPECT_TRUE(h.state.pin());

    h.calls.clear();
    h.state.hidePanel();
    EXPECT_TRUE(h.calls.isEmpty()) << "a hidden panel hides once";
}

TEST(MacPanelState, resetClearsSessionFlagsAndCancelsTheSheet)
{
    PanelStateHarness h;
    int cancels = 0;
    h.state.open(Page::pairing);
    h.state.setPairingWork(true);
    h.state.setDetached(true);
    h.state.setInlineNotice(u"Open Corvane to talk. Escape is unavailable."_s);
    h.state.setPin(true);
    MacPanelConfirmation request;
    request.onCancel = [&] { ++cancels; };
    // Presented last, because a shown sheet would have refused the open above. The reset then goes
    // through although a sheet and pairing work would each refuse an open.
    h.state.present(request);

    h.state.reset(Page::home);

    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(h.state.sheet().has_value());
    EXPECT_TRUE(h.state.confirmPointerArmed());
    EXPECT_FALSE(h.state.pairingWork());
    EXPECT_FALSE(h.state.detached());
    EXPECT_EQ(h.state.inlineNotice(), std::nullopt);
    EXPECT_TRUE(h.state.pin());
    EXPECT_EQ(framesOf(h.state), std::vector<Frame>{home});
}

TEST(MacPanelState, fieldsAnnounceChangesOnly)
{
    PanelStateHarness h;
    QSignalSpy visible(&h.state, &MacPanelState::visibleChanged);
    QSignalSpy focus(&h.state, &MacPanelState::focusIDChanged);
    QSignalSpy entries(&h.state, &MacPanelState::entriesChanged);

    h.state.show(Mode::show);
    h.state.show(Mode::show);
    h.state.setFocusID(u"row"_s);
    h.state.setFocusID(u"row"_s);
    h.state.push(Page::settings);
    h.state.push(Page::settings);

    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(focus.count(), 2) << "set to row, then reset by the push";
    EXPECT_EQ(entries.count(), 1);
}

TEST(MacPanelState, pinnedPanelCollapsesTheSpeakerList)
{
    PanelStateHarness h;
    h.state.setSpeakerPickerOpen(true);
    h.state.setSpeakersExpanded(true);
    h.state.collapseSpeakersWhenPinned();
    EXPECT_TRUE(h.state.speakersExpanded()) << "an unpinned panel keeps its list";

    h.state.setPin(true);
    h.state.collapseSpeakersWhenPinned();
    EXPECT_FALSE(h.state.speakerPickerOpen());
    EXPECT_FALSE(h.state.speakersExpanded());
}

TEST(MacPanelState, pinPresentationHidesThePinUnderASheet)
{
    PanelStateHarness h;
    h.state.setPin(true);
    h.state.setPointerInside(true);
    EXPECT_TRUE(h.state.pinPresentation().pinnedWithoutSheet);
    EXPECT_TRUE(h.state.pinPresentation().pointerInside);

    // No call unsets the pin here; a shown sheet is enough to turn the reported value off.
    h.state.present({});
    EXPECT_FALSE(h.state.pinPresentation().pinnedWithoutSheet);
}

TEST(MacPanelState, holdsOpenAndTheStatusMenu)
{
    using enum MacStatusMenuAction;
    // In this scope the enumerators hide the step builders of the same name, so open is a menu
    // action here and can't build a step.
    const QList<MacStatusMenuAction> all{open, playback, threads, keepOpen, settings, health, quit};
    const QList<MacStatusMenuAction> short_{open, quit};
    struct Case {
        const char* name;
        Step step;
        bool holdsOpen;
    };
    // Of the two talk pages only review holds the panel open: sending does, recording does not.
    const Case cases[] = {
        {"idle", [](PanelStateHarness&) {}, false},
        {"sheet", presentSheet(), true},
        {"pairingWork", pairingWorks(), true},
        {"modal", [](PanelStateHarness& h) { h.state.setModalOpen(true); }, true},
        {"talkProtected", protectTalk(), true},
        {"reviewPage", talk(Phase::sending), true},
        {"capturePage", talk(Phase::recording), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelStateHarness h;
        c.step(h);
        EXPECT_EQ(h.state.holdsOpen(), c.holdsOpen);
        // The full menu needs both a true argument and nothing holding the panel open; otherwise
        // just open and quit remain.
        EXPECT_EQ(h.state.statusMenuActions(true), c.holdsOpen ? short_ : all);
        EXPECT_EQ(h.state.statusMenuActions(false), short_);
    }
}

TEST(MacPanelState, pageAndMenuTitles)
{
    const std::pair<Page, QString> pages[] = {
        {Page::home, u"Corvane"_s},
        {Page::playback, u"Playback"_s},
        {Page::settings, u"Settings"_s},
        {Page::health, u"Health"_s},
        {Page::pairing, u"Pair with your hub"_s},
        {Page::pairPhone, u"Pair iPhone"_s},
        {Page::verify, u"Verify hub address"_s},
        {Page::capture, u"Talk"_s},
        {Page::review, u"Review voice message"_s},
        {Page::threads, u"Threads"_s},
        {Page::thread, u"Thread"_s},
        {Page::newThread, u"New Thread"_s},
        {Page::needs, u"Needs you"_s},
    };
    for (const auto& [page, title] : pages)
        EXPECT_EQ(MacPanelState::title(page), title);

    const std::pair<MacStatusMenuAction, QString> actions[] = {
        {MacStatusMenuAction::open, u"Open Corvane"_s},
        {MacStatusMenuAction::playback, u"Playback\u2026"_s},
        {MacStatusMenuAction::threads, u"Threads\u2026"_s},
        {MacStatusMenuAction::keepOpen, u"Keep Open"_s},
        {MacStatusMenuAction::settings, u"Settings\u2026"_s},
        {MacStatusMenuAction::health, u"Health"_s},
        {MacStatusMenuAction::quit, u"Quit Corvane"_s},
    };
    for (const auto& [action, title] : actions)
        EXPECT_EQ(statusMenuTitle(action), title);
}
