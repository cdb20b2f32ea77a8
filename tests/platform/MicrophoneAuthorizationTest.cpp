#include "platform/MicrophoneAuthorization.h"

#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Against a sound server of its own: allowed while a microphone exists, not yet asked otherwise.
TEST(MicrophoneAuthorizationTest, isAllowedExactlyWhileAMicrophoneExists)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    const auto status = [] { return MicrophoneAuthorization(microphoneAuthorizationStatus()); };

    ASSERT_TRUE(server.unplugMicrophones());
    EXPECT_TRUE(waitUntil([&] { return status() == MicrophoneAuthorization::notDetermined; }));
    ASSERT_TRUE(server.plugMicrophone(u"corvane_test_headset"_s));
    EXPECT_TRUE(waitUntil([&] { return status() == MicrophoneAuthorization::authorized; }));
}

}  // namespace
