/*
 * Renders the whole panel on its threads page in several looks, with the local test hub supplying
 * the content, then compares and saves the pictures. A test starts the models, sets what the hub
 * serves and hands renderLooks a list of looks; for each look it builds two panels in turn through
 * makeRoot and draws them with picture. The panels share the fixture's models, appearance settings
 * and panel state, so a filter or query set for one stays until the test resets it.
 */
#include "ThreadsPageFixture.h"
#include "support/AccessibleNames.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "panelroot/MacPanelRoot.h"
#include "speaker/MacGlowVisualModel.h"
#include "support/FakeAppearanceSource.h"
#include "support/RenderScene.h"
#include "talk/MacPushToTalk.h"
#include "threadlist/MacThreadFilterBar.h"
#include "threadlist/MacThreadListStates.h"

#include <QDateTime>
#include <QImage>

using namespace Qt::StringLiterals;
using namespace pagejson;

namespace {

// Rows were active minutes to days before now: their ages read as the history reckons them.
const double At = double(QDateTime::currentSecsSinceEpoch());

// A picture's look: colour scheme, glass or solid surfaces, UI scale in percent and panel width.
struct Look {
    const char* name;
    ColourScheme scheme;
    bool solid;
    int scale;
};
constexpr Look EveryLook[] = {
    {"glass-dark", ColourScheme::dark, false, 100},   {"glass-light", ColourScheme::light, false, 100},
    {"solid-dark", ColourScheme::dark, true, 100},    {"solid-light", ColourScheme::light, true, 100},
    {"glass-dark-80", ColourScheme::dark, false, 80}, {"solid-light-135", ColourScheme::light, true, 135},
};
constexpr Look TwoLooks[] = {
    {"glass-dark", ColourScheme::dark, false, 100},
    {"solid-light", ColourScheme::light, true, 100},
};

// Pictures of the threads page in the panel, written to renders/threadlist/ for review. Each is
// taken of a panel built in the other colour scheme and switched to its own, which must look as one
// built in that scheme.
class ThreadsPageRenderTest : public ThreadsPageFixture {
protected:
    ThreadsPageRenderTest()
    {
        // Without motion no fade is half done when a picture is taken.
        appearance.setFlag(MacAppearanceFlag::lowResource, true);
        appearance.setGlassTheme(MacGlassTheme::frostedDark);
        // The rows' times count back from At, so on this clock the row at At - 30 is 150 seconds
        // old, and the approval at At + 600 still has 480 seconds to go.
        clock.setWallSeconds(At + 120);
    }

    // The scheme is passed apart from the look, so that a panel can be built in the opposite
    // scheme with the same surfaces and scale.
    void setLook(const Look& look, ColourScheme scheme)
    {
        SystemAppearance desktop{scheme};
        desktop.reduceTransparency = look.solid;
        source.set(desktop);
        appearance.setUIScalePercent(look.scale);
        QCoreApplication::processEvents();
    }

    // arrange: what the test does once the page shows; waitForLoads: the history's loads end first.
    std::unique_ptr<MacPanelRoot> makeRoot(int width, const std::function<void(QWidget&)>& arrange, bool waitForLoads)
    {
        auto root = std::make_unique<MacPanelRoot>(MacPanelRoot::Models{*model, talk, panelState, *threads, *attention},
                                                   MacPanelRoot::Services{appearance, system, clock, clock}, glow,
                                                   MacPanelRoot::Options());
        root->resize(width, 760);
        root->show();
        // panelState outlives each root, so every build is put back on the threads page before
        // that page is looked up.
        panelState.reset(MacPanelPage::threads);
        QCoreApplication::processEvents();
        EXPECT_TRUE(root->findChild<MacThreadsPage*>());
        if (waitForLoads)
            settle();
        // Runs on a page that already shows, so its changes arrive as live updates; the event
        // turns below let them land before the picture.
        arrange(*root);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        // Every control a screen reader reaches has a name and a role.
        expectEveryControlNamed(root.get());
        return root;
    }

    static QImage picture(QWidget& root)
    {
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        RenderDesktop desktop;
        desktop.resize(root.size());
        desktop.render(&image);
        // DrawChildren alone leaves out the root's own window background, which could otherwise
        // cover the desktop just painted.
        root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    void renderLooks(const QString& name, const auto& looks, int width,
                     const std::function<void(QWidget&)>& arrange = [](QWidget&) {}, bool waitForLoads = true)
    {
        for (const Look& look : looks) {
            SCOPED_TRACE(look.name);
            const QString file = name + u'-' + QString::fromLatin1(look.name);
            setLook(look, otherScheme(look.scheme));
            std::unique_ptr<MacPanelRoot> switched = makeRoot(width, arrange, waitForLoads);
            setLook(look, look.scheme);
            const QImage shown = picture(*switched);
            // The first panel goes before the second is built, since both would work on the same
            // panelState and models.
            switched.reset();
            std::unique_ptr<MacPanelRoot> fresh = makeRoot(width, arrange, waitForLoads);
            EXPECT_TRUE(sameAsBuiltInScheme(shown, picture(*fresh), u"threadlist"_s, file));
            EXPECT_TRUE(shown.save(renderFolder(u"threadlist"_s) + u'/' + file + u".png"_s));
            // Two blank panels would match each other, so the picture must also hold more than 50
            // colours.
            EXPECT_GT(distinctColours(shown), 50);
        }
    }

    // Two machines, threads in every state, an unreadable live session and what needs the user.
    void serveEveryState()
    {
        hub.on("GET", u"/v1/machines"_s)
            .reply(HubReply::json(historyjson::machines(
                {historyjson::machine(u"studio"_s, u"Studio"_s),
                 QJsonObject{{u"origin"_s, u"box"_s}, {u"name"_s, u"Build-Box"_s}, {u"online"_s, false},
                             {u"z5"_s, true}, {u"platform"_s, u"linux"_s}}})));
        // This page names a next cursor, c1, for which nothing is served; the fixture answers that
        // read with an empty page and no further cursor, so the list ends there.
        serveThreads({row(u"t1"_s, At - 30, u"Refactor the event stream"_s, {{u"phase"_s, u"working"_s}, {u"pinned"_s, true}}),
                      row(u"t2"_s, At - 400, u"Release notes for 0.9"_s, {{u"phase"_s, u"needs"_s}, {u"agent"_s, u"claude"_s}, {u"model"_s, u"opus"_s}}),
                      row(u"t3"_s, At - 4000, u"Fix the flaky login test"_s, {{u"phase"_s, u"idle"_s}}),
                      row(u"thread:subagent:4"_s, At - 5000, u"Fix the flaky login test"_s, {{u"phase"_s, u"finished"_s}, {u"parent"_s, u"t3"_s}}),
                      row(u"t5"_s, At - 90'000, u"Archive the old builds"_s, {{u"phase"_s, u"idle"_s}, {u"archived"_s, true}})},
                     u"c1"_s);
        serveThreads({row(u"b1"_s, At - 7200, u"Nightly build"_s, {{u"agent"_s, u"gemini"_s}, {u"model"_s, u"gemini-2.5-pro"_s}})},
                     {}, {}, u"box"_s);
        // startModels registers an empty session list for this path, so it has to run before this
        // function, not after.
        hub.on("GET", u"/v1/sessions"_s)
            .reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{QJsonObject{
                {u"origin"_s, u"studio"_s}, {u"thread"_s, u"live-1"_s}, {u"label"_s, u"Investigate the memory spike"_s},
                {u"agent"_s, u"local"_s}, {u"machine"_s, u"Studio"_s}, {u"ago"_s, 50}, {u"readable"_s, false},
                {u"updated_at"_s, At - 10}}}}}));
        serveInbox({attentionjson::thread(u"t2"_s)});
        serveApprovals({attentionjson::approval(u"0123456789abcdef0123456789abcdef"_s, u"t1"_s, At + 600)});
        runTask(model->refreshSessions());
        runTask(attention->refresh());
    }

    // Declared before system, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    FakeAppearanceSource source{SystemAppearance{ColourScheme::dark}};
    MacApplicationAppearance system{source};
    MacAppearancePreferences appearance{defaults};
    MacPushToTalk talk{defaults, clock, clock};
    MacPanelState panelState{MacPanelPage::home, clock, clock};
    MacGlowVisualModel glow;
};

}  // namespace

TEST_F(ThreadsPageRenderTest, rowsInEveryState)
{
    startModels();
    serveEveryState();
    threads->setAgentFilter(AgentThreadFilter::includeAgents);
    renderLooks(u"rows"_s, EveryLook, 420);
}

TEST_F(ThreadsPageRenderTest, filterBarInTwoRows)
{
    startModels();
    serveEveryState();
    threads->setAgentFilter(AgentThreadFilter::onlyAgents);
    // The width of 300 is what makes the bar wrap. The check sits in arrange, so it is made on
    // both panels of each look.
    renderLooks(u"filters-two-rows"_s, TwoLooks, 300, [](QWidget& root) {
        auto* bar = root.findChild<MacThreadFilterBar*>();
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isTwoRows());
    });
}

TEST_F(ThreadsPageRenderTest, emptyStates)
{
    startModels();
    // No threads at all.
    renderLooks(u"state-no-threads"_s, TwoLooks, 420);
    // Agent threads only, all hidden; then none with agent threads only; then a search that finds nothing.
    serveThreads(agentRows(0, 3, At));
    // New rows at the hub do not reach the model by themselves; the refresh makes the history read
    // them before any panel is built.
    runTask(threads->history().refresh());
    renderLooks(u"state-hidden-agents"_s, TwoLooks, 420);
    serveThreads({row(u"main"_s, At)});
    runTask(threads->history().refresh());
    renderLooks(u"state-no-agents"_s, TwoLooks, 420, [&](QWidget&) { threads->setAgentFilter(AgentThreadFilter::onlyAgents); });
    // Undoes the filter on the shared model, or the search below would run with agent threads
    // only.
    threads->setAgentFilter(AgentThreadFilter::hideAgents);
    renderLooks(u"state-no-match"_s, TwoLooks, 420, [&](QWidget&) { threads->setQuery(u"deploy"_s); });
    threads->setQuery({});
    // Loading, with the history's first read held.
    serveThreads({});
    runTask(threads->history().refresh());
    // The fixture clears this flag on the first history read it holds, so it is set after the
    // refresh above, which would otherwise take the hold meant for the reload.
    holdNextThreads = true;
    const AsyncTask held = AsyncTask::start("held history read", [history = &threads->history()](CancelToken token) {
        return history->reload(std::move(token));
    });
    // The reload must have reached the hub before a panel is built, so that the held read is this
    // one.
    ASSERT_TRUE(hub.waitForHeld(1));
    // The final false skips settle, which waits for the history to stop loading and would fail
    // while the read is held.
    renderLooks(u"state-loading"_s, TwoLooks, 420, [](QWidget& root) {
        auto* states = root.findChild<MacThreadListStates*>();
        ASSERT_TRUE(states);
        EXPECT_EQ(states->state(), MacThreadListStates::State::loading);
    }, false);
    hub.releaseHeld();
    // The task works through a pointer to the fixture's history, so it has to end before the
    // fixture is torn down.
    EXPECT_TRUE(waitUntil([&] { return held.isFinished(); }));
}
