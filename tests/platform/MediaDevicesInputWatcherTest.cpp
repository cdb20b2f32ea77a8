#include "platform/MediaDevicesInputWatcher.h"

#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Runs against a sound server of its own, whose default microphone hears a silent sink.
namespace {

TEST(MediaDevicesInputWatcherTest, aLostOrNewDefaultMicrophoneIsToldOnceEach)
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
    toldOnce(1);
    ASSERT_TRUE(server.plugMicrophone(u"corvane_test_headset"_s));
    toldOnce(2);
}

}  // namespace
