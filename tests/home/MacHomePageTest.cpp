/*
 * Checks the home page inside a host window, over scripted hub replies and the fixture's panel,
 * appearance, attention and push-to-talk objects. A test changes one of these, lets the page
 * redraw with settlePage, then reads the page's parts. The page gathers changes and redraws on a
 * later turn, so a check made before settling sees the old picture. The host starts in low
 * resource mode, where parts come and go at once; the tests of fades switch it off and move the
 * animations on by hand.
 */
#include "home/MacHomePage.h"

#include "HomeFixture.h"

#include "attentionviews/MacNeedsYouEntry.h"
#include "design/MacButton.h"
#include "design/MacTransition.h"
#include "home/MacInboxPreviewSection.h"
#include "home/MacLayoutSwitcher.h"
#include "home/MacPendingNotice.h"
#include "home/MacPinnedControlsRow.h"
#include "home/MacPlaybackHeading.h"
#include "home/MacSpeakerPickerPopup.h"
#include "home/MacTalkFace.h"
#include "home/detail/HeadingParts.h"
#include "home/detail/HomeTabs.h"
#include "shell/MacPageNotice.h"
#include "speaker/MacCaptionArea.h"
#include "speaker/MacCaptionModel.h"
#include "speaker/MacGlowEnvironmentKeys.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QLabel>

namespace {

using Phase = MacPushToTalk::Phase;

// A thread that waits for the user: status "needs", neither settled nor snoozed. It is the kind
// that the attention count and the inbox preview pick up.
QJsonObject inboxThread(const QString& id)
{
    return {{u"origin"_s, u"desk"_s},  {u"thread"_s, id},        {u"title"_s, QString(u"Title "_s + id)},
            {u"project"_s, u"corvane"_s}, {u"agent"_s, u"claude"_s}, {u"machine"_s, u"Desk"_s},
            {u"revision"_s, u"r1"_s},     {u"status"_s, u"needs"_s}, {u"at"_s, 1'699'999'000},
            {u"readable"_s, true},        {u"pinned"_s, false},      {u"settled"_s, false},
            {u"snoozed"_s, false},        {u"children"_s, QJsonArray()}};
}

// The thread id is "a-" plus the approval's id, so approval "p1" belongs to "a-p1" and does not
// coincide with a thread from inboxThread. `expiresAt` is in seconds on the fixture's clock.
QJsonObject approval(const QString& id, double expiresAt)
{
    return {{u"id"_s, id},           {u"agent"_s, u"claude"_s},   {u"origin"_s, u"desk"_s},
            {u"session"_s, QString(u"s-"_s + id)}, {u"thread"_s, QString(u"a-"_s + id)}, {u"project"_s, u"corvane"_s},
            {u"tool"_s, u"Bash"_s},   {u"input_text"_s, u"ls"_s},  {u"digest"_s, u"d"_s},
            {u"expires_at"_s, expiresAt}, {u"state"_s, u"pending"_s}};
}

class MacHomePageTest : public HomeFixture {
protected:
    // Sets the replies and nothing more. The page changes after the attention model has been
    // refreshed and the page has settled.
    void serveAttention(const QJsonArray& threads, const QJsonArray& approvals)
    {
        hub.on("GET", u"/v1/inbox"_s)
            .reply(HubReply::json(QJsonObject{
                {u"projects"_s, QJsonArray{QJsonObject{{u"project"_s, u"corvane"_s}, {u"threads"_s, threads}}}}}));
        hub.on("GET", u"/v1/approvals"_s)
            .reply(HubReply::json(QJsonObject{{u"enabled"_s, true}, {u"requests"_s, approvals}}));
    }

    MacButton* tab(const QString& id) const { return page->tabs()->tab(id); }
    // Returns null when the focus is outside the tabs, for instance on the face. A widget has the
    // focus only in an active window, so activate() must come first.
    QWidget* focusedTab() const
    {
        for (MacButton* each : page->tabs()->tabs()) {
            if (each->hasFocus())
                return each;
        }
        return nullptr;
    }
    void activate()
    {
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
};

TEST_F(MacHomePageTest, talkAvailabilityDecidesTheFaceAndWhereFocusRequestsLand)
{
    struct Case {
        const char* name;
        bool reachable;
        bool recipients;
        // The three values after the availability flags are the focus id asked for, the reason why
        // talking is unavailable, and the id the panel holds afterwards, which differs from the
        // request where it was redirected.
        std::optional<QString> request;
        std::optional<QString> unavailable;
        std::optional<QString> focusIDAfter;
        std::optional<QString> focusedTab;
    };
    const QString hubUnavailable = u"Hub unavailable"_s;
    const QString noRecipient = u"No available recipient"_s;
    const Case cases[] = {
        {"unreachableTalkGoesToHealth", false, true, u"home-talk"_s, hubUnavailable, u"home-health"_s, u"home-health"_s},
        {"unreachableConnectionGoesToHealth", false, true, u"connection"_s, hubUnavailable, u"home-health"_s,
         u"home-health"_s},
        {"noRecipientTalkGoesToHealth", true, false, u"home-talk"_s, noRecipient, u"home-health"_s, u"home-health"_s},
        {"reachableConnectionStays", true, true, u"connection"_s, std::nullopt, u"connection"_s, std::nullopt},
        {"aTabTakesFocus", true, true, u"home-threads"_s, std::nullopt, u"home-threads"_s, u"home-threads"_s},
        {"inboxFocusesNoTab", true, true, u"home-inbox"_s, std::nullopt, u"home-inbox"_s, std::nullopt},
        {"unknownFocusesNothing", true, true, u"nowhere"_s, std::nullopt, u"nowhere"_s, std::nullopt},
    };
    showPage();
    activate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hub is brought up or down only when the row needs a change, so rows of the same kind
        // follow each other without another read.
        if (c.reachable && !model->reachable()) {
            hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(u"studio"_s, fourDevices())));
            runTask(model->refresh(true));
        } else if (!c.reachable && model->reachable()) {
            hubGoesDown();
        }
        recipients = c.recipients ? QList<SessionCard>{recipient()} : QList<SessionCard>();
        // Clears the request of the row before, so that asking for the same id again still counts
        // as a change.
        panel.setFocusID(std::nullopt);
        // Starts the row with a tab focused. Where a row expects no focused tab, the request must
        // have taken the focus away from this one.
        tab(u"home-settings"_s)->setFocus();
        settlePage();
        EXPECT_EQ(page->talkUnavailable(), c.unavailable);
        EXPECT_EQ(page->heading()->face()->isEnabled(), !c.unavailable);
        EXPECT_EQ(page->heading()->face()->inputs().unavailable, c.unavailable);

        panel.setFocusID(c.request);
        // A redirect is written back to the panel: with the hub down, "home-talk" becomes
        // "home-health", and the focus lands on that tab.
        EXPECT_EQ(panel.focusID(), c.focusIDAfter);
        QWidget* focused = focusedTab();
        EXPECT_EQ(focused ? std::optional(focused->objectName()) : std::nullopt, c.focusedTab);
    }
}

TEST_F(MacHomePageTest, withTheHubDownHealthIsTheDefaultFocusAndTheHeadingSaysSoOnce)
{
    paired();
    // The hub is down before the page exists, so the page has to choose its default focus from the
    // state it finds.
    hubGoesDown();
    showPage();
    activate();
    // The first show came before the window was active. Showing the page again lets it choose its
    // default focus in an active window.
    page->hide();
    page->show();
    EXPECT_EQ(focusedTab(), tab(u"home-health"_s));
    EXPECT_EQ(page->heading()->labelText()->text(), u"Hub unavailable"_s);
    EXPECT_FALSE(page->heading()->shownRouteLine()) << "no route line while talking is unavailable";
}

TEST_F(MacHomePageTest, aFocusRequestWhileAnotherPageIsOnTopIsIgnored)
{
    showPage();
    activate();
    // Settings now lies on top, while the home page still exists underneath and still receives the
    // panel's signals.
    panel.open(MacPanelPage::settings, u"home-settings"_s);
    tab(u"home-threads"_s)->setFocus();
    panel.setFocusID(u"home-health"_s);
    EXPECT_EQ(focusedTab(), tab(u"home-threads"_s));
    hubGoesDown();
    // With the hub down this id would lead to "home-health" if the home page were on top.
    panel.setFocusID(u"home-talk"_s);
    EXPECT_EQ(panel.focusID(), u"home-talk"_s) << "no redirect either";
}

TEST_F(MacHomePageTest, theAttentionTabCountsThreadsAndApprovalsAndTheEntryFollowsApprovals)
{
    // The label counts threads and approvals together, two and one giving 3, while the entry
    // depends on approvals alone: two threads without an approval raise the count and leave the
    // entry hidden.
    struct Case {
        const char* name;
        QJsonArray threads;
        QJsonArray approvals;
        QString label;
        QString symbol;
        bool entry;
    };
    const Case cases[] = {
        {"nothingWaits", {}, {}, u"Needs attention"_s, u"bell"_s, false},
        {"twoThreadsAndAnApproval", {inboxThread(u"n1"_s), inboxThread(u"n2"_s)}, {approval(u"p1"_s, Now + 60)},
         u"Needs attention (3)"_s, u"bell.badge.fill"_s, true},
        {"twoThreadsNoApproval", {inboxThread(u"n1"_s), inboxThread(u"n2"_s)}, {}, u"Needs attention (2)"_s,
         u"bell.badge.fill"_s, false},
    };
    showPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveAttention(c.threads, c.approvals);
        runTask(attention->refresh());
        settlePage();
        MacButton* attentionTab = tab(u"home-attention"_s);
        EXPECT_EQ(attentionTab->accessibleName(), c.label);
        EXPECT_EQ(attentionTab->toolTip(), c.label);
        EXPECT_EQ(HomeTabs::attentionSymbol(page->tabs()->attentionCount()), c.symbol);
        const MacControlEnvironment environment = MacControlEnvironment::of(attentionTab);
        // A bracket in the label means that the count is above zero, which is when the tab takes
        // the warning colour.
        EXPECT_EQ(attentionTab->face().label,
                  environment.colour(c.label.contains(u'(') ? MacPalette::warning : MacPalette::ink));
        EXPECT_EQ(page->needsYouSlot()->isVisibleTo(page), c.entry);
        if (c.entry) {
            const auto* needsYou = page->needsYouSlot()->findChild<MacNeedsYouEntry*>();
            ASSERT_NE(needsYou, nullptr);
            // The entry shows the whole count, not just the approvals that make it appear. Its
            // accessible name calls all 3 of them threads.
            EXPECT_EQ(needsYou->count(), 3);
            EXPECT_EQ(needsYou->accessibleName(), u"3 threads need you"_s);
        }
    }
}

TEST_F(MacHomePageTest, theAttentionModelIsReadOncePerPairing)
{
    showPage();
    // Waits for the read that showing the page set off, so that `reads` is a settled number to
    // compare with.
    ASSERT_TRUE(spinUntil([&] { return attention->loaded(); }));
    const qsizetype reads = hub.requests("GET", u"/v1/inbox"_s).size();
    page->hide();
    page->show();
    QCoreApplication::processEvents();
    // Showing the page starts the task again even if it has nothing to do. Counting the requests
    // before it has ended could miss a late one.
    EXPECT_TRUE(spinUntil([&] { return page->attentionTask().isFinished(); }));
    EXPECT_EQ(hub.requests("GET", u"/v1/inbox"_s).size(), reads) << "loaded: nothing read again";
}

TEST_F(MacHomePageTest, theHubErrorShowsWhileReachableOrWhenTheTokenWasRejected)
{
    struct Case {
        const char* name;
        std::optional<QString> error;
        bool reachable;
        bool shown;
    };
    // A rejected token is the one error shown while the hub is unreachable, because the heading's
    // "Hub unavailable" would not tell the user about it.
    const QString rejected = u"The hub rejected the token (401)."_s;
    const Case cases[] = {
        {"none", std::nullopt, true, false},
        {"reachable", u"Hub said no"_s, true, true},
        {"unreachable", u"Hub said no"_s, false, false},
        {"rejectedWhileUnreachable", rejected, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacHomePage::showsHubError(c.error, c.reachable), c.shown);
    }
    showPage();
    hubGoesDown();
    settlePage();
    ASSERT_TRUE(model->error());
    EXPECT_FALSE(page->errorNotice()) << "the heading says the hub is unavailable; no notice repeats it";
}

TEST_F(MacHomePageTest, captionsRunOnlyWhileActive)
{
    struct Case {
        const char* name;
        bool showCaptions;
        bool muted;
        QString speaker;
        bool inFront;
        bool active;
    };
    // The first row meets all four conditions and each row after it breaks one. In
    // "anotherSpeaker" the hub's speaker is the studio while the playback here is on the desk.
    const Case cases[] = {
        {"active", true, false, u"desk"_s, true, true},
        {"captionsOff", false, false, u"desk"_s, true, false},
        {"muted", true, true, u"desk"_s, true, false},
        {"anotherSpeaker", true, false, u"studio"_s, true, false},
        {"pageNotInFront", true, false, u"desk"_s, false, false},
    };
    showPage();
    // The source joins two folders with a bar. The fixture uses the same folder for both, hence
    // the repeated path.
    const QString source = captionRoot.path() + u"|"_s + captionRoot.path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appearance.setFlag(MacAppearanceFlag::showCaptions, c.showCaptions);
        acceptHubState(speakerState(c.speaker, fourDevices(), c.muted));
        MacLocalPlayback playing;
        playing.playing = true;
        playing.device = u"desk"_s;
        model->updateLocalPlayback(playing);
        panel.setOccluded(!c.inFront);
        settlePage();
        EXPECT_EQ(page->captionsActive(), c.active);
        // The source is set by a task that runs beyond the redraw, so it is read after the task
        // has ended.
        EXPECT_TRUE(spinUntil([&] { return page->captionTask().isFinished(); }));
        EXPECT_EQ(page->captions()->source(), c.active ? std::optional(source) : std::nullopt);
        // The area's visibility follows the setting alone. It stays in place while muted or
        // covered, although no captions run then.
        EXPECT_EQ(page->captionArea()->isVisibleTo(page), c.showCaptions);
    }
    // The last row left the panel covered with the other conditions met, so uncovering it is
    // enough to make captions run again.
    panel.setOccluded(false);
    settlePage();
    ASSERT_TRUE(spinUntil([&] { return page->captions()->source().has_value(); }));
    page->hide();
    EXPECT_FALSE(page->captions()->source()) << "hiding the page ends the source";
}

TEST_F(MacHomePageTest, theOpeningFlagReachesTheCaptionsWhenItChangesAndWhenThePageComesOnScreen)
{
    // The first call comes before showPage(), when there is no page to settle; the metadata then
    // waits in the host's environment.
    const auto playing = [&](bool opening) {
        MacMeterMetadata metadata;
        metadata.title = u"Reading the reply"_s;
        metadata.isOpening = opening;
        MacEnvironment::write<GlowMetadataKey>(&host, metadata);
        if (page)
            settlePage();
    };
    const MacCaption spoken{40, 5, 1, u"the build passed"_s};
    playing(true);
    showPage();
    MacCaptionModel& captions = *page->captions();
    EXPECT_TRUE(captions.openingActive()) << "written as the page comes on screen";

    // A clear ends the opening hold; a redraw for anything else leaves it ended, so the next
    // clear is not held back.
    captions.apply(std::nullopt);
    ASSERT_FALSE(captions.openingActive());
    // Causes a redraw that has nothing to do with the opening flag. Were the flag written on each
    // redraw, it would be true again here and the next clear would be held.
    acceptHubState(speakerState(u"studio"_s, fourDevices()));
    settlePage();
    EXPECT_FALSE(captions.openingActive());
    captions.apply(spoken);
    captions.apply(std::nullopt);
    EXPECT_FALSE(captions.current()) << "cleared at once";

    // Passing through false makes the following true a change; the same value written again would
    // not count as one.
    playing(false);
    EXPECT_FALSE(captions.openingActive());
    playing(true);
    EXPECT_TRUE(captions.openingActive()) << "a change is written";
    captions.apply(spoken);
    captions.apply(std::nullopt);
    EXPECT_TRUE(captions.current()) << "held for the grace";

    // Turned off by hand while the metadata still says opening, so a true value afterwards can
    // only have been written when the page was shown again.
    captions.setOpeningActive(false);
    page->hide();
    page->show();
    EXPECT_TRUE(captions.openingActive()) << "written again as the page comes back";
}

TEST_F(MacHomePageTest, thePillLayoutCollapsesThePanelAndTheOthersOnlySetTheLayout)
{
    // Counts across the whole loop and is not reset, so "portrait" expects the 1 that "pill" left
    // behind and not a second collapse.
    int collapses = 0;
    MacPanelStateHooks hooks;
    hooks.collapse = [&] { ++collapses; };
    panel.install(hooks);
    showPage();
    struct Case {
        const char* name;
        MacPanelLayout layout;
        int collapses;
    };
    const Case cases[] = {{"textOnly", MacPanelLayout::textOnly, 0},
                          {"pill", MacPanelLayout::pill, 1},
                          {"portrait", MacPanelLayout::portrait, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->pinnedRow()->switcher()->button(c.layout)->click();
        EXPECT_EQ(appearance.panelLayout(), c.layout);
        EXPECT_EQ(collapses, c.collapses);
    }
}

TEST_F(MacHomePageTest, theFaceHintIsMarkedWhenACaptureReachesChoiceOrSending)
{
    showPage();
    for (const Phase phase : {Phase::opening, Phase::recording, Phase::thinking}) {
        // Puts the push-to-talk object straight into a phase, without recording anything. The
        // first three phases must leave the hint unmarked before `choose` marks it.
        MacPushToTalkTestPeer::enter(talk, phase);
        EXPECT_FALSE(appearance.faceHintDone());
    }
    MacPushToTalkTestPeer::enter(talk, Phase::choose);
    EXPECT_TRUE(appearance.faceHintDone());
    appearance.setFlag(MacAppearanceFlag::showCaptions, true);
}

TEST_F(MacHomePageTest, aPreviewRowOpensItsThreadWithTheInboxAsInvoker)
{
    // The reply is set before showPage(), because showing the page already reads the inbox.
    serveAttention({inboxThread(u"n1"_s)}, {});
    showPage();
    runTask(attention->refresh());
    settlePage();
    ASSERT_TRUE(page->previewBlock()->isVisibleTo(page));
    const QList<MacInboxPreviewRow*> rows = page->previewSection()->rows();
    ASSERT_FALSE(rows.isEmpty());
    MacInboxPreviewRow* need = nullptr;
    // The preview can hold rows of other kinds, so the row is picked by its kind and not by its
    // place.
    for (MacInboxPreviewRow* row : rows) {
        if (row->row().kind == MacInboxPreview::Kind::needsYou)
            need = row;
    }
    ASSERT_NE(need, nullptr);
    need->click();
    ASSERT_TRUE(threads->selected());
    EXPECT_EQ(threads->selected()->thread, u"n1"_s);
    EXPECT_EQ(panel.page(), MacPanelPage::thread);
    // The invoker stored with the opened page is what goBack() turns into the focus request, which
    // is how the focus returns to the inbox.
    EXPECT_EQ(panel.entries().constLast().invoker, u"home-inbox"_s);
    panel.goBack();
    EXPECT_EQ(panel.focusID(), u"home-inbox"_s);
}

TEST_F(MacHomePageTest, pinnedTheFooterAndThePreviewGo)
{
    serveAttention({inboxThread(u"n1"_s)}, {});
    showPage();
    runTask(attention->refresh());
    settlePage();
    // Makes sure that the footer was there before pinning, so that its absence afterwards means
    // something.
    ASSERT_TRUE(page->footer()->isVisibleTo(page));
    panel.setPin(true);
    settlePage();
    EXPECT_FALSE(page->footer()->isVisibleTo(page));
    EXPECT_FALSE(page->previewBlock()->isVisibleTo(page));
}

TEST_F(MacHomePageTest, thePickerLayerShowsOnlyWithAReachableHubAndItsBackdropClosesIt)
{
    showPage();
    panel.setSpeakerPickerOpen(true);
    // Unfolds the rows as well, so that the click on the backdrop can be seen to reset both flags.
    panel.setSpeakersExpanded(true);
    settlePage();
    ASSERT_NE(page->picker(), nullptr);
    ASSERT_NE(page->pickerBackdrop(), nullptr);
    // Clicks close to the backdrop's corner. The flags change at once, while the picker goes at
    // the next redraw.
    QTest::mouseClick(page->pickerBackdrop(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel.speakerPickerOpen());
    EXPECT_FALSE(panel.speakersExpanded());
    settlePage();
    EXPECT_EQ(page->picker(), nullptr);

    hubGoesDown();
    // The flag can be set while the hub is down; the page then leaves the picker out instead of
    // changing the flag.
    panel.setSpeakerPickerOpen(true);
    settlePage();
    EXPECT_EQ(page->picker(), nullptr) << "no picker while the hub cannot be reached";
}

TEST_F(MacHomePageTest, unfoldingThePickersRowsPlacesItAgainAtOnce)
{
    showPage();
    panel.setSpeakerPickerOpen(true);
    settlePage();
    MacSpeakerPickerPopup* picker = page->picker();
    ASSERT_NE(picker, nullptr);
    auto* fold = picker->findChild<QAbstractButton*>(u"speaker-show-more"_s);
    // A hidden button would make the click below meaningless, so the fold must be on screen first.
    ASSERT_TRUE(fold && fold->isVisible());
    const int foldedHeight = picker->height();
    fold->click();
    // Nothing else changes: the page is not redrawn, the picker only asks for more room.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(panel.speakersExpanded());
    EXPECT_GT(picker->height(), foldedHeight);
    EXPECT_EQ(picker->height(), picker->sizeHint().height());
    const QWidget* scroller = picker->findChild<QWidget*>(u"speaker-row-scroller"_s);
    ASSERT_NE(scroller, nullptr);
    // The two widgets may have different parents, so both rectangles are brought into the picker's
    // coordinates before they are compared.
    const QRect rows(scroller->mapTo(picker, QPoint()), scroller->size());
    const QRect foldPlace(fold->mapTo(picker, QPoint()), fold->size());
    EXPECT_FALSE(foldPlace.intersects(rows)) << "\"Show fewer\" lies under the rows, not over them";
}

TEST_F(MacHomePageTest, thePendingNoticeShowsWhileARequestIsLive)
{
    showPage();
    hub.on("GET", u"/v1/secret-requests"_s)
        .reply(HubReply::json(QJsonObject{{u"pending"_s, QJsonArray{QJsonObject{{u"expiresAt"_s, Now + 30}}}}}));
    model->refreshPending();
    ASSERT_TRUE(spinUntil([&] { return !model->pending().secrets.isEmpty(); }));
    settlePage();
    EXPECT_TRUE(page->pendingNotice()->isVisibleTo(page));
    // The request expires at Now + 30, so at Now + 31 it is past. Moving the clock does not redraw
    // the page, which is why it has to settle again.
    clock.setWallSeconds(Now + 31);
    settlePage();
    EXPECT_FALSE(page->pendingNotice()->isVisibleTo(page)) << "dropped at the next redraw once every expiry passed";
}

TEST_F(MacHomePageTest, manySignalsRedrawOncePerTurn)
{
    showPage();
    ASSERT_FALSE(page->syncPending());
    // Three changes in a row without a turn of the event loop between them. They share one pending
    // redraw, so the captions are still shown until the events are processed.
    panel.setPointerInside(true);
    panel.setPin(true);
    appearance.setFlag(MacAppearanceFlag::showCaptions, false);
    EXPECT_TRUE(page->syncPending());
    EXPECT_TRUE(page->captionArea()->isVisibleTo(page)) << "not yet redrawn";
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->syncPending());
    EXPECT_FALSE(page->captionArea()->isVisibleTo(page));
}

// Runs a part's fade with the page's spring to its end, on the animation's own clock.
void finishFade(QWidget* part)
{
    // Asks for the part's transition with the same spring the page uses. An assertion that fails
    // here leaves this helper but not the test that called it.
    MacTransition& fade = MacTransition::of(part, MacMotion::spring());
    ASSERT_TRUE(fade.running()) << part->objectName().toStdString();
    // The spring gives its settling time in seconds and the animation counts in milliseconds,
    // hence the factor of 1000, cut to a whole number.
    EXPECT_EQ(fade.animation().duration(), int(MacMotion::spring().settlingTime() * 1000)) << "the page's spring";
    // Jumps to the end instead of waiting, so the test does not depend on how fast the machine is.
    fade.animation().setCurrentTime(fade.animation().duration());
}

TEST_F(MacHomePageTest, theFooterAndPreviewFadeWithTheSpringOnlyOutsideLowResourceMode)
{
    serveAttention({inboxThread(u"n1"_s)}, {});
    showPage();
    runTask(attention->refresh());
    settlePage();
    ASSERT_TRUE(page->previewBlock()->isVisibleTo(page));
    panel.setPin(true);
    settlePage();
    for (QWidget* part : {page->footer(), page->previewBlock()}) {
        EXPECT_FALSE(MacTransition::of(part, MacMotion::spring()).running()) << "low resource: gone at once";
        EXPECT_FALSE(part->isVisibleTo(page));
    }
    // Brings both parts back before fades are allowed, so the next pinning starts from parts that
    // are fully shown.
    panel.setPin(false);
    settlePage();

    MacEnvironment::write<MacLowResourceKey>(&host, false);
    panel.setPin(true);
    settlePage();
    for (QWidget* part : {page->footer(), page->previewBlock()}) {
        SCOPED_TRACE(part->objectName().toStdString());
        // The part must stay visible for as long as it fades and be hidden when the fade ends, not
        // at the moment of pinning.
        EXPECT_TRUE(part->isVisibleTo(page)) << "it fades out in place";
        finishFade(part);
        EXPECT_FALSE(part->isVisibleTo(page));
    }
    panel.setPin(false);
    settlePage();
    for (QWidget* part : {page->footer(), page->previewBlock()}) {
        SCOPED_TRACE(part->objectName().toStdString());
        EXPECT_TRUE(part->isVisibleTo(page));
        EXPECT_LT(MacTransition::of(part, MacMotion::spring()).presence(), 1) << "it fades in";
        finishFade(part);
    }
}

TEST_F(MacHomePageTest, noticesFadeInAndOutOutsideLowResourceMode)
{
    showPage();
    MacEnvironment::write<MacLowResourceKey>(&host, false);
    hub.on("GET", u"/v1/secret-requests"_s)
        .reply(HubReply::json(QJsonObject{{u"pending"_s, QJsonArray{QJsonObject{{u"expiresAt"_s, Now + 30}}}}}));
    model->refreshPending();
    ASSERT_TRUE(spinUntil([&] { return !model->pending().secrets.isEmpty(); }));
    settlePage();
    EXPECT_TRUE(page->pendingNotice()->isVisibleTo(page));
    // Ends the fade in first, so that the fade found running after the expiry is the one going
    // out.
    finishFade(page->pendingNotice());
    clock.setWallSeconds(Now + 31);
    settlePage();
    EXPECT_TRUE(page->pendingNotice()->isVisibleTo(page)) << "it fades out in place";
    finishFade(page->pendingNotice());
    EXPECT_FALSE(page->pendingNotice()->isVisibleTo(page));

    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"no"_s));
    runTask(model->refresh(true));
    settlePage();
    // A QPointer turns null when the notice is deleted, so it can tell a notice that is still
    // fading from one that is gone.
    QPointer<MacPageNotice> error = page->errorNotice();
    ASSERT_TRUE(error) << "the rejected token shows even while the hub cannot be reached";
    finishFade(error);
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(u"studio"_s, fourDevices())));
    runTask(model->refresh(true));
    settlePage();
    // The page lets go of the notice as soon as the error is cleared, although the widget lives on
    // until its fade has ended.
    EXPECT_FALSE(page->errorNotice());
    ASSERT_TRUE(error) << "the leaving notice lives while it fades";
    finishFade(error);
    // A deferred delete waits for the event loop to reach it, so it is delivered by hand here
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(error);
}

TEST_F(MacHomePageTest, thePickerRisesSixPointsAsItFadesInAndSinksAsItGoes)
{
    showPage();
    MacEnvironment::write<MacLowResourceKey>(&host, false);
    panel.setSpeakerPickerOpen(true);
    settlePage();
    QPointer<MacSpeakerPickerPopup> picker = page->picker();
    ASSERT_TRUE(picker);
    MacTransition& coming = MacTransition::of(picker, MacMotion::spring());
    // Away from its place the picker lies 6 lower and keeps its full size, so it moves and fades
    // but does not grow.
    EXPECT_EQ(coming.away().drop, 6);
    EXPECT_EQ(coming.away().scale, 1);
    ASSERT_TRUE(coming.running());
    // 100 milliseconds into the animation must match the spring's progress at 0.1 seconds, so the
    // curve itself is checked and not just its two ends.
    coming.animation().setCurrentTime(100);
    EXPECT_NEAR(coming.presence(), MacMotion::spring().progress(0.1), 1e-9);
    finishFade(picker);
    EXPECT_TRUE(picker->isVisible());

    QTest::mouseClick(page->pickerBackdrop(), Qt::LeftButton, {}, QPoint(5, 5));
    settlePage();
    EXPECT_EQ(page->picker(), nullptr);
    ASSERT_TRUE(picker) << "it lives while it sinks away";
    // A picker on its way out is still on screen. Without this attribute it could catch a click
    // meant for what lies beneath it.
    EXPECT_TRUE(picker->testAttribute(Qt::WA_TransparentForMouseEvents)) << "and takes no clicks";
    finishFade(picker);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(picker);

    // Back in low resource mode, the same opening must show the picker in place with no transition
    // running.
    MacEnvironment::write<MacLowResourceKey>(&host, true);
    panel.setSpeakerPickerOpen(true);
    settlePage();
    ASSERT_TRUE(page->picker());
    EXPECT_FALSE(MacTransition::of(page->picker(), MacMotion::spring()).running()) << "low resource: no move";
    EXPECT_TRUE(page->picker()->isVisible());
}

}  // namespace
