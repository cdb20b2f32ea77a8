/*
 * Checks the row that says how many threads need the user and leads to them. entry() serves an
 * inbox and approvals, refreshes the attention model and then builds the row, so a test starts
 * with a settled count. A click opens the thread itself when it is the sole item and its session
 * is known, and the needs page in the other cases covered. The remaining tests cover hiding at
 * zero, recounting when shown and a pinned panel.
 */
#include "attentionviews/MacNeedsYouEntry.h"

#include "AttentionViewsFixture.h"
#include "attentionviews/detail/SymbolTag.h"
#include "shell/MacInteractiveRegions.h"
#include "threads/MacThreadsModel.h"

#include <QAccessible>

using namespace Qt::StringLiterals;
using namespace attentionjson;

namespace {

const QString ApprovalID = u"0123456789abcdef0123456789abcdef"_s;

// The home page's row over an attention model whose hub reports session "t1" of machine "mac" as
// live (the fixture's sessions).
class MacNeedsYouEntryTest : public AttentionViewsFixture {
protected:
    MacNeedsYouEntry* entry(const QJsonArray& inboxThreads, const QJsonArray& approvals = {})
    {
        if (!attention)
            startAttention();
        if (!threads)
            threads = std::make_unique<MacThreadsModel>(*model);
        serveInbox(inboxThreads);
        serveApprovals(approvals);
        runTask(attention->refresh());
        return place(new MacNeedsYouEntry(attention.get(), threads.get()));
    }
    // The origin "mac" matches the fixture's live session. A plain thread() keeps the helper's own
    // origin and so stands for an unknown session.
    static QJsonObject liveThread() { return thread(u"t1"_s, u"needs"_s, {{u"origin"_s, u"mac"_s}}); }
    MacPanelPage openedPage() const { return panel.state.page(); }

    std::unique_ptr<MacThreadsModel> threads;
};

}  // namespace

TEST(MacNeedsYouEntry, theLabelCountsApprovalsAsThreads)
{
    EXPECT_EQ(MacNeedsYouEntry::label(1), u"One thread needs you"_s);
    EXPECT_EQ(MacNeedsYouEntry::label(2), u"2 threads need you"_s);
    EXPECT_EQ(MacNeedsYouEntry::label(12), u"12 threads need you"_s);
}

TEST_F(MacNeedsYouEntryTest, nothingWaitingShowsNoRow)
{
    MacNeedsYouEntry* row = entry({});
    EXPECT_FALSE(row->isVisible()) << "no row, and no space taken";
    // The row built while nothing waited is kept and must appear by itself after the refresh.
    serveInbox({thread(u"t9"_s)});
    runTask(attention->refresh());
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->count(), 1);
}

TEST_F(MacNeedsYouEntryTest, theOneWaitingThreadOpensDirectlyWhenItsSessionIsKnown)
{
    MacNeedsYouEntry* row = entry({liveThread()});
    EXPECT_EQ(row->count(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), u"One thread needs you"_s);
    row->click();
    EXPECT_EQ(openedPage(), MacPanelPage::thread);
    EXPECT_EQ(panel.state.entries().last().invoker, u"needs-you"_s);
    ASSERT_TRUE(threads->selected());
    EXPECT_EQ(threads->selected()->thread, u"t1"_s);
}

TEST_F(MacNeedsYouEntryTest, everyOtherCaseOpensTheNeedsPage)
{
    // The first case holds the live thread that would open directly if alone, but the approval
    // makes the count two. An approval alone counts one, yet there is no waiting thread to open.
    const struct {
        const char* name;
        QJsonArray inbox;
        QJsonArray approvals;
        qsizetype count;
        QString label;
    } cases[] = {
        {"threadAndApproval", {liveThread()}, {approval(ApprovalID, u"t5"_s)}, 2, u"2 threads need you"_s},
        {"unknownSession", {thread(u"t7"_s)}, {}, 1, u"One thread needs you"_s},
        {"approvalAlone", {}, {approval(ApprovalID, u"t5"_s)}, 1, u"One thread needs you"_s},
        {"twoThreads", {liveThread(), thread(u"t2"_s)}, {}, 2, u"2 threads need you"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns to the home page, so the needs page opened by the previous case cannot satisfy
        // this one.
        panel.state.reset(MacPanelPage::home);
        MacNeedsYouEntry* row = entry(c.inbox, c.approvals);
        EXPECT_EQ(row->count(), c.count);
        EXPECT_EQ(row->findChild<SymbolTag*>(u"needs-you-count"_s)->text(), QString::number(c.count));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), c.label);
        row->click();
        EXPECT_EQ(openedPage(), MacPanelPage::needs);
        EXPECT_EQ(panel.state.entries().last().invoker, u"needs-you"_s);
        delete row;
    }
}

TEST_F(MacNeedsYouEntryTest, anExpiredApprovalLeavesTheCountWhenTheRowIsShownAgain)
{
    MacNeedsYouEntry* row = entry({thread(u"t2"_s)}, {approval(ApprovalID, u"t5"_s)});
    EXPECT_EQ(row->count(), 2);
    // Only the clock moves. The count is read right after showing, with no wait for the hub, so
    // the drop from 2 to 1 comes from the row counting again.
    clock.setWallSeconds(1'700'000'060);
    host.hide();
    host.show();
    EXPECT_EQ(row->count(), 1);
}

TEST_F(MacNeedsYouEntryTest, aPinnedPanelShowsTheRowButItTakesNoClicks)
{
    MacNeedsYouEntry* row = entry({thread(u"t2"_s)});
    const QPoint onRow = row->mapTo(&host, row->rect().center());
    // childAt() gives the deepest child and passes over those transparent to the mouse, so getting
    // the row itself means its texts do not catch the click.
    EXPECT_EQ(host.childAt(onRow), row) << "its texts let the click reach it";
    EXPECT_TRUE(MacInteractiveRegions::isInteractive(row));
    panel.state.setPin(true);
    EXPECT_TRUE(row->isVisible());
    // Pinning must take the row out of both the interactive regions and the hit test while it
    // stays visible, and unpinning must restore both.
    EXPECT_FALSE(MacInteractiveRegions::isInteractive(row));
    EXPECT_NE(host.childAt(onRow), row);
    panel.state.setPin(false);
    EXPECT_EQ(host.childAt(onRow), row);
    EXPECT_TRUE(MacInteractiveRegions::isInteractive(row));
}
