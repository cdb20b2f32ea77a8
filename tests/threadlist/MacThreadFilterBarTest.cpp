/*
 * Checks the filter bar above the thread list: which filters it shows, what their menus offer and
 * how it lays them out. The first test calls the bar's static rules directly; the others show the
 * whole threads page against a scripted hub. Choices made in the bar go to the history or the
 * threads model, and the bar then follows that model, so the tests act on a widget, wait or
 * settle, and read both sides. Triggered menu items must survive such updates.
 */
#include "threadlist/MacThreadFilterBar.h"

#include "ThreadsPageFixture.h"
#include "design/MacButton.h"
#include "threadlist/MacArchiveFilterControl.h"
#include "threadlist/detail/FilterButtons.h"
#include "shell/MacInteractiveRegions.h"

#include <QMenu>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace pagejson;

namespace {

// The time of the newest row; others are set a second or two before it to fix their order.
constexpr double At = 1'699'999'000;

// Without a value for start the key is left out of the record, which is not the same as false:
// such a machine is not marked read-only.
QJsonObject machine(const QString& origin, const QString& name, bool online, std::optional<bool> start = std::nullopt)
{
    QJsonObject made = historyjson::machine(origin, name);
    made.insert(u"online"_s, online);
    if (start)
        made.insert(u"start"_s, *start);
    return made;
}

class MacThreadFilterBarTest : public ThreadsPageFixture {
protected:
    void serveMachineList(const QJsonArray& list)
    {
        hub.on("GET", u"/v1/machines"_s).reply(HubReply::json(historyjson::machines(list)));
    }
    // Read from the page on each call, so it follows whichever page the fixture holds.
    MacThreadFilterBar* bar() const { return pageView->filterBar(); }
};

}  // namespace

// A filter shows when it has something to filter or when it is not at its default. The second half
// keeps the way back: with archived chosen and archives unsupported, hiding the control would
// leave the user stuck in that view.
TEST_F(MacThreadFilterBarTest, showsOnlyWhatApplies)
{
    struct Case {
        const char* name;
        qsizetype machines;
        bool supported;
        MacThreadHistoryModel::ArchiveFilter filter;
        AgentThreadFilter agents;
        int agentCount;
        bool bar;
    };
    using Archive = MacThreadHistoryModel::ArchiveFilter;
    const Case cases[] = {
        {"nothingToFilter", 0, false, Archive::active, AgentThreadFilter::hideAgents, 0, false},
        {"agentThreadsAlone", 0, false, Archive::active, AgentThreadFilter::hideAgents, 2, true},
        {"archivedWhileUnsupported", 0, false, Archive::archived, AgentThreadFilter::hideAgents, 0, true},
        {"onlyAgentsWithNone", 0, false, Archive::active, AgentThreadFilter::onlyAgents, 0, true},
        {"aMachine", 1, false, Archive::active, AgentThreadFilter::hideAgents, 0, true},
        {"supported", 0, true, Archive::active, AgentThreadFilter::hideAgents, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected value is worked out from the case. With no agents but onlyAgents chosen, 0
        // > 0 is false and the second half makes it true.
        EXPECT_EQ(MacThreadFilterBar::showsAgentFilter(c.agents, c.agentCount),
                  c.agentCount > 0 || c.agents != AgentThreadFilter::hideAgents);
        const bool archive = MacThreadFilterBar::showsArchiveFilter(c.supported, c.filter);
        EXPECT_EQ(archive, c.supported || c.filter != Archive::active);
        // The bar column is the union of the three parts: a machine, the archive filter or the
        // agent filter is enough.
        EXPECT_EQ(c.machines > 0 || archive || MacThreadFilterBar::showsAgentFilter(c.agents, c.agentCount), c.bar);
    }
    // A machine at its defaults counts as offline but not as read-only, so the title starts with a
    // single remark.
    MachineInfo studio;
    studio.name = u"Studio"_s;
    EXPECT_EQ(MacThreadFilterBar::machineItemTitle(studio), u"Studio (Offline)"_s);
    studio.start = false;
    EXPECT_EQ(MacThreadFilterBar::machineItemTitle(studio), u"Studio (Offline, Read-only)"_s);
    studio.online = true;
    studio.start = true;
    EXPECT_EQ(MacThreadFilterBar::machineItemTitle(studio), u"Studio"_s);
}

TEST_F(MacThreadFilterBarTest, oneMachineIsALabelAndTwoAreAMenu)
{
    serveThreads({row(u"t1"_s, At)});
    showPage();
    EXPECT_TRUE(bar()->machineLabel()->isVisibleTo(&host));
    EXPECT_FALSE(bar()->machineMenu()->isVisibleTo(&host));
    EXPECT_EQ(bar()->machineLabel()->name(), u"Studio"_s);
    // A plain label, so it must not count as one of the window's interactive regions.
    EXPECT_FALSE(MacInteractiveRegions::isInteractive(bar()->machineLabel()));

    // Replaces the single machine; the reload below is what brings the new list to the bar.
    serveMachineList({machine(u"studio"_s, u"Studio"_s, false), machine(u"box"_s, u"Box"_s, true, false)});
    runTask(threads->history().reload());
    settle();
    MachineMenuButton* menu = bar()->machineMenu();
    ASSERT_TRUE(menu->isVisibleTo(&host));
    EXPECT_FALSE(bar()->machineLabel()->isVisibleTo(&host));
    EXPECT_EQ(menu->objectName(), u"history-machine"_s);
    EXPECT_EQ(menu->accessibleName(), u"Machine"_s);
    const QList<QAction*> items = menu->menu()->actions();
    // All devices, a separator, then the machines in the hub's order, so machine n, counted from
    // 0, is item n + 2.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), u"All devices"_s);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), u"Studio (Offline)"_s);
    EXPECT_EQ(items[3]->text(), u"Box (Read-only)"_s);
    // Which scope the page begins with is not the point here; title and check mark have to agree
    // with it either way.
    const bool all = threads->history().scope().isAll();
    EXPECT_EQ(menu->title(), all ? u"All devices"_s : u"Studio"_s);
    EXPECT_EQ(items[0]->isChecked(), all);

    // Choosing a machine goes through the history model; the menu keeps its items as it changes.
    const QList<QPointer<QAction>> kept(items.cbegin(), items.cend());
    items[3]->trigger();
    // The scope changes through the model and not at the click, hence the wait before the title is
    // read.
    ASSERT_TRUE(waitUntil([&] { return threads->history().scope().machine == u"box"_s; }));
    settle();
    EXPECT_EQ(menu->title(), u"Box"_s);
    EXPECT_EQ(menu->symbol(), u"laptopcomputer"_s);
    for (qsizetype index = 0; index < kept.size(); ++index)
        EXPECT_EQ(menu->menu()->actions().value(index), kept[index].data()) << "item " << index;
    EXPECT_TRUE(menu->menu()->actions()[3]->isChecked());
    EXPECT_FALSE(menu->menu()->actions()[0]->isChecked());
    menu->menu()->actions()[0]->trigger();
    ASSERT_TRUE(waitUntil([&] { return threads->history().scope().isAll(); }));
    settle();
    EXPECT_EQ(menu->title(), u"All devices"_s);
    EXPECT_EQ(menu->symbol(), u"rectangle.stack"_s);
}

// A machine's name is the hub's text: its "&" is an ampersand in the menu, not an Alt mnemonic.
TEST_F(MacThreadFilterBarTest, aMachinesNameIsReadAsWrittenInTheMenu)
{
    serveThreads({row(u"t1"_s, At)});
    // Two machines, since a single one would be a label without a menu.
    serveMachineList({machine(u"studio"_s, u"R&D"_s, true), machine(u"box"_s, u"Box"_s, true)});
    showPage();
    runTask(threads->history().reload());
    settle();
    const QList<QAction*> items = bar()->machineMenu()->menu()->actions();
    ASSERT_EQ(items.size(), 4);
    // Qt reads a doubled ampersand in an action's text as one literal character; a single one
    // would underline the D and make it a mnemonic.
    EXPECT_EQ(items[2]->text(), u"R&&D"_s) << "shown as R&D";
    EXPECT_TRUE(QKeySequence::mnemonic(items[2]->text()).isEmpty()) << "no Alt+D";
}

TEST_F(MacThreadFilterBarTest, agentFilterTogglesAndOffersItsMenu)
{
    // The ids with "thread:subagent:" count as agent threads and t1 does not, which gives the
    // count of 2 below.
    serveThreads({row(u"t1"_s, At), row(u"thread:subagent:1"_s, At - 1), row(u"thread:subagent:2"_s, At - 2)});
    showPage();
    AgentFilterButton* agents = bar()->agentFilter();
    ASSERT_TRUE(agents->isVisibleTo(&host));
    EXPECT_EQ(agents->text(), u"Agents"_s);
    EXPECT_EQ(agents->count(), 2);
    EXPECT_FALSE(agents->isActive());
    EXPECT_EQ(agents->accessibleName(), u"AI agent threads"_s);
    EXPECT_EQ(agents->accessibleDescription(), u"Hidden"_s);
    EXPECT_EQ(agents->toolTip(), u"AI-created agent threads are hidden (2). Click to view them, or right-click for options."_s);

    // With agents hidden, a click shows agent threads alone; mixing them with the others takes the
    // menu.
    QTest::mouseClick(agents, Qt::LeftButton);
    settle();
    EXPECT_EQ(threads->agentFilter(), AgentThreadFilter::onlyAgents);
    EXPECT_TRUE(agents->isActive());
    EXPECT_EQ(agents->accessibleDescription(), u"Showing"_s);

    // The menu marks the current choice; "Mix with main threads" reads "With agents".
    QList<QAction*> items = bar()->agentMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[1]->icon().isNull());
    EXPECT_TRUE(items[0]->icon().isNull());
    const QList<QPointer<QAction>> kept(items.cbegin(), items.cend());
    items[2]->trigger();
    settle();
    EXPECT_EQ(threads->agentFilter(), AgentThreadFilter::includeAgents);
    EXPECT_EQ(agents->text(), u"With agents"_s);
    // The list is fetched again, because the one above is a copy and would not show a rebuilt
    // menu.
    items = bar()->agentMenu()->actions();
    for (qsizetype index = 0; index < kept.size(); ++index)
        EXPECT_EQ(items.value(index), kept[index].data()) << "the menu keeps its items, item " << index;
    EXPECT_FALSE(items[2]->icon().isNull());
    EXPECT_TRUE(items[1]->icon().isNull());
    // From the mixed view a click goes to hidden, not to agents alone: a click on an active filter
    // turns it off.
    QTest::mouseClick(agents, Qt::LeftButton);
    settle();
    EXPECT_EQ(threads->agentFilter(), AgentThreadFilter::hideAgents);
}

TEST_F(MacThreadFilterBarTest, archiveFilterAsksTheHistoryAndRowsFollowTheWidth)
{
    // One agent thread is enough to bring up the agent filter, which the two-row layout needs.
    serveThreads({row(u"thread:subagent:1"_s, At)});
    showPage();
    MacArchiveFilterControl* archive = bar()->archiveFilter();
    ASSERT_TRUE(archive->isVisibleTo(&host)) << "the hub answered the history, so archives are supported";
    EXPECT_TRUE(archive->segment(MacThreadHistoryModel::ArchiveFilter::active)->isSelected());
    QTest::mouseClick(archive->segment(MacThreadHistoryModel::ArchiveFilter::archived), Qt::LeftButton);
    // The history model changes its filter after asking the hub, so the segment is read after the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return threads->history().filter() == MacThreadHistoryModel::ArchiveFilter::archived; }));
    settle();
    EXPECT_TRUE(archive->segment(MacThreadHistoryModel::ArchiveFilter::archived)->isSelected());
    EXPECT_EQ(archive->segment(MacThreadHistoryModel::ArchiveFilter::all)->objectName(), u"history-filter-all"_s);

    // Wide enough for all: one row; too narrow: the agent filter alone on a second row.
    host.resize(520, 640);
    settle();
    EXPECT_FALSE(bar()->isTwoRows());
    EXPECT_EQ(bar()->agentFilter()->y(), bar()->machineLabel()->y());
    // Kept as the measure for both the taller two-row bar and the return to one row at the end.
    const int oneRow = bar()->height();
    host.resize(240, 640);
    settle();
    EXPECT_TRUE(bar()->isTwoRows());
    EXPECT_GT(bar()->agentFilter()->y(), bar()->machineLabel()->y());
    EXPECT_EQ(bar()->agentFilter()->x(), 0);
    EXPECT_GT(bar()->height(), oneRow);
    // QRect::right() is the last column inside the rectangle: in a bar 240 wide, a control flush
    // with the edge has its right at 239.
    EXPECT_EQ(archive->geometry().right(), bar()->width() - 1);

    // Without the agent filter the bar keeps one row at any width; the machine's name gives way.
    serveThreads({row(u"main"_s, At)});
    runTask(threads->history().refresh());
    settle();
    ASSERT_FALSE(bar()->agentFilter()->isVisibleTo(&host));
    EXPECT_FALSE(bar()->isTwoRows());
    // The same height as at 520, so the narrow bar has given back the space of the second row.
    EXPECT_EQ(bar()->height(), oneRow);
}
