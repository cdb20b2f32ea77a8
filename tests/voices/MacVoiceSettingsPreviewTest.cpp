/*
 * Drives voice previews of the settings model against a scripted hub and a fake player: a toggle
 * fetches the voice's sample, hands the bytes to the player to decode, and plays the result. The
 * tests read three values: previewID is set from the toggle on, preview only while a sample plays,
 * and previewIssueID marks the voice whose preview failed. Playback ends only when a test calls
 * finish() on the fake sample. Several tests interrupt this path midway, by a stop, a second
 * toggle or another voice, and check that the late remainder changes nothing.
 */
#include "VoiceSettingsFixture.h"

#include <QSignalSpy>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class MacVoiceSettingsPreviewTest : public VoiceSettingsFixture {
protected:
    MacVoiceSettingsPreviewTest()
    {
        // The body names the requested path, so the bytes that reach the player tell which voice
        // was fetched. Tests that need another answer script the exact path on top of this.
        hub.onPrefix("GET", u"/v1/voices/"_s).answer([](const HubRequest& request) {
            return HubReply::status(200).body("sample of " + request.path.toUtf8(), "audio/mp4");
        });
    }

    static MacVoiceCatalog::Voice voice(const QString& id)
    {
        // The id doubles as the name, and the preview path is built from it in the form the model
        // accepts.
        return MacVoiceCatalog::Voice{id, id, std::nullopt, u"installed"_s,
                                      u"/v1/voices/"_s + id + u"/preview.m4a"_s};
    }

    qsizetype sampleRequests() const
    {
        qsizetype count = 0;
        for (const HubRequest& request : hub.requests())
            count += request.path.endsWith("/preview.m4a"_L1) ? 1 : 0;
        return count;
    }

    // Toggles the voice's preview and waits until it plays or fails.
    void playToEnd(MacVoiceSettingsModel& settings, const QString& id)
    {
        // The voice must not be previewing already, since the toggle would then stop it.
        settings.togglePreview(voice(id));
        // The toggle sets previewID at once, so an unset ID here means a failure and not a preview
        // yet to begin.
        ASSERT_TRUE(TestHub::spinUntil([&] { return settings.preview() || !settings.previewID(); }));
    }
};

}  // namespace

TEST_F(MacVoiceSettingsPreviewTest, aSampleIsFetchedDecodedAndPlayedUntilItEnds)
{
    MacVoiceSettingsModel& settings = loaded();
    playToEnd(settings, u"nova"_s);
    ASSERT_TRUE(settings.preview());
    EXPECT_EQ(settings.previewID(), u"nova"_s);
    // Comparing the whole list also shows that the sample was decoded just once.
    EXPECT_EQ(player->loaded, QList<QByteArray>{"sample of /v1/voices/nova/preview.m4a"});
    // The model passes its limit of sixty seconds on to the player.
    EXPECT_EQ(player->longest, QList<double>{60});
    EXPECT_EQ(player->last()->plays, 1);

    // A regular end clears the preview without a mark; the failed end further down clears it too
    // but marks the voice.
    player->last()->finish(true);
    ASSERT_TRUE(TestHub::spinUntil([&] { return !settings.preview(); }));
    EXPECT_FALSE(settings.previewID());
    EXPECT_FALSE(settings.previewIssueID());

    playToEnd(settings, u"nova"_s);
    player->last()->finish(false);  // the output failed
    ASSERT_TRUE(TestHub::spinUntil([&] { return !settings.preview(); }));
    EXPECT_EQ(settings.previewIssueID(), u"nova"_s);
}

TEST_F(MacVoiceSettingsPreviewTest, theSameControlStopsAndAnotherVoiceTakesOver)
{
    MacVoiceSettingsModel& settings = loaded();
    playToEnd(settings, u"nova"_s);
    // The QPointer turns null when the sample is destroyed, which shows that a stop frees the
    // player and does not just silence it.
    QPointer<FakeSamplePlayer::Sample> first = player->last();
    settings.togglePreview(voice(u"nova"_s));
    EXPECT_FALSE(settings.previewID());
    EXPECT_FALSE(first);  // stopped and gone
    // The stopping toggle must not fetch the sample a second time.
    EXPECT_EQ(sampleRequests(), 1);

    playToEnd(settings, u"nova"_s);
    QPointer<FakeSamplePlayer::Sample> second = player->last();
    // The old player goes right at the toggle, while the new voice's sample is still to be
    // fetched.
    settings.togglePreview(voice(u"wren"_s));
    EXPECT_FALSE(second);
    EXPECT_EQ(settings.previewID(), u"wren"_s);
    ASSERT_TRUE(TestHub::spinUntil([&] { return settings.preview() != nullptr; }));
    EXPECT_EQ(player->loaded.constLast(), "sample of /v1/voices/wren/preview.m4a");
}

namespace {

// Holds back the first call queued to `model` until `ready` holds, so that it arrives late.
class LateCall final : public QObject {
public:
    LateCall(QObject* model, std::function<bool()> ready) : m_model(model), m_ready(std::move(ready))
    {
        // From here the very next call queued to the model is the one held back, so create this
        // object just before the call that is meant to be late.
        m_model->installEventFilter(this);
    }
    // The call went through, late.
    bool delivered() const { return m_delivered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_model || event->type() != QEvent::MetaCall)
            return false;
        // The filter goes first, because the calls sent by hand below, including those that start
        // the other preview, must reach the model unhindered.
        m_model->removeEventFilter(this);
        // Posted events are sent by hand: under the glib dispatcher, a loop nested in the sending
        // of one posted event sends no others.
        EXPECT_TRUE(TestHub::spinUntil([this] {
            QCoreApplication::sendPostedEvents();
            return m_ready();
        }));
        // Returning false lets the held event go on to the model, after everything that `ready`
        // waited for.
        m_delivered = true;
        return false;
    }

private:
    QObject* m_model;
    std::function<bool()> m_ready;
    bool m_delivered = false;
};

}  // namespace

TEST_F(MacVoiceSettingsPreviewTest, aReplacedPlayersLateEndChangesNothing)
{
    MacVoiceSettingsModel& settings = loaded();
    playToEnd(settings, u"nova"_s);
    // The failed end of nova's player is handled only once wren's player plays.
    const LateCall late(&settings, [&] { return settings.preview() != nullptr; });
    player->last()->finish(false);
    // The toggle runs before control returns to the event loop, so the new preview is requested
    // with the old player's end still unhandled.
    settings.togglePreview(voice(u"wren"_s));
    ASSERT_TRUE(TestHub::spinUntil([&] { return late.delivered(); }));
    // If the model did not check which player had ended, the late failure would take down wren's
    // preview and leave a mark.
    EXPECT_EQ(settings.previewID(), u"wren"_s);
    EXPECT_NE(settings.preview(), nullptr);
    EXPECT_FALSE(settings.previewIssueID());
}

TEST_F(MacVoiceSettingsPreviewTest, samplesThatCannotBePlayedMarkTheVoice)
{
    struct Case {
        const char* name;
        std::optional<double> duration;  // none: the sample does not decode
        bool playWorks;
    };
    // Each case alone must fail the preview. Not-a-number needs its own case because every ordered
    // comparison with it is false, so a plain check against the limits could let it through.
    const Case cases[] = {
        {"undecodable", std::nullopt, true},
        {"zeroSeconds", 0.0, true},
        {"sixtyOneSeconds", 61.0, true},
        {"notANumber", std::nan(""), true},
        {"outputRefuses", 2.0, false},
    };
    MacVoiceSettingsModel& settings = loaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->duration = c.duration;
        player->playWorks = c.playWorks;
        // The failure before has cleared previewID, so this toggle starts a new preview of the
        // same voice and does not stop one.
        playToEnd(settings, u"nova"_s);
        EXPECT_FALSE(settings.preview());
        EXPECT_FALSE(settings.previewID());
        EXPECT_EQ(settings.previewIssueID(), u"nova"_s);
    }
    // Exactly sixty seconds play, and a new preview clears the mark, also of another voice.
    player->duration = 60.0;
    player->playWorks = true;
    playToEnd(settings, u"wren"_s);
    EXPECT_TRUE(settings.preview());
    EXPECT_FALSE(settings.previewIssueID());
}

TEST_F(MacVoiceSettingsPreviewTest, fetchFailuresMarkTheVoice)
{
    struct Case {
        const char* name;
        HubReply reply;
        bool reloadsCatalog;
        bool forgetsPairing;
    };
    // The tooLarge case sends a single byte and only declares 2,000,001, and mpegAudio differs
    // from a good answer in its content type.
    const Case cases[] = {
        {"unavailable", HubReply::error(503, u"voice_unavailable"_s, {}), true, false},
        {"mpegAudio", HubReply::status(200).body("x", "audio/mpeg"), false, false},
        {"tooLarge", HubReply::status(200).body("x", "audio/mp4").declaredLength(2'000'001), false, false},
        {"redirected", HubReply::redirect(302, QUrl(u"https://example.com/x.m4a"_s)), false, false},
        {"unauthorized", HubReply::status(401), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back a working state answer in each pass before the settings load.
        hub.on("GET", u"/v1/state"_s).answer([this](const HubRequest&) { return HubReply::json(hubSide.state()); });
        MacVoiceSettingsModel& settings = loaded();
        hub.on("GET", u"/v1/voices/nova/preview.m4a"_s).reply(c.reply);
        // Refused only after loaded(), so that the load still met a hub that accepted the pairing.
        if (c.forgetsPairing)
            hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, {}));
        // Counted after the load, so that only a reload caused by the failed fetch raises it.
        const qsizetype catalogs = hub.requests("GET", u"/v1/voices"_s).size();
        playToEnd(settings, u"nova"_s);
        EXPECT_EQ(settings.previewIssueID(), u"nova"_s);
        EXPECT_TRUE(player->loaded.isEmpty());
        EXPECT_EQ(holdsWhenExpected(c.reloadsCatalog,
                                    [&] { return hub.requests("GET", u"/v1/voices"_s).size() > catalogs; }, 300ms),
                  c.reloadsCatalog);
        EXPECT_EQ(holdsWhenExpected(c.forgetsPairing, [&] { return model->rejectedPairing().has_value(); }, 300ms),
                  c.forgetsPairing);
    }
}

TEST_F(MacVoiceSettingsPreviewTest, aStopDuringTheFetchOrTheDecodingChangesNothing)
{
    MacVoiceSettingsModel& settings = loaded();
    hub.on("GET", u"/v1/voices/nova/preview.m4a"_s).reply(HubReply::status(200).body("s", "audio/mp4").held());
    settings.togglePreview(voice(u"nova"_s));
    // Once the hub holds the request, the stop is sure to fall into the fetch.
    ASSERT_TRUE(hub.waitForHeld(1));
    settings.stopPreview();
    hub.releaseHeld();
    // The condition never holds, so this just runs the event loop for 200 ms and gives the late
    // answer time to do harm.
    TestHub::spinUntil([] { return false; }, 200ms);
    EXPECT_TRUE(player->loaded.isEmpty());
    EXPECT_FALSE(settings.previewID());
    EXPECT_FALSE(settings.previewIssueID());

    player->hold = true;
    settings.togglePreview(voice(u"wren"_s));
    ASSERT_TRUE(TestHub::spinUntil([&] { return player->waiting == 1; }));
    settings.togglePreview(voice(u"wren"_s));
    // The count falls to zero before release() is called, so it was the stop that ended the
    // decoding.
    ASSERT_TRUE(TestHub::spinUntil([&] { return player->waiting == 0; }));
    player->release();
    TestHub::spinUntil([] { return false; }, 100ms);
    EXPECT_TRUE(player->samples.isEmpty());
    EXPECT_FALSE(settings.previewIssueID());
}

TEST_F(MacVoiceSettingsPreviewTest, aPreviewStartsOnlyForTheLoadedPairingOnAReachableHub)
{
    MacVoiceSettingsModel& settings = makeSettings(startHub());
    settings.togglePreview(voice(u"nova"_s));  // nothing loaded yet: no pairing of its own
    EXPECT_FALSE(settings.previewID());
    runTask(settings.load(false));
    MacVoiceCatalog::Voice elsewhere = voice(u"nova"_s);
    elsewhere.preview = u"/v1/voices/nova/preview.mp3"_s;
    // The voice is the same and only the path's ending differs. The refusal comes at the toggle
    // itself, as the ID is unset right after it.
    settings.togglePreview(elsewhere);
    EXPECT_FALSE(settings.previewID());
    TestHub::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(sampleRequests(), 0);
}
