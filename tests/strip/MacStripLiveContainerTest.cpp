/*
 * Builds the container over a hub model and looks at the live view it sets up, from outside
 * through liveView(). One test follows sessions from the hub into the view; the other checks what
 * the view holds before anything has played. The fixture supplies the talk controller and strip
 * model that the container works with.
 */
#include "strip/MacStripLiveContainer.h"

#include "live/MacHubModelHarness.h"
#include "live/MacLocalPlayback.h"
#include "support/SpeakerAgentFiles.h"
#include "speaker/MacGlowVisualModel.h"
#include "strip/MacStripLiveView.h"
#include "strip/MacStripModel.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadsModel.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

class MacStripLiveContainerTest : public MacHubModelFixture {
protected:
    MacPushToTalk talk{defaults, clock, clock};
    MacStripModel strip;
};

TEST_F(MacStripLiveContainerTest, theViewGetsTheHubsSessionsWithTheHistoryAsTheyArrive)
{
    // The pairing must be stored before the model is made, so that start() has a hub to connect
    // to.
    store.stored = hubPairing();
    MacHubModel& hubModel = makeModel();
    MacThreadsModel threads(hubModel);
    MacStripLiveContainer container(hubModel, talk, threads, strip, {clock, clock}, [] { return false; });
    const MacStripLiveView& live = container.liveView();
    // Nothing has been fetched yet; the sessions may appear only after start().
    EXPECT_TRUE(live.extraSessions().isEmpty());

    runTask(hubModel.start());
    ASSERT_TRUE(TestHub::spinUntil([&] { return !live.extraSessions().isEmpty(); }));
    ASSERT_EQ(live.extraSessions().size(), 1);
    EXPECT_EQ(live.extraSessions().first().thread, u"t1"_s);
}

TEST_F(MacStripLiveContainerTest, theViewStartsWithADarkGlowAndTheSpeakerAgentsMeterFolder)
{
    const QString home = QDir::homePath();
    const QString root = home + u"/speaker-agent"_s;
    ASSERT_TRUE(QDir().mkpath(root));
    // Points the agent's unit file at root, which is where the container learns the meter folder
    // from.
    writeUnit(home, unitRunning(root));
    MacHubModel& hubModel = makeModel();
    MacThreadsModel threads(hubModel);
    MacStripLiveContainer container(hubModel, talk, threads, strip, {clock, clock}, [] { return false; });
    const MacStripLiveView& live = container.liveView();

    EXPECT_EQ(live.meterRoot(), root);
    EXPECT_EQ(live.glowContext(), MacGlowContext());
    EXPECT_FALSE(live.glowVisuals().hasActivePools());
    EXPECT_EQ(live.glowVisuals().pools(), MacGlowState::Pools{});
    // The unit lies in the process's home folder, which outlives the test; left there, it would
    // tell later tests of an agent.
    QFile::remove(unitPath(home));
}

}  // namespace
