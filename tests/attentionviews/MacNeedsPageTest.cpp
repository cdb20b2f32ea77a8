/*
 * Drives the whole page against a scripted hub: its summary, the approval, waiting and snoozed
 * sections, refreshing, notices from failed answers and the opening of a thread. Most tests serve
 * approvals and an inbox first, then call page(), which builds the page and returns once its read
 * and its cards' lookups have ended. Later changes are served again and fetched by a refresh or by
 * hiding and showing the host. Action notices live in the attention model and the page displays
 * them, so tests check both places.
 */
#include "attentionviews/MacNeedsPage.h"

#include "AttentionViewsFixture.h"
#include "attentionviews/MacApprovalCardView.h"
#include "attentionviews/MacNeedsCard.h"
#include "attentionviews/detail/SymbolTag.h"
#include "design/MacButton.h"
#include "design/MacTextLabel.h"
#include "shell/MacPageNotice.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadsModel.h"
#include "threads/ThreadHistoryFixture.h"

#include <QAccessible>

using namespace Qt::StringLiterals;
using namespace attentionjson;

namespace {

const QString Approval1 = u"0123456789abcdef0123456789abcdef"_s;
const QString Approval2 = u"fedcba9876543210fedcba9876543210"_s;

QJsonObject desktopApproval(const QString& id, const QString& thread)
{
    // Starts from the fixture's approval, and insert() replaces a value already stored under the
    // same key.
    QJsonObject made = approval(id, thread);
    made.insert(u"desktop_approve"_s, true);
    return made;
}

QJsonObject snoozedThread(const QString& id)
{
    // The state is "idle", not "needs", so it is the snoozed flag that brings the thread onto the
    // page.
    return thread(id, u"idle"_s, {{u"snoozed"_s, true}});
}

class MacNeedsPageTest : public AttentionViewsFixture {
protected:
    // Each card looks up its question when shown, so the route needs a reply in every test. A test
    // that wants another one scripts the route again.
    MacNeedsPageTest() { hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::emptyListing())); }

    // The page, once it has read what the hub serves now as it was shown.
    MacNeedsPage* page()
    {
        // Both models are made only if absent, so a test can start them itself and load data
        // before the page exists.
        if (!attention)
            startAttention();
        if (!threads)
            threads = std::make_unique<MacThreadsModel>(*model);
        // A read still running from before would raise the count below and be taken for the page's
        // own.
        EXPECT_TRUE(waitUntil([&] { return !attention->reading(); }));
        const qsizetype before = inboxReads();
        auto* made = place(new MacNeedsPage(attention.get(), threads.get(), clock));
        EXPECT_TRUE(waitUntil([&] { return inboxReads() > before; }));
        settle(made);
        return made;
    }
    // Lets the page's own read and its cards' lookups end.
    void settle(MacNeedsPage* page)
    {
        // The inbox read has to end first, because it decides which cards exist and so which
        // lookups there are to wait for.
        EXPECT_TRUE(waitUntil([&] { return !attention->reading(); }));
        for (MacNeedsCard* card : page->waitingCards() + page->snoozedCards())
            EXPECT_TRUE(waitUntil([card] { return !card->lookingUp(); }));
    }
    static QStringList threadsOf(const QList<MacNeedsCard*>& cards)
    {
        // Keeps the order of the cards, so comparisons check the order on the page as well as its
        // contents.
        QStringList ids;
        for (const MacNeedsCard* card : cards)
            ids.append(card->item().thread);
        return ids;
    }
    template <typename T>
    static T* child(const QWidget* page, const QString& name)
    {
        return page->findChild<T*>(name);
    }

    std::unique_ptr<MacThreadsModel> threads;
};

}  // namespace

TEST_F(MacNeedsPageTest, theHeaderAndSectionsFollowWhatWaits)
{
    // Approvals and waiting threads are added up, so two and three give "5 items" and the badge
    // "5". Snoozed threads stay out of that sum: two of them leave "All clear", yet the page is
    // not empty. An optional without a value means that the part must be hidden.
    const struct {
        const char* name;
        QJsonArray approvals;
        QJsonArray inbox;
        QString summary;
        std::optional<QString> snoozedCount;
        bool empty;
        std::optional<QString> waitingBadge;
        std::optional<QString> snoozedBadge;
    } cases[] = {
        {"nothing", {}, {}, u"All clear"_s, std::nullopt, true, std::nullopt, std::nullopt},
        {"onlySnoozed", {}, {snoozedThread(u"s1"_s), snoozedThread(u"s2"_s)}, u"All clear"_s, u"· 2 snoozed"_s, false,
         std::nullopt, u"2"_s},
        {"oneApproval", {desktopApproval(Approval1, u"t9"_s)}, {}, u"1 item needs attention"_s, std::nullopt, false,
         u"1"_s, std::nullopt},
        {"twoApprovalsThreeThreads", {desktopApproval(Approval1, u"t8"_s), desktopApproval(Approval2, u"t9"_s)},
         {thread(u"t1"_s), thread(u"t2"_s), thread(u"t3"_s)}, u"5 items need attention"_s, std::nullopt, false, u"5"_s,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Served before page() is called, so the page's first read already brings this case's
        // data.
        serveApprovals(c.approvals);
        serveInbox(c.inbox);
        MacNeedsPage* shown = page();
        EXPECT_EQ(shown->summary(), c.summary);
        // The header's count and the section's badge share one object name. The type given to
        // child() picks between them: a text label here, a SymbolTag below.
        auto* snoozedCount = child<MacTextLabel>(shown, u"needs-snoozed-count"_s);
        EXPECT_EQ(snoozedCount->isVisible(), c.snoozedCount.has_value());
        if (c.snoozedCount) {
            EXPECT_EQ(snoozedCount->text(), *c.snoozedCount);
        }
        EXPECT_EQ(child<QWidget>(shown, u"needs-empty"_s)->isVisible(), c.empty);
        if (c.empty) {
            QStringList texts;
            // Gathers every label of the empty view and compares the whole list, so an extra or
            // missing text fails too.
            for (const QLabel* label : child<QWidget>(shown, u"needs-empty"_s)->findChildren<QLabel*>())
                texts.append(label->text());
            EXPECT_EQ(texts, (QStringList{u"Nothing needs you."_s,
                                          u"Pending questions and threads waiting for your reply will appear here."_s}));
        }
        EXPECT_EQ(child<QWidget>(shown, u"needs-waiting"_s)->isVisible(), c.waitingBadge.has_value());
        EXPECT_EQ(child<QWidget>(shown, u"needs-snoozed"_s)->isVisible(), c.snoozedBadge.has_value());
        if (c.waitingBadge) {
            auto* badge = child<SymbolTag>(shown, u"needs-waiting-count"_s);
            EXPECT_EQ(badge->text(), *c.waitingBadge);
            EXPECT_EQ(badge->inkColour(), MacPalette::warning.resolve(badge));
            EXPECT_EQ(badge->fillColour(), withOpacity(MacPalette::warning.resolve(badge), 0.16));
        }
        if (c.snoozedBadge) {
            auto* badge = child<SymbolTag>(shown, u"needs-snoozed-count"_s);
            EXPECT_EQ(badge->text(), *c.snoozedBadge);
            EXPECT_EQ(badge->inkColour(), MacPalette::inkSecondary.resolve(badge));
            // The snoozed badge is tinted with the plain ink, while the waiting badge's fill uses
            // the same warning colour as its text.
            EXPECT_EQ(badge->fillColour(), withOpacity(MacPalette::ink.resolve(badge), 0.07));
        }
        delete shown;
    }
}

TEST_F(MacNeedsPageTest, approvalsComeFirstThenWaitingThenSnoozedEachKeptByIdentity)
{
    serveApprovals({desktopApproval(Approval1, u"t8"_s), desktopApproval(Approval2, u"t9"_s)});
    serveInbox({thread(u"t1"_s), snoozedThread(u"s1"_s), thread(u"t2"_s)});
    MacNeedsPage* shown = page();
    ASSERT_EQ(shown->approvalCards().size(), 2);
    EXPECT_EQ(shown->approvalCards()[0]->approval().id, Approval1);
    EXPECT_EQ(threadsOf(shown->waitingCards()), (QStringList{u"t1"_s, u"t2"_s}));
    EXPECT_EQ(threadsOf(shown->snoozedCards()), QStringList{u"s1"_s});
    // Approval cards lie above the thread cards.
    EXPECT_LT(shown->approvalCards()[1]->mapTo(shown, QPoint()).y(), shown->waitingCards()[0]->mapTo(shown, QPoint()).y());

    // These pointers are kept to show that a refresh reuses the widgets. Both cards stand second
    // in their lists and belong to items that survive the next read.
    MacNeedsCard* kept = shown->waitingCards()[1];
    MacApprovalCardView* keptApproval = shown->approvalCards()[1];
    serveApprovals({desktopApproval(Approval2, u"t9"_s)});
    // One read covers three changes: t2 moves to first place, t1 goes from waiting to snoozed, and
    // s1 disappears.
    serveInbox({thread(u"t2"_s), thread(u"t1"_s, u"idle"_s, {{u"snoozed"_s, true}})});
    runTask(attention->refresh());
    settle(shown);
    EXPECT_EQ(shown->approvalCards(), QList<MacApprovalCardView*>{keptApproval});
    EXPECT_EQ(shown->waitingCards(), QList<MacNeedsCard*>{kept}) << "the same card, moved up";
    EXPECT_EQ(threadsOf(shown->snoozedCards()), QStringList{u"t1"_s}) << "moved to snoozed: a new card";
}

TEST_F(MacNeedsPageTest, thePageReadsTheInboxEachTimeItIsShown)
{
    MacNeedsPage* shown = page();
    const qsizetype before = inboxReads();
    host.hide();
    host.show();
    // Exactly one more read is expected, so a page that read twice for one showing could fail
    // here.
    ASSERT_TRUE(waitUntil([&] { return inboxReads() == before + 1; }));
    settle(shown);
}

TEST_F(MacNeedsPageTest, refreshRunsOnceAtATimeAndIsOffMeanwhile)
{
    MacNeedsPage* shown = page();
    auto* refresh = child<MacButton>(shown, u"needs-refresh"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(refresh)->text(QAccessible::Name), u"Refresh"_s);
    EXPECT_EQ(refresh->toolTip(), u"Refresh"_s);
    const qsizetype before = inboxReads();
    // The held reply keeps the first refresh running while the other attempts are made.
    hub.on("GET", u"/v1/inbox"_s).reply(HubReply::json(inbox({})).held());
    refresh->click();
    // The first click has already disabled the button, and click() does nothing on a disabled one.
    // The direct call below bypasses the button, so it tests the page's own guard against a second
    // refresh.
    refresh->click();
    shown->refreshNow();
    EXPECT_TRUE(shown->refreshing());
    EXPECT_FALSE(refresh->isEnabled());
    ASSERT_TRUE(hub.waitForHeld(1));
    // The condition is never true, so this just runs the event loop for 50 ms, time enough for a
    // refresh that ended too early to show itself.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(shown->refreshing()) << "the read still runs";
    EXPECT_FALSE(refresh->isEnabled());
    hub.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !shown->refreshing(); }));
    EXPECT_TRUE(refresh->isEnabled());
    // Three attempts, one read.
    EXPECT_EQ(inboxReads(), before + 1);
}

TEST_F(MacNeedsPageTest, aFailedDenialShowsItsCleanedTextUntilClosed)
{
    serveApprovals({desktopApproval(Approval1, u"t1"_s)});
    MacNeedsPage* shown = page();
    ASSERT_EQ(shown->approvalCards().size(), 1);
    // The message carries a direction override character. It must be gone from the notice, which
    // puts the status code in front of the hub's text.
    hub.on("POST", u"/v1/approvals/"_s + Approval1 + u"/answer"_s)
        .reply(HubReply::error(409, u"stale"_s, u"Already \u202Eanswered"_s));
    const qsizetype before = inboxReads();
    // A denial is sent at once, whereas approving goes through a sheet that has to be confirmed.
    shown->findChild<MacButton*>(u"approval-deny-"_s + Approval1)->click();
    ASSERT_TRUE(waitUntil([&] { return shown->findChild<MacPageNotice*>() != nullptr; }));
    auto* notice = shown->findChild<MacPageNotice*>();
    EXPECT_EQ(notice->text(), u"Hub error 409: Already answered"_s);
    EXPECT_EQ(shown->approvalCards().size(), 1) << "the approval stays listed";
    EXPECT_EQ(inboxReads(), before) << "nothing read after a failure";

    // Closing clears the notice in the model, and the widget goes with it before click() returns.
    shown->findChild<MacButton*>(u"needs-notice-close"_s)->click();
    EXPECT_EQ(attention->actionNotice(), std::nullopt);
    EXPECT_FALSE(shown->findChild<MacPageNotice*>());
}

// A denial that could not reach the hub says so until the hub is reached again; a denial the hub
// refused says so until closed, however the connection comes and goes.
TEST_F(MacNeedsPageTest, aNoticeThatTheHubWasOutOfReachGoesOnceItAnswersAgain)
{
    serveApprovals({desktopApproval(Approval1, u"t1"_s)});
    MacNeedsPage* shown = page();
    const QString answer = u"/v1/approvals/"_s + Approval1 + u"/answer"_s;
    // The wait means something only if no notice stands when this is called. Each call below
    // follows a point where the notice was cleared or not yet set.
    const auto deny = [&] {
        shown->findChild<MacButton*>(u"approval-deny-"_s + Approval1)->click();
        EXPECT_TRUE(waitUntil([&] { return attention->actionNotice().has_value(); }));
    };
    // A 503 on the state route makes the model count the hub as out of reach, and the next good
    // state brings it back. The assertions leave only this lambda when they fail, not the test.
    const auto hubGoesAndReturns = [&] {
        hub.on("GET", u"/v1/state"_s).reply(HubReply::status(503));
        runTask(model->refresh(true));
        ASSERT_FALSE(model->reachable());
        EXPECT_TRUE(attention->actionNotice().has_value()) << "the hub is still out of reach";
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateJson()));
        runTask(model->refresh(true));
        ASSERT_TRUE(model->reachable());
    };

    // The connection closes before any header arrives, so the denial gets no answer at all, unlike
    // the 409 further down.
    hub.on("POST", answer).reply(HubReply::closeBeforeHeaders());
    deny();
    hubGoesAndReturns();
    EXPECT_EQ(attention->actionNotice(), std::nullopt);
    EXPECT_FALSE(shown->findChild<MacPageNotice*>());

    // Reached by a read of the inbox as well.
    deny();
    // The state route is not touched this time, so the inbox read alone must clear the notice.
    runTask(attention->refresh());
    EXPECT_EQ(attention->actionNotice(), std::nullopt);

    // A 409 is an answer from the hub, so reaching it again proves nothing new and the notice
    // outlasts both the state change and the inbox read.
    hub.on("POST", answer).reply(HubReply::error(409, u"stale"_s, u"Already answered"_s));
    deny();
    hubGoesAndReturns();
    runTask(attention->refresh());
    EXPECT_EQ(attention->actionNotice(), u"Hub error 409: Already answered"_s);
}

TEST_F(MacNeedsPageTest, anAnsweredApprovalLeavesAndTheInboxIsReadAgain)
{
    serveApprovals({desktopApproval(Approval1, u"t1"_s)});
    MacNeedsPage* shown = page();
    // An older notice is set so that the test can see a successful answer remove it.
    attention->setActionNotice(u"older"_s);
    hub.on("POST", u"/v1/approvals/"_s + Approval1 + u"/answer"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    // The page already shows the card. The empty list reaches it only through the read that
    // follows the answer.
    serveApprovals({});
    const qsizetype before = inboxReads();
    shown->findChild<MacButton*>(u"approval-approve-"_s + Approval1)->click();
    confirmSheet();
    // Waits for a new read to start and also to end, since the cards change only once its result
    // is in.
    ASSERT_TRUE(waitUntil([&] { return inboxReads() > before && !attention->reading(); }));
    EXPECT_TRUE(shown->approvalCards().isEmpty());
    EXPECT_EQ(attention->actionNotice(), std::nullopt);
    EXPECT_EQ(shown->summary(), u"All clear"_s);
    const QString path = u"/v1/approvals/"_s + Approval1 + u"/answer"_s;
    const QList<HubRequest> posted = hub.requests("POST", path);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_TRUE(posted.first().body.contains("true"));
}

TEST_F(MacNeedsPageTest, approvalCardsNameTheirMachineFromTheHistory)
{
    // The models are started by hand because the history must know its machines before the page
    // builds the cards. page() then keeps both.
    startAttention();
    threads = std::make_unique<MacThreadsModel>(*model);
    hub.on("GET", u"/v1/machines"_s)
        .reply(HubReply::json(historyjson::machines({historyjson::machine(u"studio"_s, u"Studio Mac"_s)})));
    hub.on("GET", u"/v1/threads"_s).reply(HubReply::json(historyjson::page(u"studio"_s, {})));
    runTask(threads->history().reload());
    ASSERT_EQ(threads->history().machines().size(), 1);
    QJsonObject elsewhere = desktopApproval(Approval2, u"t2"_s);
    // Replaces the origin with one that the history has no machine for, so the subtitle has only
    // the origin to show.
    elsewhere.insert(u"origin"_s, u"laptop"_s);
    serveApprovals({desktopApproval(Approval1, u"t1"_s), elsewhere});
    MacNeedsPage* shown = page();
    ASSERT_EQ(shown->approvalCards().size(), 2);
    EXPECT_EQ(shown->approvalCards()[0]->findChild<MacTextLabel*>(u"approval-subtitle"_s)->text(),
              u"corvane · Studio Mac"_s);
    EXPECT_EQ(shown->approvalCards()[1]->findChild<MacTextLabel*>(u"approval-subtitle"_s)->text(), u"corvane · laptop"_s)
        << "no known machine: the origin";
}

TEST_F(MacNeedsPageTest, aCardOpensItsThreadAboveThePage)
{
    serveInbox({thread(u"t1"_s)});
    MacNeedsPage* shown = page();
    // Puts the needs page on the panel's stack first, so the test can check that the thread lands
    // above it and does not replace it.
    panel.state.open(MacPanelPage::needs, u"needs-you"_s);
    shown->openThread(attention->needs().first());
    ASSERT_TRUE(threads->selected());
    EXPECT_EQ(threads->selected()->origin, u"studio"_s);
    EXPECT_EQ(threads->selected()->thread, u"t1"_s);
    // Guards the index size() - 2 below, which would be out of range with a single entry.
    ASSERT_GE(panel.state.entries().size(), 2);
    EXPECT_EQ(panel.state.entries().last().page, MacPanelPage::thread);
    EXPECT_EQ(panel.state.entries().last().invoker, u"needs-row"_s);
    EXPECT_EQ(panel.state.entries()[panel.state.entries().size() - 2].page, MacPanelPage::needs);
}

// A long page asks the hub for a few cards' questions at a time, in the cards' order.
TEST_F(MacNeedsPageTest, onlyAFewCardsAskTheHubAtOnce)
{
    QJsonArray many;
    for (int index = 0; index < 10; ++index)
        many.append(thread(u"t%1"_s.arg(index)));
    serveInbox(many);
    // Does not use page(), which waits for every lookup to end and could not succeed while the
    // replies are held.
    startAttention();
    threads = std::make_unique<MacThreadsModel>(*model);
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::emptyListing()).held());
    MacNeedsPage* shown = place(new MacNeedsPage(attention.get(), threads.get(), clock));
    ASSERT_TRUE(waitUntil([&] { return shown->waitingCards().size() == 10; }));
    const QList<MacNeedsCard*> cards = shown->waitingCards();
    // Four reads in flight, not one by one, and no more: each batch waits until all four (or the
    // last two) are held, and a fifth would have had the time to come.
    for (qsizetype released = 0; released < cards.size();) {
        // Ten cards give batches of 4, 4 and 2, the last being what remains.
        const qsizetype batch = std::min<qsizetype>(4, cards.size() - released);
        ASSERT_TRUE(waitUntil([&] { return hub.heldCount() == batch; })) << "after " << released;
        // Here a timeout is the good result: false means that no further request came within 30
        // ms.
        EXPECT_FALSE(spinUntil([&] { return hub.heldCount() > batch; }, std::chrono::milliseconds(30)));
        // Counted before the release, because the held replies are gone from the count afterwards.
        released += hub.heldCount();
        hub.releaseHeld();
    }
    ASSERT_TRUE(waitUntil([&cards] {
        return std::all_of(cards.cbegin(), cards.cend(), [](const MacNeedsCard* card) { return card->question().has_value(); });
    }));
    QStringList asked;
    for (const HubRequest& request : hub.requests("GET", u"/v1/cards"_s))
        asked.append(*request.queryItem(u"thread"));
    // One request for each card: none is skipped or asked twice.
    ASSERT_EQ(asked.size(), 10);
    // The first four go out together, so the hub may see them in any order among themselves.
    QStringList firstFour = asked.mid(0, 4);
    // Only the first batch is compared, sorted, which shows that the topmost cards go first
    // without relying on arrival order.
    firstFour.sort();
    EXPECT_EQ(firstFour, (QStringList{u"t0"_s, u"t1"_s, u"t2"_s, u"t3"_s}));
    settle(shown);
}
