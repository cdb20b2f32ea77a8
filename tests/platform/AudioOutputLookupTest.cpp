#include "platform/AudioOutputLookup.h"

#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/WaitUntil.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool listed(const QList<QAudioDevice>& devices, const QString& description)
{
    return std::ranges::any_of(devices, [&](const QAudioDevice& device) { return device.description() == description; });
}

// Runs against a sound server of its own, whose one output is a silent sink.
TEST(AudioOutputLookup, findsOutputsByPartOfTheirNameAndNeverAnInput)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    const QString codec = u"USB Audio CODEC"_s;

    ASSERT_TRUE(server.addInput(u"usb_in"_s, codec));
    ASSERT_TRUE(waitUntil([&] { return listed(QMediaDevices::audioInputs(), codec); }));
    EXPECT_EQ(findOutputDevice(u"usb"_s), std::nullopt) << "an input of that name is no output";

    ASSERT_TRUE(server.addOutput(u"usb_out"_s, codec));
    ASSERT_TRUE(waitUntil([&] { return listed(QMediaDevices::audioOutputs(), codec); }));
    EXPECT_EQ(findOutputDevice(u"usb"_s), QByteArray("usb_out"));
    EXPECT_EQ(findOutputDevice(u"audio codec"_s), QByteArray("usb_out"));
    EXPECT_EQ(findOutputDevice(u"USB"_s), std::nullopt) << "the query is compared as given, with lower-cased names";
    EXPECT_EQ(findOutputDevice(u"bluetooth"_s), std::nullopt);
}

}  // namespace
