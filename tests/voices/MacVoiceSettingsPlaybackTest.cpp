#include "VoiceSettingsFixture.h"

#include "support/PrivateSoundServer.h"
#include "support/VoiceSampleFiles.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The desktop's own decoder and player, against the suite's sound server: a voice's sample from the
// hub is heard in full and the preview ends by itself. The only test of this binary that reaches
// Qt Multimedia, which keeps to the first sound server it reached in a process.
class MacVoiceSettingsPlaybackTest : public VoiceSettingsFixture {};

TEST_F(MacVoiceSettingsPlaybackTest, aPreviewIsHeardToItsEndOnTheDefaultOutput)
{
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    VoiceSampleFiles files;
    const QByteArray sample = files.speech(u"Hello, I am Nova."_s);
    ASSERT_FALSE(sample.isEmpty());
    hub.on("GET", u"/v1/voices/nova/preview.m4a"_s).reply(HubReply::status(200).body(sample, "audio/x-m4a"));

    MacHubModel& hubModel = startHub();
    settings = std::make_unique<MacVoiceSettingsModel>(&hubModel, MacVoiceSettingsModel::standardServices());
    runTask(settings->load(true));
    const MacVoiceCatalog::Voice nova = hubModel.voiceCatalog()->voices.at(1);
    ASSERT_EQ(nova.id, u"nova"_s);

    ASSERT_TRUE(server.startRecording());
    settings->togglePreview(nova);
    ASSERT_TRUE(waitUntil([&] { return settings->preview() != nullptr; }));
    const double duration = settings->preview()->duration();
    EXPECT_GT(duration, 0.5);
    const QList<qint16> heard = server.recorded(std::chrono::milliseconds(int(duration * 1000)));
    const auto loudest = std::max_element(heard.cbegin(), heard.cend(), [](qint16 a, qint16 b) {
        return std::abs(int(a)) < std::abs(int(b));
    });
    ASSERT_NE(loudest, heard.cend());
    EXPECT_GT(std::abs(int(*loudest)), 1000);
    ASSERT_TRUE(waitUntil([&] { return !settings->previewID(); }));
    EXPECT_FALSE(settings->preview());
    EXPECT_FALSE(settings->previewIssueID());
}

}  // namespace
