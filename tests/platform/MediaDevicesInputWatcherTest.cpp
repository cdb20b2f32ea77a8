#include "platform/MediaDevicesInputWatcher.h"

#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Runs against a sound server of its own, whose default microphone hears a silent sink.
namespace {

TEST(MediaDevicesInputWatcherTest, aLostOrNewDefaultMicrophoneIsToldOnceEachWhileWatching)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    MediaDevicesInputWatcher watcher;
    int changes = 0;
    QObject::connect(&watcher, &InputDeviceWatcher::defaultInputChanged, [&] { ++changes; });
    const auto toldOnce = [&](int expected) {
        EXPECT_TRUE(waitUntil([&] { return changes >= expected; }));
        // Not again at every later look at the list.
        EXPECT_FALSE(spinUntil([&] { return changes > expected; }, 1200ms));
    };

    ASSERT_TRUE(server.unplugMicrophones());
    EXPECT_FALSE(spinUntil([&] { return changes > 0; }, 1200ms)) << "nobody asked to watch";

    // Watching starts from the default of that moment: no microphone at all.
    watcher.setWatching(true);
    ASSERT_TRUE(server.plugMicrophone(u"corvane_test_headset"_s));
    toldOnce(1);
    ASSERT_TRUE(server.unplugMicrophones());
    toldOnce(2);

    watcher.setWatching(false);
    ASSERT_TRUE(server.plugMicrophone(u"corvane_test_headset"_s));
    EXPECT_FALSE(spinUntil([&] { return changes > 2; }, 1200ms)) << "no longer watching";
}

}  // namespace
