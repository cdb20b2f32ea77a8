/*
 * Runs thread actions in two settings: with an unpaired hub model, where a sent operation is
 * refused and the refusal becomes the thread's notice, and with a paired one, where a local test
 * hub records what arrives. choose() either acts at once or puts a confirmation sheet on the panel
 * state, and a sheet's action goes out only after commit() with that sheet's id. Hub operations
 * end later, so the tests spin the event loop until the thread's notice or flags change. The
 * header's title and buttons are built directly over the same models.
 */
#include "panelroot/MacThreadActions.h"
#include "threaddetail/ThreadActionRun.h"

#include "UnpairedModels.h"
#include "design/MacEnvironmentKeys.h"
#include "hub/HubError.h"
#include "live/MacHubModelHarness.h"
#include "panelroot/MacThreadHeader.h"
#include "support/TestHub.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadModel.h"

#include <QJsonDocument>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacThreadActions::Kind;

// The fields come back in the checks: the origin as the header's subtitle, the thread in the
// archive sheet's target, and the label as the first rename draft.
SessionCard threadCard()
{
    SessionCard card;
    card.origin = u"mac-mini"_s;
    card.thread = u"t-1"_s;
    card.label = u"Fix the build"_s;
    return card;
}

// An open thread whose hub model has no pairing, so every operation it starts fails as a hub
// refusal: what the shell decides (confirm first or not, what a failure shows) is all that acts.
struct ThreadActionsFixture : ::testing::Test, UnpairedModels {
    // The pointer is borrowed: the model belongs to the threads model and must not be deleted
    // here.
    ThreadActionsFixture() { thread = &threads->modelFor(threadCard()); }

    // Makes a new object on each call, and the tests use it as a temporary. What choose() starts
    // must therefore carry on after the object is gone.
    MacThreadActions actions() { return MacThreadActions(*thread, *threads, nullptr, panel.state, panel.clock); }

    // Static, so that the paired fixture's test can use it without being derived from this one.
    static MacThreadActions::Item item(Kind kind)
    {
        MacThreadActions::Item chosen;
        chosen.kind = kind;
        return chosen;
    }

    // Spins the event loop until a notice appears, and gives false if none comes in time.
    bool noticeShown() const
    {
        return TestHub::spinUntil([&] { return thread->actionNotice().has_value(); });
    }

    // Builds the expected text through the same function the shell uses, so the tests check which
    // error is shown and not its exact wording.
    QString refusal() const { return threadActionNotice(HubError::unauthorized().localizedDescription()); }

    MacThreadModel* thread = nullptr;
};

}  // namespace

TEST_F(ThreadActionsFixture, inboxActionsRunAtOnceAndAFailureBecomesTheNotice)
{
    for (const Kind kind : {Kind::pin, Kind::settle, Kind::snoozeHour, Kind::snoozeTomorrow}) {
        SCOPED_TRACE(int(kind));
        // Cleared in every round, since the notice left by the action before would satisfy the
        // wait at once.
        thread->setActionNotice(std::nullopt);
        actions().choose(item(kind));
        EXPECT_FALSE(panel.state.sheet()) << "sent without a confirmation";
        ASSERT_TRUE(noticeShown());
        EXPECT_EQ(thread->actionNotice(), refusal());
        // Guards the comparison above, which would also hold if both texts were empty.
        EXPECT_FALSE(refusal().isEmpty());
    }
}

TEST_F(ThreadActionsFixture, archiveIsConfirmedFirstAndCancellingSendsNothing)
{
    actions().choose(item(Kind::archive));
    ASSERT_TRUE(panel.state.sheet());
    EXPECT_EQ(panel.state.sheet()->title, u"Archive thread?"_s);
    EXPECT_TRUE(panel.state.sheet()->target->contains(u"t-1"_s));

    panel.state.cancelSheet();
    EXPECT_FALSE(panel.state.sheet());
    // Absence can only be shown by waiting, so this spins for 100 milliseconds and expects the
    // wait to fail.
    EXPECT_FALSE(TestHub::spinUntil([&] { return thread->actionNotice().has_value(); },
                                    std::chrono::milliseconds(100)))
        << "nothing ran";

    actions().choose(item(Kind::archive));
    // The commit names the sheet by its id and passes the current time from the same clock the
    // actions were given.
    panel.state.commit(panel.state.sheet()->id, panel.clock.wallTime());
    EXPECT_FALSE(panel.state.sheet());
    ASSERT_TRUE(noticeShown()) << "the confirmed archive ran";
    EXPECT_EQ(thread->actionNotice(), refusal());
}

TEST_F(ThreadActionsFixture, restartConfirmsWithThePromptOfWhenTheMenuWasBuilt)
{
    MacThreadActions::Item restart = item(Kind::restart);
    restart.value = u"try again"_s;
    // The draft now differs from the prompt held in the item. The sheet must carry "try again", so
    // typing after the menu was built does not change what is restarted.
    thread->setDraft(u"something else"_s);
    actions().choose(restart);
    ASSERT_TRUE(panel.state.sheet());
    EXPECT_EQ(panel.state.sheet()->title, u"Restart turn?"_s);
    EXPECT_EQ(panel.state.sheet()->payload, u"try again"_s);
    EXPECT_TRUE(panel.state.sheet()->destructive);
    panel.state.commit(panel.state.sheet()->id, panel.clock.wallTime());
    EXPECT_TRUE(noticeShown());
}

// Rename only opens the bar with the current title filled in; it needs neither a sheet nor an
// answer from the hub.
TEST_F(ThreadActionsFixture, renameOpensTheRenameBarWithTheTitle)
{
    actions().choose(item(Kind::rename));
    EXPECT_EQ(thread->renameDraft(), u"Fix the build"_s);
    EXPECT_TRUE(thread->showingRename());
    EXPECT_FALSE(panel.state.sheet());
}

TEST_F(ThreadActionsFixture, theMenuIsBuiltFromTheThreadNow)
{
    QMenu menu;
    actions().fill(menu);
    QStringList titles;
    // Separators are written as "-", so a stray one would show in the comparison. Submenus count
    // as one entry, which is why snoozing appears once.
    for (const QAction* action : menu.actions())
        titles.append(action->isSeparator() ? u"-"_s : action->text());
    EXPECT_EQ(titles, (QStringList{u"Pin"_s, u"Settle (Mark done)"_s, u"Snooze"_s})) << "no workspace detail";
    // The object that filled the menu is already gone by now, so the menu's entries must work
    // without it. The first entry is Pin, and its refusal by the unpaired hub shows that it ran.
    menu.actions().first()->trigger();
    EXPECT_TRUE(noticeShown()) << "choosing an item runs it";
}

TEST_F(ThreadActionsFixture, theThreadButtonsOpenTheirPagesAndTheMenuIsEnabledWhileIdle)
{
    MacThreadHeaderActions header(*thread, *threads, nullptr, panel.state, panel.clock);
    auto* more = header.findChild<QAbstractButton*>(u"thread-more-menu"_s);
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isEnabled());
    auto* replay = header.findChild<QAbstractButton*>(u"thread-replay"_s);
    replay->click();
    EXPECT_EQ(panel.state.page(), MacPanelPage::playback);
    // The entry remembers the button's object name as its invoker, which is how focus can return
    // to it later.
    EXPECT_EQ(panel.state.entries().last().invoker, u"thread-replay"_s);
    auto* questions = header.findChild<QAbstractButton*>(u"thread-questions"_s);
    EXPECT_EQ(questions->toolTip(), u"Questions"_s) << "nothing waits anywhere";
}

TEST_F(ThreadActionsFixture, theTitleShowsTheRunningDotOverTheOfflineMarkAndFollowsTheScale)
{
    struct Case {
        const char* name;
        std::optional<QString> status;
        std::optional<bool> online;
        MacThreadHeaderTitle::Mark expected;
    };
    const Case cases[] = {
        {"runningAndOfflineShowsTheDot", u"running"_s, false, MacThreadHeaderTitle::Mark::running},
        {"offline", u"idle"_s, false, MacThreadHeaderTitle::Mark::offline},
        {"onlineUnknownShowsNothing", u"idle"_s, std::nullopt, MacThreadHeaderTitle::Mark::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCard card = threadCard();
        // Each row gets a thread of its own, so its status and online state cannot mix with the
        // model of another row.
        card.thread = QString::fromLatin1(c.name);
        card.status = c.status;
        card.online = c.online;
        MacThreadHeaderTitle title(threads->modelFor(card));
        EXPECT_EQ(title.mark(), c.expected);
        EXPECT_EQ(title.subtitle(), u"mac-mini"_s);
    }

    QWidget root;
    auto* title = new MacThreadHeaderTitle(*thread, &root);
    // The sizes fit a 14 point title rounded to the nearest half point: 14 times 1.25 is 17.5, and
    // 14 times 1.1 is 15.4, which gives 15.5. The last scale gives 14.0007 and must stay at 14, so
    // a tiny excess does not push the size up a step.
    for (const auto& [scale, points] : {std::pair{1.25, 17.5}, std::pair{1.1, 15.5}, std::pair{1.00005, 14.0}}) {
        // Written on the parent, so the title has to pick the scale up from its surroundings.
        MacEnvironment::write<MacUIScaleKey>(&root, scale);
        EXPECT_EQ(title->titlePoints(), points) << scale;
    }
}

namespace {

// The thread actions of a hub model paired with the local test hub.
struct PairedThreadActions : MacHubModelFixture {
    PairedThreadActions()
    {
        // Pairing comes first, because the threads model is built on the hub model that this sets
        // up.
        startPaired();
        threads = std::make_unique<MacThreadsModel>(*model);
        thread = &threads->modelFor(threadCard());
        hub.on("POST", u"/v1/z5/action"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
        hub.on("POST", u"/v1/inbox/pin"_s).reply(HubReply::status(200));
    }

    MacThreadActions actions() { return MacThreadActions(*thread, *threads, nullptr, panel.state, panel.clock); }

    // Parses the body of every action request the test hub has recorded so far; pins go to another
    // path and are not among them.
    QList<QJsonObject> actionBodies() const
    {
        QList<QJsonObject> bodies;
        for (const HubRequest& request : hub.requests("POST", u"/v1/z5/action"_s))
            bodies.append(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }

    PanelStateHarness panel;
    std::unique_ptr<MacThreadsModel> threads;
    MacThreadModel* thread = nullptr;
};

}  // namespace

TEST_F(PairedThreadActions, anActionGoesConfirmedOnlyOnceTheSheetIsConfirmed)
{
    actions().choose(ThreadActionsFixture::item(Kind::pin));
    ASSERT_TRUE(TestHub::spinUntil([&] { return thread->isPinned(); }));
    // Pin needs no confirmation, so its request must not claim one.
    EXPECT_FALSE(QJsonDocument::fromJson(hub.requests("POST", u"/v1/inbox/pin"_s).first().body)
                     .object()
                     .contains(u"confirmed"_s));

    // Unarchiving asks for confirmation too. This sheet is cancelled, so the single request
    // counted at the end can only be the archive.
    actions().choose(ThreadActionsFixture::item(Kind::unarchive));
    ASSERT_TRUE(panel.state.sheet());
    panel.state.cancelSheet();
    actions().choose(ThreadActionsFixture::item(Kind::archive));
    EXPECT_TRUE(actionBodies().isEmpty()) << "nothing goes before the sheet is confirmed";
    panel.state.commit(panel.state.sheet()->id, panel.clock.wallTime());
    // The thread counts as archived once the hub has answered, so the recorded requests are read
    // after this wait.
    ASSERT_TRUE(TestHub::spinUntil([&] { return thread->isArchived(); }));
    ASSERT_EQ(actionBodies().size(), 1);
    EXPECT_EQ(actionBodies().first().value(u"action"_s), QJsonValue(u"archive"_s));
    EXPECT_EQ(actionBodies().first().value(u"confirmed"_s), QJsonValue(true));
    // Each action reads the thread list again afterwards. The test ends once those reads are
    // answered: a hub that goes away under a request leaves it to the idle time-out.
    EXPECT_TRUE(waitUntil([&] { return !threads->history().loading(); }));
}
