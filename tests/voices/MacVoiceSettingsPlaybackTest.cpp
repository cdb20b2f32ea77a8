#include "VoiceSettingsFixture.h"

#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/VoiceSampleFiles.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The desktop's own decoder and player against a sound server of the test's own: a voice's sample
// from the hub is heard in full and the preview ends by itself, and samples it cannot play mark
// the voice. Qt Multimedia keeps to the first sound server it reached in a process, so each test
// runs in a process of its own.
class MacVoiceSettingsPlaybackTest : public VoiceSettingsFixture {
protected:
    // Voice settings with the desktop's own services, loaded; gives the catalog's voice "nova".
    MacVoiceCatalog::Voice loadedWithDesktopServices()
    {
        MacHubModel& hubModel = startHub();
        settings = std::make_unique<MacVoiceSettingsModel>(&hubModel, MacVoiceSettingsModel::standardServices());
        runTask(settings->load(true));
        const MacVoiceCatalog::Voice nova = hubModel.voiceCatalog()->voices.at(1);
        EXPECT_EQ(nova.id, u"nova"_s);
        return nova;
    }
};

TEST_F(MacVoiceSettingsPlaybackTest, aPreviewIsHeardToItsEndOnTheDefaultOutput)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    VoiceSampleFiles files;
    const QByteArray sample = files.speech(u"Hello, I am Nova."_s);
    ASSERT_FALSE(sample.isEmpty());
    hub.on("GET", u"/v1/voices/nova/preview.m4a"_s).reply(HubReply::status(200).body(sample, "audio/x-m4a"));
    const MacVoiceCatalog::Voice nova = loadedWithDesktopServices();

    ASSERT_TRUE(server.startRecording());
    settings->togglePreview(nova);
    ASSERT_TRUE(waitUntil([&] { return settings->preview() != nullptr; }));
    EXPECT_GT(settings->preview()->duration(), 0.5);
    const QList<qint16> heard = server.recordedUntilHeard(1000);
    const auto loudest = std::max_element(heard.cbegin(), heard.cend(), [](qint16 a, qint16 b) {
        return std::abs(int(a)) < std::abs(int(b));
    });
    ASSERT_NE(loudest, heard.cend());
    EXPECT_GT(std::abs(int(*loudest)), 1000);
    ASSERT_TRUE(waitUntil([&] { return !settings->previewID(); }));
    EXPECT_FALSE(settings->preview());
    EXPECT_FALSE(settings->previewIssueID());
}

TEST_F(MacVoiceSettingsPlaybackTest, samplesTheDecoderCannotPlayMarkTheVoice)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    VoiceSampleFiles files;
    const QByteArray speech = files.speech(u"A sample that goes wrong."_s);
    ASSERT_FALSE(speech.isEmpty());
    QByteArray scrambled = speech;
    for (qsizetype i = 0; i < scrambled.size(); i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    struct Case {
        const char* name;
        QByteArray sample;
    };
    const Case cases[] = {
        {"corrupt", scrambled},
        {"truncated", speech.left(speech.size() / 2)},
        {"zeroSeconds", files.silentEmpty()},
        {"sixtyOneSeconds", files.tone(61)},
    };
    QByteArray served;
    hub.on("GET", u"/v1/voices/nova/preview.m4a"_s).answer([&served](const HubRequest&) {
        return HubReply::status(200).body(served, "audio/mp4");
    });
    const MacVoiceCatalog::Voice nova = loadedWithDesktopServices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.sample.isEmpty());
        served = c.sample;
        settings->togglePreview(nova);
        EXPECT_EQ(settings->previewID(), u"nova"_s);
        ASSERT_TRUE(waitUntil([&] { return !settings->previewID(); }));
        EXPECT_FALSE(settings->preview());
        EXPECT_EQ(settings->previewIssueID(), u"nova"_s);
    }
}

}  // namespace
