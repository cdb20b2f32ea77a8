/*
 * Drives the sound section as a user would, over a real sound model, and checks both what the
 * model holds and what the widgets show and tell a screen reader. The model's state comes from
 * files in two temporary folders, so a test changes the situation by writing or removing files and
 * then lets the model read them with reload or refreshStatus. Edits go the other way: from a
 * slider or button into the model, whose answer comes back as text, notices and enabled rows. The
 * first two tests need no window, as they check static helpers.
 */
#include "settings/MacSoundSettingsSection.h"

#include "design/MacButton.h"
#include "design/MacTextLabel.h"
#include "settings/MacSoundMixVisualizer.h"
#include "shell/MacPageNotice.h"
#include "sound/MacSoundSettingsModel.h"
#include "sound/PreviewMusic.h"
#include "support/AccessibilityAudit.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"
#include "threadlist/ThreadViewLooks.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Case = MacTapStatus::Case;
using Phase = MacSoundSettingsModel::PreviewPhase;
using Section = MacSoundSettingsSection;

// A player that plays until stopped and counts its stops.
class FakePreviewPlayer final : public MacSoundPreviewPlayer {
public:
    // The counter belongs to the fixture and is held by reference, since the factory in
    // showSection gives the player away as a unique_ptr and the count has to outlast it.
    explicit FakePreviewPlayer(int& stops) : m_stops(stops) {}
    void start() override {}
    // Stays true even after stop, so the player itself never reports an end; a preview has to be
    // stopped by the test.
    bool isPlaying() const override { return true; }
    void setVoiceGain(float) override {}
    void stop() override { ++m_stops; }

private:
    int& m_stops;
};

// The sound section in a window over a real sound model of a temporary speaker agent's folder
// with the tap helper's unit installed and switched on, and a cached voice sample, so that a
// preview needs no hub. Time moves only when the test advances it.
class MacSoundSettingsSectionTest : public ::testing::Test {
protected:
    MacSoundSettingsSectionTest()
    {
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and does not
        // compile in a constructor.
        EXPECT_TRUE(QDir().mkpath(home.filePath(u".config/systemd/user"_s)));
        // Left empty: for these tests the presence of the unit is what counts, and
        // rowsAndPictureFollowTheTapHelper removes it and puts it back.
        write(home.filePath(u".config/systemd/user/corvane-tap.service"_s), {});
        write(path(u"config.json"_s), R"({"bgfx": true})");
        host.resize(440, 900);
        new QVBoxLayout(&host);
    }

    QString path(const QString& name) const { return root.filePath(name); }
    // Truncates, so a second write to the same path leaves nothing of the first. The folder must
    // exist already, as QFile does not create it. A failed ASSERT returns from this function
    // alone: the failure is recorded, but the calling test goes on.
    static void write(const QString& file, const QByteArray& bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    // Stores 2400 samples at 24000 a second, 0.1 s of sound, with the JSON that names the voice.
    // The preview folder has to be made before the writes, and the store is used without a check,
    // so this may be called only while located is true.
    void cacheVoiceSample()
    {
        store()->ensurePreviewFolder();
        const std::vector<float> voice(2400, 0.1f);
        write(path(u"sound-preview/voice.wav"_s), wavData({voice}, 24000));
        write(path(u"sound-preview/voice.json"_s), R"({"voice":"Nova"})");
    }
    // A heartbeat of a running helper, written now.
    void beat(bool live, const QString& device = u"Desk"_s)
    {
        // The time comes from the manual clock, 0.05 s back, so the beat does not age however long
        // the test really takes. With live false it describes a helper that runs but is still
        // starting.
        write(path(u"tap-heartbeat"_s), QJsonDocument(QJsonObject{{u"pid"_s, 4242},
                                                                 {u"ts"_s, clock.wallSeconds() - 0.05},
                                                                 {u"live"_s, live},
                                                                 {u"permission"_s, u"granted"_s},
                                                                 {u"device"_s, device}})
                                            .toJson(QJsonDocument::Compact));
    }

    // Opens a new store on each call and returns none while located is false, which plays a
    // computer without a speaker agent. The model asks through the locate seam, so a change of
    // located takes effect at its next reload.
    std::optional<MacSoundStore> store() const
    {
        if (!located)
            return std::nullopt;
        return MacSoundStore::open(root.path(), home.path(), [](qint32) { return 0; });
    }

    // The section over a loaded model, shown.
    Section& showSection()
    {
        MacSoundSettingsModel::Seams seams;
        // One manual clock gives the time and also serves as the sleeper, so the model's waits
        // depend on the test and not on real time.
        seams.clock = &clock;
        seams.sleeper = &clock;
        seams.locate = [this] { return store(); };
        seams.makeLocalPreview = [this](const QString&, const QString&, double) {
            return std::make_unique<FakePreviewPlayer>(playerStops);
        };
        // The seams capture this fixture and point to its clock, so the model must not outlive it.
        model = std::make_unique<MacSoundSettingsModel>(std::move(seams));
        model->reload();
        section = new Section(model.get());
        host.layout()->addWidget(section);
        host.show();
        return *section;
    }

    QSlider* slider(const QString& identifier) const { return section->findChild<QSlider*>(identifier); }
    static QAccessibleInterface* accessible(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }
    // The draft if there is one, else the saved values, else the defaults. Checking the draft
    // alone would not do, because an edit back to the saved value clears it: with a saved voice
    // volume of 12, setting 12 leaves no draft to read.
    MacSoundValues shown() const { return model->draft().value_or(model->saved().value_or(MacSoundValues())); }

    // Declared before the model, which keeps pointers to it, so that it is destroyed after the
    // model.
    ManualClock clock;
    QTemporaryDir root;
    QTemporaryDir home;
    bool located = true;
    int playerStops = 0;
    std::unique_ptr<MacSoundSettingsModel> model;
    // Declared after the model and so destroyed first: host deletes the section while the model
    // that the section points to still exists.
    QWidget host;
    QPointer<Section> section;
};

}  // namespace

// Of the ten rows only the last two, not installed and unsupported, count as unavailable. Off,
// stopped and a refused permission do not, although the effect is not running in them.
TEST(MacSoundSettingsSectionTexts, statusTextAndTheRowsItLeavesUsable)
{
    struct Row {
        const char* name;
        MacTapStatus status;
        QString text;
        bool tapUnavailable;
    };
    const Row rows[] = {
        {"liveOnADevice", MacTapStatus::live(u"Studio Display"_s), u"Background effect is on (Studio Display)."_s, false},
        {"liveWithoutADevice", MacTapStatus::live({}), u"Background effect is on."_s, false},
        {"permissionAsked", MacTapStatus::permission(true),
         u"Waiting for System Audio Recording permission. Allow Corvane Tap when macOS asks."_s, false},
        {"permissionRefused", MacTapStatus::permission(false),
         u"Corvane Tap needs System Audio Recording permission: Privacy & Security → Screen & System Audio Recording."_s,
         false},
        {"starting", MacTapStatus::of(Case::starting), u"Background effect is starting…"_s, false},
        {"off", MacTapStatus::of(Case::off),
         u"Background effect is off, so other apps aren’t lowered or muffled. Turn it on with \"bgfx\": true in "
         "config.local.json; these settings apply when it runs."_s,
         false},
        {"stopped", MacTapStatus::of(Case::stopped),
         u"Background effect was stopped with corvane-tap off. Run corvane-tap on to start it again."_s, false},
        {"notRunning", MacTapStatus::of(Case::notRunning),
         u"Background effect isn’t running right now. It restarts by itself; if it stays off, run corvane doctor."_s,
         false},
        {"notInstalled", MacTapStatus::of(Case::notInstalled),
         u"The background effect isn’t installed on this Mac. Mirel volume still applies."_s, true},
        {"unsupported", MacTapStatus::of(Case::unsupported),
         u"The background effect needs macOS 14.2 or later. Mirel volume still applies."_s, true},
    };
    for (const Row& row : rows) {
        // Names the row in each failure; as the checks are not fatal, one run reports all rows
        // that are wrong.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Section::statusText(row.status), row.text);
        EXPECT_EQ(Section::isTapUnavailable(row.status), row.tapUnavailable);
    }
    // Zero muffle reads as a word and other muffle values as a bare number, while the volumes
    // carry a percent sign.
    EXPECT_EQ(Section::muffleText(0), u"Off"_s);
    EXPECT_EQ(Section::muffleText(65), u"65"_s);
    EXPECT_EQ(Section::percentText(80), u"80 %"_s);
}

// One step is 5 and the result is held between the lower bound and 100: 98 + 5 = 103 becomes 100,
// 12 - 5 = 7 becomes the floor of 10, and 0 - 5 stays at 0.
TEST(MacSoundSettingsSectionTexts, adjustStepsByFiveWithinTheBounds)
{
    struct Row {
        const char* name;
        Section::Adjustment direction;
        int lower;
        int value;
        int expected;
    };
    using enum Section::Adjustment;
    const Row rows[] = {
        {"upToTheTop", increment, 0, 98, 100},
        {"downToTheVoiceFloor", decrement, 10, 12, 10},
        {"upInTheMiddle", increment, 0, 40, 45},
        {"downInTheMiddle", decrement, 0, 40, 35},
        {"downAtTheBottom", decrement, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<int> set;
        Section::adjust(row.direction, [&](int value) { set.append(value); }, row.lower, 100, row.value);
        // Comparing the whole list also checks that the setter is called exactly once, even at the
        // bottom, where the value 0 is set to 0 again.
        EXPECT_EQ(set, QList<int>{row.expected});
    }
}

TEST_F(MacSoundSettingsSectionTest, slidersShowTheDraftElseTheSavedValuesAndEditTheModel)
{
    write(path(u"sound-mix.json"_s), R"({"voice_volume":80,"background_level":40,"muffle":0})");
    showSection();
    ASSERT_TRUE(section->isVisible());
    EXPECT_EQ(slider(u"sound-voice"_s)->value(), 80);
    EXPECT_EQ(accessible(slider(u"sound-voice"_s))->text(QAccessible::Value), u"80 %"_s);
    EXPECT_EQ(accessible(slider(u"sound-muffle"_s))->text(QAccessible::Value), u"Off"_s);
    // The picture speaks for the background and muffle values together; the voice volume is not
    // part of its text.
    EXPECT_EQ(accessible(section->mixPicture())->text(QAccessible::Value), u"40 %, Off"_s);
    EXPECT_TRUE(everyControlNamed(section));
    QAccessibleInterface* voice = accessible(slider(u"sound-voice"_s));
    EXPECT_EQ(voice->role(), QAccessible::Slider);
    EXPECT_EQ(voice->text(QAccessible::Name), u"Mirel volume"_s);
    EXPECT_EQ(voice->text(QAccessible::Description), u"Her voice only. Other apps are not changed."_s);
    EXPECT_EQ(accessible(section->mixPicture())->text(QAccessible::Name), u"Sound mix"_s);

    slider(u"sound-background"_s)->setValue(65);  // as a drag does
    // A draft is a full set of values: the edit changes the background to 65 and carries over the
    // saved voice of 80 and muffle of 0.
    EXPECT_EQ(model->draft(), (MacSoundValues{80, 65, 0}));
    EXPECT_EQ(accessible(slider(u"sound-background"_s))->text(QAccessible::Value), u"65 %"_s);
    EXPECT_EQ(section->mixPicture()->background(), 65);
    ASSERT_TRUE(section->unsavedNotice()->isVisible());
    EXPECT_EQ(section->unsavedNotice()->text(), u"Unsaved. You hear it now; Save keeps it."_s);

    slider(u"sound-background"_s)->setValue(40);  // back to the saved value
    // An edit that ends at the saved values removes the draft instead of keeping an equal one, and
    // the unsaved notice goes with it.
    EXPECT_FALSE(model->draft());
    EXPECT_FALSE(section->unsavedNotice()->isVisible());
}

// A screen reader sets a slider's value as a number: it is rounded half away from zero and kept
// within the slider's range; its increments and the keys step through the adjustment.
TEST_F(MacSoundSettingsSectionTest, screenReadersAndKeysStepAndRoundTheValue)
{
    // Voice 12 and background 98 lie less than one step of 5 from their bounds 10 and 100, so the
    // single steps further down run into those bounds. Muffle 50 has room both ways.
    write(path(u"sound-mix.json"_s), R"({"voice_volume":12,"background_level":98,"muffle":50})");
    showSection();
    QAccessibleValueInterface* voice = accessible(slider(u"sound-voice"_s))->valueInterface();
    ASSERT_TRUE(voice);
    // 10.4 rounds down to 10 and 10.5 up to 11; 3 is raised to the voice floor of 10, and 140 is
    // lowered to 100.
    const struct {
        const char* name;
        double set;
        int stored;
    } rows[] = {{"downwards", 10.4, 10}, {"halfUp", 10.5, 11}, {"belowTheVoiceFloor", 3, 10}, {"aboveTheTop", 140, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        voice->setCurrentValue(row.set);
        EXPECT_EQ(shown().voiceVolume, row.stored);
        // Reads the value back through the same interface, so the slider must show the corrected
        // number too and not the one that was asked for.
        EXPECT_EQ(voice->currentValue().toInt(), row.stored);
    }

    // The loop left the voice at 100, so it goes back to 12 first; one step down would be 7 and is
    // held at 10.
    voice->setCurrentValue(12);
    accessible(slider(u"sound-voice"_s))->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(shown().voiceVolume, 10);
    QAccessibleInterface* background = accessible(slider(u"sound-background"_s));
    background->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // 98 + 5 = 103, held at 100.
    EXPECT_EQ(shown().backgroundLevel, 100);

    QSlider* muffle = slider(u"sound-muffle"_s);
    // The arrow keys take the same step of 5: 50 goes to 55, and the two presses of Left below
    // bring it to 45.
    QTest::keyClick(muffle, Qt::Key_Right);
    EXPECT_EQ(shown().muffle, 55);
    QTest::keyClick(muffle, Qt::Key_Left);
    QTest::keyClick(muffle, Qt::Key_Left);
    EXPECT_EQ(shown().muffle, 45);
}

// Only the persona's volume applies without a usable tap helper: the other two rows are
// disabled and the picture is faded; any other status leaves them usable.
TEST_F(MacSoundSettingsSectionTest, rowsAndPictureFollowTheTapHelper)
{
    showSection();
    // The cases run in order and build on the files of those before. The live case, for example,
    // relies on the unit put back by the off case and on the setting switched on by the notRunning
    // case, so rows cannot be moved or dropped alone.
    const struct {
        const char* name;
        std::function<void()> arrange;
        Case status;
        bool usable;
    } rows[] = {
        {"notInstalled", [&] { QFile::remove(home.filePath(u".config/systemd/user/corvane-tap.service"_s)); },
         Case::notInstalled, false},
        {"off",
         [&] {
             // Puts back the unit that the case before removed.
             write(home.filePath(u".config/systemd/user/corvane-tap.service"_s), {});
             write(path(u"config.json"_s), R"({"bgfx": false})");
         },
         Case::off, true},
        {"notRunning", [&] { write(path(u"config.json"_s), R"({"bgfx": true})"); }, Case::notRunning, true},
        {"live", [&] { beat(true); }, Case::live, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        // Makes the model read the files just arranged; the section is not told anything and has
        // to follow the model.
        model->refreshStatus();
        ASSERT_EQ(model->status().kind, row.status);
        EXPECT_TRUE(section->voiceRow()->isEnabled());
        EXPECT_EQ(section->backgroundRow()->isEnabled(), row.usable);
        EXPECT_EQ(section->muffleRow()->isEnabled(), row.usable);
        // Exact comparison works here, since 1.0 and 0.5 have exact binary forms.
        EXPECT_EQ(section->mixPicture()->opacity(), row.usable ? 1.0 : 0.5);
        EXPECT_EQ(accessible(section->statusLine())->text(QAccessible::Name), Section::statusText(model->status()));
    }
}

TEST_F(MacSoundSettingsSectionTest, thePictureIsLiveWhilePreviewingOrWhileSheSpeaksThroughALiveHelper)
{
    // Written before the section is shown, so the first load already finds a helper that is
    // starting.
    beat(false);
    cacheVoiceSample();
    showSection();
    section->setActive(true);
    MacSoundMixVisualizer* mix = section->mixPicture();
    section->setSpeaking(true);
    EXPECT_FALSE(mix->isLive()) << "the helper is starting";
    beat(true);
    model->refreshStatus();
    // Both conditions hold now, she speaks and the helper is live. Speaking was set before the
    // helper became live, so the picture must react to the status as well as to setSpeaking.
    EXPECT_TRUE(mix->isLive());
    section->setSpeaking(false);
    EXPECT_FALSE(mix->isLive());
    EXPECT_FALSE(mix->isMoving());

    write(path(u"tap-heartbeat"_s), {});  // the helper goes, so the app previews itself
    model->startPreview();
    // Phase{} is the idle phase. Nothing here waits for playback, so the picture has to move from
    // the start of the preview, not just once there is sound.
    ASSERT_NE(model->preview(), Phase{});
    EXPECT_TRUE(mix->isLive()) << "a preview animates even when she is silent";
    EXPECT_TRUE(mix->isMoving());
    // The start may still be under way, as nothing has waited for it, so its task is cancelled
    // before the preview is stopped.
    model->cancelPreviewTask();
    model->stopPreview(std::nullopt);
    EXPECT_FALSE(mix->isLive());
}

// The button follows the preview phase: start while idle, stop and cancel otherwise; it is disabled
// only while idle without a voice sample to be had, saying why.
TEST_F(MacSoundSettingsSectionTest, previewButtonFollowsThePhaseAndTheSample)
{
    showSection();
    MacButton* button = section->previewButton();
    EXPECT_EQ(button->text(), u"Preview"_s);
    EXPECT_FALSE(button->isEnabled()) << "no hub and no cached sample";
    EXPECT_EQ(button->toolTip(), u"Pair with your hub to get the voice sample."_s);
    EXPECT_EQ(accessible(button)->text(QAccessible::Description), u"Pair with your hub to get the voice sample."_s);

    cacheVoiceSample();
    // The sample was written after the first load, so the model has to look again before the
    // button can become usable.
    model->refreshStatus();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), u"Plays the same voice sample over the same music, with these settings."_s);
    EXPECT_FALSE(section->previewProgress()->isVisible());

    button->click();
    // The phase is already preparing when click returns, which lets the next click cancel the
    // preview within that phase without any waiting.
    ASSERT_EQ(model->preview(), (Phase{Phase::Kind::preparing}));
    EXPECT_EQ(button->text(), u"Stop preview"_s);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(section->previewProgress()->isVisible());
    EXPECT_EQ(accessible(section->previewProgress())->text(QAccessible::Name), u"Preparing preview"_s);
    EXPECT_EQ(accessible(section->previewProgress())->role(), QAccessible::ProgressBar);
    button->click();
    EXPECT_EQ(model->preview(), Phase{});
    EXPECT_EQ(button->text(), u"Preview"_s);
    EXPECT_FALSE(section->previewProgress()->isVisible());

    // Without a helper the application plays it: the note about the missing effect shows below.
    button->click();
    // Preparation ends later, so it must be awaited. The wait is fatal because the checks below
    // make sense only for a playing preview.
    ASSERT_TRUE(waitUntil([&] { return model->preview() == Phase::playing(true); }));
    EXPECT_EQ(button->text(), u"Stop preview"_s);
    EXPECT_FALSE(section->previewProgress()->isVisible());
    ASSERT_TRUE(section->previewNotice()->isVisible());
    // Takes the expected text from the model, so this checks that the section passes the notice on
    // and not how it is worded.
    EXPECT_EQ(section->previewNotice()->text(), *model->notice());
    button->click();
    EXPECT_EQ(model->preview(), Phase{});
    // Two previews were ended but one stop is counted: the first ended while it was preparing,
    // before there was a player to stop.
    EXPECT_EQ(playerStops, 1);
    EXPECT_FALSE(section->previewNotice()->isVisible()) << "stopping clears the notice";
}

TEST_F(MacSoundSettingsSectionTest, aRefusedPreviewAndAFailedSaveSayWhy)
{
    cacheVoiceSample();
    // This file in the agent's folder tells the model that she is speaking, and its presence makes
    // the model refuse a preview. It is there before the first load.
    write(path(u"speaking"_s), {});
    showSection();
    section->previewButton()->click();
    ASSERT_TRUE(section->previewNotice()->isVisible());
    EXPECT_EQ(section->previewNotice()->text(), u"Mirel is speaking. Preview when she’s done."_s);

    // A folder with another folder inside now stands where the file belongs, so the save fails for
    // real and no fake store is needed.
    ASSERT_TRUE(QDir().mkpath(path(u"sound-mix.json/held"_s)));  // the saved file cannot be replaced
    slider(u"sound-muffle"_s)->setValue(30);
    model->save();
    // The accessor returns null while there is no issue, as the last check shows, so the pointer
    // has to be asserted before it is used.
    ASSERT_TRUE(section->saveIssueNotice());
    EXPECT_TRUE(section->saveIssueNotice()->isVisible());
    EXPECT_EQ(section->saveIssueNotice()->text(), u"Couldn’t save sound settings. Try again."_s);
    // A failed save keeps the draft, so both notices show at once.
    EXPECT_TRUE(section->unsavedNotice()->isVisible());
    slider(u"sound-muffle"_s)->setValue(35);
    EXPECT_FALSE(section->saveIssueNotice()) << "the next edit clears it";
}

TEST_F(MacSoundSettingsSectionTest, isLeftOutWithoutASpeakerAgent)
{
    located = false;
    showSection();
    // showSection shows the host, and showing a parent leaves explicitly hidden children hidden,
    // so this result is the section's own doing.
    EXPECT_FALSE(section->isVisible());
    located = true;
    // The same section reappears without being built again, because reload asks locate anew and
    // now gets a store.
    model->reload();
    EXPECT_TRUE(section->isVisible());
}

// Renders the section with an unsaved edit while the helper is live, and without a helper, for a
// reviewer to look at: renders/settings/sound-*.png.
TEST_F(MacSoundSettingsSectionTest, rendersEveryLook)
{
    write(path(u"sound-mix.json"_s), R"({"voice_volume":80,"background_level":40,"muffle":65})");
    beat(true);
    cacheVoiceSample();
    host.setFixedSize(440, 560);
    showSection();
    // The stretch takes up the height left below the section, so its rows are not pulled apart to
    // fill the host.
    qobject_cast<QVBoxLayout*>(host.layout())->addStretch(1);
    // Differs from the saved 40, which creates the unsaved edit.
    slider(u"sound-background"_s)->setValue(35);
    // The picture moves gradually towards a new value, so rendering at once could catch it
    // anywhere between 40 and 35.
    ASSERT_TRUE(waitUntil([&] { return section->mixPicture()->shownBackground() == 35; }));  // eased in
    ThreadViewLooks::renderEveryLook(host, u"settings"_s, u"sound-live"_s, MacPalette::surface);

    QFile::remove(home.filePath(u".config/systemd/user/corvane-tap.service"_s));
    model->refreshStatus();
    ThreadViewLooks::renderEveryLook(host, u"settings"_s, u"sound-not-installed"_s, MacPalette::surface);
}
