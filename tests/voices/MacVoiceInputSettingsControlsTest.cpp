/*
 * Drives the voice input settings by clicking named widgets, then checks the visible texts and
 * buttons together with the stored preferences, the model store and the local engine behind them.
 * State that the controls should find on opening is put in place before showControls(), and
 * settleLayout() runs before visibility is read after a change. Model downloads come from the fake
 * hub, which can hold a reply so that the view can be examined halfway. A final test without the
 * fixture checks how row measures scale.
 */
#include "VoiceViewFixture.h"

#include "design/MacSwitch.h"
#include "voices/MacVoiceInputSettingsControls.h"
#include "voices/MacVoiceSettingsRow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Engine = MacVoiceInputPrefs::STTEngine;
using Kind = MacVoiceInputPrefs::WhisperModelKind;

class MacVoiceInputSettingsControlsTest : public VoiceViewFixture {
protected:
    // The host's layout takes ownership of the controls. A test that needs a fresh view deletes
    // the old one and calls this again.
    MacVoiceInputSettingsControls& showControls()
    {
        controls = new MacVoiceInputSettingsControls;
        host.layout()->addWidget(controls);
        host.show();
        settleLayout();
        return *controls;
    }

    void install(Kind kind)
    {
        QDir().mkpath(models.path());
        QFile file(modelStore.modelPath(kind));
        file.open(QIODevice::WriteOnly);
        file.write(modelBytes);
        file.close();
        // The file was written without the store's help, so the store has to look at the disk
        // again to count the model as installed.
        modelStore.refreshInstalled();
    }
    // Lets the local engine hold a model, as a dictation leaves it.
    void loadModel()
    {
        // Callers choose the whisper engine and install the model first, since the transcription
        // has to load it. The transcript itself is ignored; what matters is the model left in
        // memory.
        MacLocalSTTManager::Capture capture;
        capture.samples = {0.1f, -0.1f};
        runTask(stt.transcribe(capture, CancelToken()));
        ASSERT_TRUE(stt.isModelLoaded());
    }
    void serveModel(HubReply reply)
    {
        // This path serves the small English model alone, which is the one the download button
        // fetches while the picker is left untouched.
        hub.on("GET", u"/models/ggml-small.en-q5_1.bin"_s).reply(std::move(reply));
    }
    static HubReply modelFile(const QByteArray& bytes)
    {
        return std::move(HubReply::status(200).body(bytes, "application/octet-stream"));
    }
    void click(const QString& name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    QString line(const QString& name) const { return find<QLabel>(name)->text(); }
    QStringList shownTexts() const
    {
        QStringList texts;
        // Hidden labels remain children of the controls and keep their text, so without the
        // visibility check a stale line would count as shown.
        for (const QLabel* label : controls->findChildren<QLabel*>()) {
            if (label->isVisible())
                texts.append(label->text());
        }
        return texts;
    }
    QStringList shownButtons() const
    {
        QStringList names;
        // The names come out in this fixed order whatever the layout, so expected lists must
        // follow it, with unload before remove.
        for (const QString& name : {u"whisper-cancel-download"_s, u"whisper-unload"_s, u"whisper-remove-model"_s,
                                    u"whisper-download-model"_s}) {
            if (shows(name))
                names.append(name);
        }
        return names;
    }

    // Becomes null when the controls are deleted, whether by a test or by the host that owns them.
    QPointer<MacVoiceInputSettingsControls> controls;
};

}  // namespace

TEST_F(MacVoiceInputSettingsControlsTest, eachEngineShowsItsRows)
{
    struct Case {
        const char* name;
        Engine engine;
        bool whisperRows;
        bool liveWords;
    };
    // Automatic shows the rows of both on-device engines, while the hub engine shows neither
    // group.
    const Case cases[] = {
        {"hub", Engine::hub, false, false},
        {"whisper", Engine::whisper, true, false},
        {"apple", Engine::apple, false, true},
        {"automatic", Engine::automatic, true, true},
    };
    // The controls are made once, so each case also checks the switch from the engine before it.
    showControls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(find<QComboBox>(u"stt-engine-picker"_s), QVariant::fromValue(c.engine));
        EXPECT_EQ(prefs.engine(), c.engine);
        settleLayout();
        EXPECT_EQ(shows(u"whisper-model-picker"_s), c.whisperRows);
        // The download button stands for the whisper rows because no model is installed in this
        // test.
        EXPECT_EQ(shows(u"whisper-download-model"_s), c.whisperRows);
        EXPECT_EQ(shows(u"apple-speech-allow"_s), c.liveWords);
        // Cooldown, silence detection and earcon apply to every engine, so their rows stay through
        // each switch.
        EXPECT_TRUE(shows(u"voice-cooldown-picker"_s));
        EXPECT_TRUE(shows(u"voice-vad-toggle"_s));
        EXPECT_TRUE(shows(u"voice-earcon-toggle"_s));
    }
    EXPECT_EQ(itemTexts(find<QComboBox>(u"stt-engine-picker"_s)),
              (QStringList{u"Automatic (On-device)"_s, u"Built-in Whisper (Metal)"_s, u"Apple On-Device"_s,
                           u"Paired Hub"_s}));
}

TEST_F(MacVoiceInputSettingsControlsTest, allowAsksOnceAndTheRowLeavesWhateverTheAnswer)
{
    showControls();
    ASSERT_TRUE(shows(u"apple-speech-allow"_s));
    click(u"apple-speech-allow"_s);
    settleLayout();
    EXPECT_TRUE(controls->speechAuthorized());
    EXPECT_FALSE(controls->speechNotDetermined());
    EXPECT_FALSE(shows(u"apple-speech-allow"_s));
    // The answer must reach the shared recognition object, not just the state the controls keep
    // for themselves.
    EXPECT_TRUE(recognition.isAuthorized());
}

TEST_F(MacVoiceInputSettingsControlsTest, anAnswerGivenBeforeShowsNoLiveWordsRow)
{
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        // The answer is stored before the controls are made, so the row must be absent from the
        // start and not merely leave after a click.
        defaults.setBool(MacOnDeviceRecognition::ConsentKey, allowed);
        // On the first pass the pointer is null and the delete does nothing; on the second it
        // removes the view made for the other answer.
        delete controls;
        showControls();
        EXPECT_FALSE(shows(u"apple-speech-allow"_s));
    }
}

TEST_F(MacVoiceInputSettingsControlsTest, theCooldownPickerOffersAStoredValueOutsideThePresetsFirst)
{
    // 2.5 is one of the presets, so it adds no entry.
    EXPECT_EQ(MacVoiceInputSettingsControls::cooldownOptions(2.5),
              (QList<MacVoiceInputSettingsControls::CooldownOption>{
                  {u"1.5 s"_s, 1.5}, {u"2 s"_s, 2}, {u"2.5 s"_s, 2.5}, {u"3 s"_s, 3}}));
    // 1.75 matches no preset. It goes in front of them, not between 1.5 and 2, and is the current
    // entry.
    prefs.setAutoSendCooldownSeconds(1.75);
    showControls();
    QComboBox* cooldown = find<QComboBox>(u"voice-cooldown-picker"_s);
    EXPECT_EQ(itemTexts(cooldown), (QStringList{u"1.75 s"_s, u"1.5 s"_s, u"2 s"_s, u"2.5 s"_s, u"3 s"_s}));
    EXPECT_EQ(cooldown->currentText(), u"1.75 s"_s);
    choose(cooldown, 2.0);
    EXPECT_EQ(prefs.autoSendCooldownSeconds(), 2.0);
    // The options follow the stored value: once 2 is stored, nothing needs the 1.75 entry and it
    // goes.
    EXPECT_EQ(itemTexts(cooldown), (QStringList{u"1.5 s"_s, u"2 s"_s, u"2.5 s"_s, u"3 s"_s}));
    EXPECT_EQ(cooldown->currentText(), u"2 s"_s);
}

TEST_F(MacVoiceInputSettingsControlsTest, handsFreeShowsTheSilenceSliderOnlyWhileOn)
{
    showControls();
    const QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains(u"Stops tap-to-talk after ~1.45 s of quiet."_s)) << texts.join(u'|').toStdString();
    // The pointer is kept so that the check further down can tell that the slider is hidden, not
    // deleted.
    QSlider* silence = controls->findChild<QSlider*>();
    ASSERT_TRUE(silence->isVisible());
    EXPECT_EQ(silence->accessibleName(), u"Silence duration"_s);
    silence->setValue(silence->value() + 3);  // three steps of 0.05 s
    // 1.45 + 3 × 0.05 = 1.6, compared with a tolerance because these fractions are not exact in
    // binary. The text below drops the trailing zero and reads 1.6, not 1.60.
    EXPECT_DOUBLE_EQ(prefs.handsFreeSilenceSeconds(), 1.6);
    EXPECT_TRUE(shownTexts().contains(u"Stops tap-to-talk after ~1.6 s of quiet."_s));

    find<MacSwitch>(u"voice-vad-toggle"_s)->flip();
    settleLayout();
    EXPECT_FALSE(prefs.handsFreeVADEnabled());
    EXPECT_FALSE(silence->isVisible());
    find<MacSwitch>(u"voice-earcon-toggle"_s)->flip();
    EXPECT_FALSE(prefs.sendEarconEnabled());
    EXPECT_FALSE(find<MacSwitch>(u"voice-earcon-toggle"_s)->isOn());
}

TEST_F(MacVoiceInputSettingsControlsTest, aVerifiedDownloadShowsItsProgressThenTheInstalledModel)
{
    // 0.125 is 12.5 percent, and the half rounds up to 13.
    EXPECT_EQ(MacVoiceInputSettingsControls::percentage(0.125), 13);
    EXPECT_EQ(MacVoiceInputSettingsControls::percentage(0), 0);
    EXPECT_EQ(MacVoiceInputSettingsControls::percentage(1), 100);

    // The held reply keeps the download running until releaseHeld(), which gives time to check the
    // progress view.
    serveModel(std::move(modelFile(modelBytes).held()));
    showControls();
    EXPECT_TRUE(shownTexts().contains(u"Not downloaded · Apple On-Device or Hub used until installed"_s));
    EXPECT_EQ(shownButtons(), QStringList{u"whisper-download-model"_s});
    click(u"whisper-download-model"_s);
    ASSERT_TRUE(hub.waitForHeld(1));
    settleLayout();
    EXPECT_EQ(shownButtons(), QStringList{u"whisper-cancel-download"_s});
    // The model can't be changed while one is being downloaded; the picker opens again once the
    // download ends.
    EXPECT_FALSE(find<QComboBox>(u"whisper-model-picker"_s)->isEnabled());
    EXPECT_TRUE(controls->findChild<QProgressBar*>()->isVisible());
    // The hub has not let go of the reply yet, hence 0%.
    EXPECT_TRUE(shownTexts().contains(u"Downloading ggml-small.en-q5_1.bin… 0%"_s));

    hub.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !modelStore.downloading(); }));
    settleLayout();
    EXPECT_TRUE(modelStore.installed().contains(Kind::smallEnQ5_1));
    EXPECT_TRUE(shownTexts().contains(u"Installed in ~/.local/share/Corvane/models"_s));
    EXPECT_EQ(shownButtons(), QStringList{u"whisper-remove-model"_s});
    EXPECT_TRUE(find<QComboBox>(u"whisper-model-picker"_s)->isEnabled());
    // The progress bar still exists after the download and is merely hidden.
    EXPECT_FALSE(controls->findChild<QProgressBar*>()->isVisible());
}

TEST_F(MacVoiceInputSettingsControlsTest, aWrongDigestIsNeverInstalledAndSaysWhy)
{
    QByteArray tampered = modelBytes;
    // Changing a byte in place keeps the length, so a comparison of sizes would not notice it and
    // the digest has to.
    tampered[10] = 'x';
    serveModel(modelFile(tampered));
    showControls();
    click(u"whisper-download-model"_s);
    ASSERT_TRUE(waitUntil([&] { return !modelStore.downloading(); }));
    settleLayout();
    EXPECT_FALSE(modelStore.installed().contains(Kind::smallEnQ5_1));
    // The store's record and the disk are checked separately: a rejected download must not leave a
    // file at the model's path either.
    EXPECT_FALSE(QFile::exists(modelStore.modelPath(Kind::smallEnQ5_1)));
    ASSERT_TRUE(shows(u"whisper-download-error"_s));
    EXPECT_FALSE(line(u"whisper-download-error"_s).isEmpty());
    EXPECT_EQ(shownButtons(), QStringList{u"whisper-download-model"_s});
}

TEST_F(MacVoiceInputSettingsControlsTest, cancelReturnsToNotDownloadedWithoutAnError)
{
    serveModel(std::move(modelFile(modelBytes).held()));
    showControls();
    click(u"whisper-download-model"_s);
    // Waits until the request has reached the hub, so that the cancel meets a download under way
    // and not one about to start.
    ASSERT_TRUE(hub.waitForHeld(1));
    click(u"whisper-cancel-download"_s);
    settleLayout();
    // Read without waiting for the hub, whose reply is still held: cancelling must not depend on
    // the transfer finishing.
    EXPECT_FALSE(modelStore.downloading());
    EXPECT_FALSE(shows(u"whisper-download-error"_s));
    EXPECT_TRUE(shownTexts().contains(u"Not downloaded · Apple On-Device or Hub used until installed"_s));
    EXPECT_EQ(shownButtons(), QStringList{u"whisper-download-model"_s});
    hub.releaseHeld();
}

TEST_F(MacVoiceInputSettingsControlsTest, removeAsksFirstThenUnloadsAndDeletesTheModel)
{
    // The order matters: the engine is chosen and the file installed before the model loads, and
    // the controls open last so that they find it loaded.
    prefs.setEngine(Engine::whisper);
    install(Kind::smallEnQ5_1);
    loadModel();
    showControls();
    EXPECT_EQ(shownButtons(), (QStringList{u"whisper-unload"_s, u"whisper-remove-model"_s}));
    EXPECT_TRUE(shownTexts().contains(u"Whisper loaded · unloads after 5 min idle"_s));

    click(u"whisper-remove-model"_s);
    ASSERT_TRUE(panel.sheet());
    EXPECT_EQ(panel.sheet()->title, u"Remove Small English (~190 MB)?"_s);
    EXPECT_EQ(panel.sheet()->message,
              u"This deletes the downloaded Whisper model from this Mac. You can download it again later."_s);
    EXPECT_EQ(panel.sheet()->confirm, u"Remove"_s);
    EXPECT_TRUE(panel.sheet()->destructive);
    // Cancelling must leave both the file and the loaded model alone.
    panel.cancelSheet();
    EXPECT_TRUE(QFile::exists(modelStore.modelPath(Kind::smallEnQ5_1))) << "cancelled, nothing changed";
    EXPECT_TRUE(stt.isModelLoaded());

    click(u"whisper-remove-model"_s);
    // The second click opened a new sheet, so its id is read again here.
    panel.commit(panel.sheet()->id, clock.wallTime());
    settleLayout();
    // The count covers the whole test, so 1 also proves that the cancelled sheet did not stop the
    // engine.
    EXPECT_EQ(backend->stops, 1) << "the engine let the model go first";
    EXPECT_FALSE(stt.isModelLoaded());
    EXPECT_FALSE(QFile::exists(modelStore.modelPath(Kind::smallEnQ5_1)));
    EXPECT_EQ(shownButtons(), QStringList{u"whisper-download-model"_s});
    EXPECT_TRUE(shownTexts().contains(u"0 MB idle · loads only while dictating"_s));
}

TEST_F(MacVoiceInputSettingsControlsTest, unloadLetsTheEngineGoAndTheButtonLeaves)
{
    prefs.setEngine(Engine::whisper);
    install(Kind::smallEnQ5_1);
    loadModel();
    showControls();
    click(u"whisper-unload"_s);
    settleLayout();
    EXPECT_FALSE(stt.isModelLoaded());
    // Unloading frees the engine but keeps the file, so removing is still offered and downloading
    // is not.
    EXPECT_EQ(shownButtons(), QStringList{u"whisper-remove-model"_s});
}

TEST(MacVoiceSettingsRow, lengthsFollowTheUIScaleInHalfPoints)
{
    struct Case {
        const char* name;
        double scale;
        qreal spacing, horizontal, vertical, height, font;
    };
    // Values round to the nearest half. At 1.25, 11 becomes 13.75 and rounds up to 14; at 0.8, 36
    // becomes 28.8 and gives 29, while the font's 12 becomes 9.6 and gives 9.5.
    const Case cases[] = {
        {"unscaled", 1.0, 6, 11, 6, 36, 12},
        {"scale125", 1.25, 7.5, 14, 7.5, 45, 15},
        {"scale08", 0.8, 5, 9, 5, 29, 9.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacVoiceSettingsRow::Metrics metrics = MacVoiceSettingsRow::Metrics::at(c.scale);
        // Exact comparison works here because halves have an exact binary form.
        EXPECT_EQ(metrics.spacing, c.spacing);
        EXPECT_EQ(metrics.horizontalPadding, c.horizontal);
        EXPECT_EQ(metrics.verticalPadding, c.vertical);
        EXPECT_EQ(metrics.minimumHeight, c.height);
        EXPECT_EQ(metrics.font, macFont(c.font, QFont::Normal));
    }
}
