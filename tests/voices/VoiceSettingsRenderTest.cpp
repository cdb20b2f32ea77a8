// Renders the Voices section in its states, light and dark, at UI scale 0.8 and 1.35, on solid and
// glass surfaces, into the build folder (renders/voices) for a reviewer to look at.

#include "VoiceViewFixture.h"

#include "design/MacEnvironmentKeys.h"
#include "threadlist/ThreadViewLooks.h"
#include "voices/MacSpeechSettingsRows.h"

#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// One call to renderAll saves eight images, 2 schemes x 2 scales x 2 surfaces, of whatever the
// models hold at that moment. A test therefore brings the models into a state first and renders
// afterwards, and the order of its steps matters because later states build on earlier ones.
class VoiceSettingsRenderTest : public VoiceViewFixture {
protected:
    VoiceSettingsRenderTest()
    {
        MacEnvironment::write<MacLowResourceKey>(&host, true);  // the progress glyph holds still
        // The width stays put in every look, so only the height has to follow the content.
        host.setFixedWidth(400);
    }

    // The first settling lets pending changes reach the layout, so that sizeHint() speaks for the
    // current content; the second lets the new height reach the children before a picture is
    // taken.
    void fitHost()
    {
        settleLayout();
        host.setFixedHeight(host.sizeHint().height());
        settleLayout();
    }

    // Checks that the section follows a scheme switch, then saves every look as
    // renders/voices/voices-<state>-<scheme>-<80|135>-<solid|glass>.png.
    void renderAll(const QString& state)
    {
        using namespace ThreadViewLooks;
        const MacPaletteColour& ground = MacPalette::surface;
        provide(host, ColourScheme::dark, 1, false);
        fitHost();
        // This picture is the yardstick for the scheme check. The host then goes to light and back
        // to dark, and a widget that kept a light colour would make the second dark picture
        // differ. Scale stays 1 throughout, so the fitted height still holds.
        const QImage built = picture(host, false, ground);
        provide(host, ColourScheme::light, 1, false);
        provide(host, ColourScheme::dark, 1, false);
        EXPECT_TRUE(sameAsBuiltInScheme(picture(host, false, ground), built, u"voices"_s, state));
        const QString folder = renderFolder(u"voices"_s);
        for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
            for (const double scale : {0.8, 1.35}) {
                for (const bool glass : {false, true}) {
                    provide(host, scheme, scale, glass);
                    // The height fitted at 0.8 need not hold the content at 1.35, so each look is
                    // fitted anew.
                    fitHost();
                    const QImage image = picture(host, glass, ground);
                    // The first look of the state "closed" becomes
                    // voices-closed-light-80-solid.png.
                    const QString file = folder
                        + u"/voices-%1-%2-%3-%4.png"_s.arg(state,
                                                          scheme == ColourScheme::dark ? u"dark"_s : u"light"_s,
                                                          scale < 1 ? u"80"_s : u"135"_s,
                                                          glass ? u"glass"_s : u"solid"_s);
                    EXPECT_TRUE(image.save(file)) << qPrintable(file);
                    // A blank picture would save without complaint; a count of colours above 20
                    // shows that something was drawn.
                    EXPECT_GT(distinctColours(image), 20);
                }
            }
        }
    }
};

}  // namespace

TEST_F(VoiceSettingsRenderTest, rendersTheSectionInEachState)
{
    // The hub's side is filled in before loaded(), so that the first state rendered already has
    // agents with their own voices, an accent with a non-ASCII dot and a retired voice.
    hubSide.byAgent = QJsonObject{{u"codex"_s, u"nova"_s}, {u"claude"_s, u"quill"_s}};
    QJsonObject accented = HubVoiceSettings::voice(u"wren"_s, u"Wren"_s);
    accented.insert(u"accent"_s, u"Scottish · warm"_s);
    hubSide.voices[2] = accented;
    hubSide.voices.append(HubVoiceSettings::voice(u"old"_s, u"Old"_s, u"retired"_s));
    MacVoiceSettingsModel& settings = loaded();
    showSection(settings, false);
    renderAll(u"closed"_s);

    voicesOpen.setOpen(true);
    agentsOpen.setOpen(true);
    renderAll(u"open"_s);

    // The sample comes, and the player holds it: the preview stays playing while it renders.
    hub.on("GET", u"/v1/voices/nova/preview.m4a"_s).reply(HubReply::status(200).body("sample", "audio/mp4"));
    // Holding has to be set before the preview starts, or the player could finish the sample
    // before the pictures are taken.
    player->hold = true;
    settings.togglePreview(model->voiceCatalog()->voices[1]);
    // The sample comes over the test hub, so the event loop has to turn until the player has it.
    ASSERT_TRUE(waitUntil([&] { return player->waiting == 1; }));
    ASSERT_EQ(settings.previewID(), u"nova"_s);
    renderAll(u"playing"_s);
    // The held preview is ended first: the toggle below is for the same voice and has to start a
    // new preview, not stop this one.
    settings.stopPreview();
    player->hold = false;
    player->playWorks = false;
    settings.togglePreview(model->voiceCatalog()->voices[1]);
    // From here the failure comes from the player, as playWorks is off; the wait ends once the
    // settings name a voice with a preview issue.
    ASSERT_TRUE(waitUntil([&] { return settings.previewIssueID().has_value(); }));
    renderAll(u"preview-failed"_s);

    settings.selectDefaultVoice(u"wren"_s);
    settings.setIssue(u"The hub didn’t confirm this change. It now reports Amber."_s,
                      MacVoiceSettingsModel::Field::defaultVoice(), true);
    // A held answer keeps the change in flight for as long as the rendering takes.
    hub.on("POST", u"/v1/voices"_s).answer([this](const HubRequest& request) {
        return hubSide.applyVoice(request).held();
    });
    runTask([&]() -> QCoro::Task<> {
        // A QCoro task starts running when it is called, so the commit is already under way here.
        // waitForHeld() makes sure its request has reached the hub before the pictures are taken,
        // and the reply has to be released before the co_await, which would otherwise wait for an
        // answer that never comes.
        QCoro::Task<> commit = settings.commitAgentVoice(u"claude"_s, u"nova"_s);
        EXPECT_TRUE(hub.waitForHeld(1));
        renderAll(u"unsaved-unconfirmed"_s);
        hub.releaseHeld();
        co_await std::move(commit);
    }());
    hub.on("POST", u"/v1/voices"_s).answer([this](const HubRequest& request) {
        return hubSide.applyVoice(request).held();
    });
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> commit = settings.commitDefaultVoice(u"wren"_s);
        EXPECT_TRUE(hub.waitForHeld(1));
        renderAll(u"saving"_s);
        hub.releaseHeld();
        co_await std::move(commit);
    }());

    hubSide.language = u"es"_s;
    // Changing hubSide alone alters only what the test hub would answer; the refresh brings the
    // new language to the model.
    refreshHubState();
    settings.selectSummary(MacSummaryChange{u"local"_s, u"qwen:7b"_s}, u"mac-1"_s);
    renderAll(u"language-menu-long-replies"_s);

    for (const auto& [engine, name] : {std::pair{MacVoiceInputPrefs::STTEngine::hub, u"engine-hub"_s},
                                       std::pair{MacVoiceInputPrefs::STTEngine::whisper, u"engine-whisper"_s},
                                       std::pair{MacVoiceInputPrefs::STTEngine::apple, u"engine-apple"_s}}) {
        prefs.setEngine(engine);
        renderAll(name);
    }
    prefs.setEngine(MacVoiceInputPrefs::STTEngine::automatic);
    // The held reply stops the download from completing, so that the section can be rendered in
    // the middle of it.
    hub.on("GET", u"/models/ggml-small.en-q5_1.bin"_s)
        .reply(std::move(HubReply::status(200).body(modelBytes, "application/octet-stream").held()));
    modelStore.download(MacVoiceInputPrefs::WhisperModelKind::smallEnQ5_1);
    ASSERT_TRUE(hub.waitForHeld(1));
    renderAll(u"downloading"_s);
    // Cancelling comes before the release, so that the body let go afterwards is not taken for a
    // finished model.
    modelStore.cancelDownload();
    hub.releaseHeld();
}

TEST_F(VoiceSettingsRenderTest, rendersTheReadOnlyLoadingAndUnavailableStates)
{
    hubSide.desktopVoiceSettings = false;
    showSection(loaded());
    renderAll(u"read-only"_s);
    // The section was given plain pointers to the settings and the model, so it goes first, then
    // the settings, then the model they work on. The host and its layout stay for the next
    // section; the QPointer turns null by itself on delete.
    host.layout()->removeWidget(section);
    delete section;
    settings.reset();
    model.reset();

    // With the catalogue held back, the section is shown while its first answer is still
    // outstanding.
    hub.on("GET", u"/v1/voices"_s).reply(HubReply::json(hubSide.catalog()).held());
    showSection(makeSettings(startPaired()));
    renderAll(u"loading"_s);
    hub.releaseHeld();
    host.layout()->removeWidget(section);
    delete section;
    settings.reset();
    model.reset();

    hub.on("GET", u"/v1/voices"_s).reply(HubReply::error(404, u"not_found"_s, u"no"_s));
    MacVoiceSettingsModel& unavailable = makeSettings(startPaired());
    // The load runs to its end before the section is shown, so the pictures show the outcome of
    // the 404 and not the wait for it.
    runTask(unavailable.load(true));
    showSection(unavailable);
    renderAll(u"unavailable"_s);
}
