/*
 * Drives the sound settings model through edits, saves and previews, with a hand-moved clock
 * instead of real time and a recording fake instead of an audio player. The tests play the
 * helper's part by writing its heartbeat into a folder, and read the model's answers from its
 * getters and from the draft, mix and request files it leaves there. Where the helper plays the
 * preview, the order matters: a heartbeat first, then the start, then a wait for the request file,
 * whose id goes into the next heartbeat before the clock moves on.
 */
#include "sound/MacSoundSettingsModel.h"

#include "SoundFolder.h"
#include "sound/PreviewMusic.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>


using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Phase = MacSoundSettingsModel::PreviewPhase;

// What the model did with the players it made; the test decides whether they still play.
struct PlayerLog {
    int made = 0;
    int started = 0;
    int stopped = 0;
    // Stays true until a test clears it, which is how a case lets the sample run out.
    bool playing = true;
    QList<double> gainsDb;  // at making
    QList<float> gains;     // set while playing
};

// Passes its calls on to the shared log and keeps nothing else, so the counts can still be read
// after the model has let go of the player.
class FakePreviewPlayer final : public MacSoundPreviewPlayer {
public:
    explicit FakePreviewPlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log)) {}
    void start() override { ++m_log->started; }
    bool isPlaying() const override { return m_log->playing; }
    void setVoiceGain(float gain) override { m_log->gains.append(gain); }
    void stop() override { ++m_log->stopped; }

private:
    std::shared_ptr<PlayerLog> m_log;
};

class MacSoundSettingsModelTest : public ::testing::Test {
public:
    MacSoundSettingsModelTest() { prepare(); }

    // A fresh folder with the helper switched on and a cached voice sample, so no preview needs
    // the hub.
    void prepare()
    {
        // Undoes what an earlier case did. The log is assigned through its pointer, not replaced,
        // so the test and the players keep looking at one object. The clock isn't reset and runs
        // on from case to case. A model from an earlier case must be gone by now, since its folder
        // goes here.
        m_folder = std::make_unique<SoundFolder>();
        located = true;
        *log = PlayerLog();
        folder().store().ensurePreviewFolder();
        // 24,000 samples at 24,000 Hz make one second of a constant 0.1.
        const std::vector<float> voice(24000, 0.1f);
        folder().write(u"sound-preview/voice.wav"_s, wavData({voice}, 24000));
        folder().write(u"sound-preview/voice.json"_s, R"({"voice":"Nova"})");
        // With bgfx false the status would be off whatever the heartbeat says.
        folder().write(u"config.json"_s, R"({"bgfx":true})");
    }

    const SoundFolder& folder() const { return *m_folder; }

    // The seams reach into the fixture by raw pointer and by the captured this, so a model must
    // not outlive it; the tests keep theirs in a local variable.
    std::unique_ptr<MacSoundSettingsModel> makeModel()
    {
        MacSoundSettingsModel::Seams seams;
        seams.clock = &clock;
        // One object is both clock and sleeper, so the time the model reads and the waits it
        // sleeps through move together.
        seams.sleeper = &clock;
        // Looks at the flag and the folder at each call, so a case can take the store away after
        // the model was made.
        seams.locate = [this]() -> std::optional<MacSoundStore> {
            if (!located)
                return std::nullopt;
            return folder().store();
        };
        seams.makeLocalPreview = [this](const QString&, const QString&, double gainDb) {
            ++log->made;
            log->gainsDb.append(gainDb);
            return std::make_unique<FakePreviewPlayer>(log);
        };
        return std::make_unique<MacSoundSettingsModel>(std::move(seams));
    }

    void advance(double seconds) { runTask(clock.advance(Sleeper::Seconds(seconds))); }

    // A heartbeat of a helper written now.
    void beat(bool live, const QString& permission = u"granted"_s, QJsonObject preview = {}, int pid = 4242)
    {
        // Dated 0.05 s back because a heartbeat from the future doesn't count as fresh. It ages as
        // the clock is advanced and is stale at 3 s, so a longer case must write it again. The
        // whole file is replaced: a preview reply left out of a later call is gone.
        folder().write(u"tap-heartbeat"_s, QJsonDocument(QJsonObject{{u"pid"_s, pid},
                                                                   {u"ts"_s, clock.wallSeconds() - 0.05},
                                                                   {u"live"_s, live},
                                                                   {u"permission"_s, permission},
                                                                   {u"device"_s, u"Desk"_s},
                                                                   {u"preview"_s, preview}})
                                             .toJson(QJsonDocument::Compact));
    }

    // The id of the request the model wrote for the helper.
    QString requestId() const
    {
        // Gives an empty string when the file holds no valid request, so callers first wait for
        // the file to exist.
        return QJsonDocument::fromJson(folder().read(u"tap-preview.json"_s)).object().value(u"id"_s).toString();
    }

    bool leftNothing(const MacSoundSettingsModel& model) const
    {
        // Phase{} is the idle state. An unsaved edit held in memory isn't looked at, only the
        // draft file.
        return model.preview() == Phase{} && !folder().exists(u"tap-preview.json"_s)
               && !folder().exists(u"sound-mix.draft.json"_s) && !model.notice();
    }

    ManualClock clock;
    std::unique_ptr<SoundFolder> m_folder;
    bool located = true;
    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
};

TEST_F(MacSoundSettingsModelTest, editsBecomeADraftForTheHelperAndSaveMakesThemSaved)
{
    const auto model = makeModel();
    model->setVisible(true);
    // No sound-mix.json exists yet, so these are the defaults, in the order voice volume,
    // background level, muffle.
    ASSERT_EQ(model->saved(), (MacSoundValues{100, 28, 80}));
    // The helper is installed and switched on but has written no heartbeat.
    EXPECT_EQ(model->status(), MacTapStatus::of(MacTapStatus::Case::notRunning));

    model->setBackgroundLevel(35);
    EXPECT_TRUE(model->isDirty());
    EXPECT_TRUE(folder().exists(u"sound-mix.draft.json"_s)) << "the first edit reaches the helper at once";
    model->setBackgroundLevel(28);
    EXPECT_FALSE(model->draft()) << "back to the saved value";
    EXPECT_FALSE(model->isDirty());
    EXPECT_FALSE(folder().exists(u"sound-mix.draft.json"_s));

    model->setMuffle(75);
    model->setBackgroundLevel(20);
    advance(2.5);
    EXPECT_TRUE(folder().exists(u"sound-mix.draft.json"_s)) << "renewed while dirty";
    model->save();
    // Only the two changed values are written; the voice volume is still at its default and stays
    // out.
    EXPECT_EQ(folder().read(u"sound-mix.json"_s), R"({"background_level":20,"muffle":75})");
    EXPECT_FALSE(folder().exists(u"sound-mix.draft.json"_s));
    EXPECT_EQ(model->saved(), (MacSoundValues{100, 20, 75}));
    EXPECT_FALSE(model->draft());
    model->save();  // nothing to save
    EXPECT_FALSE(model->saveIssue());
}

TEST_F(MacSoundSettingsModelTest, theModelsEdgesAsTheSettingsPageMeetsThem)
{
    // The lambdas capture nothing and take the fixture and the model as arguments, so the loop at
    // the end can run each against a model of its own.
    struct Case {
        const char* name;
        std::function<void(MacSoundSettingsModelTest&, MacSoundSettingsModel&)> run;
    };
    const Case cases[] = {
        {"editWhileHiddenWritesOnShowing",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             m.setVisible(true);
             m.setVisible(false);
             // The edit is kept in memory while hidden, with no file for the helper. Showing the
             // page writes it at once, without an advance of the clock.
             m.setVoiceVolume(60);
             EXPECT_EQ(m.draft()->voiceVolume, 60);
             EXPECT_FALSE(t.folder().exists(u"sound-mix.draft.json"_s));
             m.setVisible(true);
             EXPECT_TRUE(t.folder().exists(u"sound-mix.draft.json"_s));
         }},
        {"draftEqualToNewSavedValuesDroppedAtReload",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             m.setVisible(true);
             m.setMuffle(50);
             m.setVisible(false);
             // The same value gets saved from elsewhere while the page is hidden. Showing it reads
             // the saved values again, and a draft equal to them has nothing left to say.
             t.folder().write(u"sound-mix.json"_s, R"({"muffle":50})");
             m.setVisible(true);
             EXPECT_FALSE(m.draft());
             EXPECT_FALSE(t.folder().exists(u"sound-mix.draft.json"_s));
         }},
        {"failedSaveKeepsTheDraft",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             m.setVisible(true);
             m.setMuffle(50);
             // A folder at the file's path makes the final rename fail, so the save can't succeed
             // whatever the user's rights.
             QDir(t.folder().root()).mkdir(u"sound-mix.json"_s);
             m.save();
             EXPECT_EQ(m.saveIssue(), u"Couldn’t save sound settings. Try again."_s);
             EXPECT_TRUE(m.isDirty());
             EXPECT_TRUE(t.folder().exists(u"sound-mix.draft.json"_s));
             m.setMuffle(51);
             EXPECT_FALSE(m.saveIssue()) << "the next edit clears it";
         }},
        {"noStoreIgnoresEditsAndPreview",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             t.located = false;
             m.setVisible(true);
             m.setMuffle(50);
             m.startPreview();
             EXPECT_FALSE(m.draft());
             EXPECT_EQ(m.status(), MacTapStatus::of(MacTapStatus::Case::notInstalled));
             EXPECT_EQ(m.preview(), Phase{});
             EXPECT_EQ(m.sampleIssue(), u"Corvane’s speaker isn’t installed on this Mac."_s);
         }},
        {"speakingNoticeClearedWhenSpeechEnds",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             m.setVisible(true);
             t.folder().write(u"speaking"_s, {});
             m.startPreview();
             EXPECT_EQ(m.notice(), u"Mirel is speaking. Preview when she’s done."_s);
             EXPECT_EQ(m.preview(), Phase{});
             // The first second passes with the file still there, which shows that the notice goes
             // with the file and not with time.
             t.advance(1.0);
             EXPECT_TRUE(m.notice()) << "still speaking";
             QFile::remove(t.folder().path(u"speaking"_s));
             t.advance(1.0);
             EXPECT_FALSE(m.notice());
         }},
        {"startingHelperRefusesThePreview",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             // Unknown permission without a live effect reads as a helper that is starting. No
             // player is made then, nor for a pending permission, unlike the denied case below,
             // which plays in the application.
             t.beat(false, u"unknown"_s);
             m.setVisible(true);
             m.startPreview();
             EXPECT_EQ(m.notice(), u"The background effect is starting. Try Preview again in a moment."_s);
             EXPECT_EQ(m.preview(), Phase{});
             t.beat(false, u"pending"_s);
             m.startPreview();
             EXPECT_EQ(m.preview(), Phase{});
             EXPECT_EQ(t.log->made, 0);
         }},
        {"deniedHelperPlaysInTheApplication",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             t.beat(false, u"denied"_s);
             m.setVisible(true);
             m.startPreview();
             // The true in playing(true) marks a preview played in the application; playing(false)
             // is the helper's.
             ASSERT_TRUE(waitUntil([&] { return m.preview() == Phase::playing(true); }));
             EXPECT_EQ(t.log->started, 1);
             EXPECT_EQ(m.notice(), u"The background effect isn’t running, so the background plays unchanged. Only "
                                   u"the voice volume applies."_s);
             m.setVoiceVolume(50);
             t.advance(0.2);
             ASSERT_FALSE(t.log->gains.isEmpty());
             // Volume 50 gives 40 × log10(0.5) ≈ −12.04 dB, and 10^(−12.04 / 20) = 0.25.
             EXPECT_NEAR(t.log->gains.last(), 0.25, 1e-6) << "slider moves are heard";
             // The model learns of the end by asking the player, so time must pass before the
             // phase changes.
             t.log->playing = false;
             t.advance(0.2);
             EXPECT_EQ(m.preview(), Phase{});
             EXPECT_TRUE(m.notice()) << "the note about the missing effect stays";
             EXPECT_EQ(t.log->stopped, 1);
         }},
        {"helperGoingLiveStopsTheInAppPreview",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             m.setVisible(true);
             m.startPreview();
             ASSERT_TRUE(waitUntil([&] { return m.preview() == Phase::playing(true); }));
             // The preview began without any heartbeat, hence in the application; this one makes
             // the helper live in the middle of it.
             t.beat(true);
             t.advance(0.2);
             EXPECT_EQ(m.preview(), Phase{});
             EXPECT_EQ(m.notice(), u"The background effect started, so the preview stopped. Play it again to hear "
                                   u"the effect."_s);
             EXPECT_EQ(t.log->stopped, 1);
         }},
        {"helperThatNeverAnswersFailsAfterItsLimit",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             t.beat(true);
             m.setVisible(true);
             m.startPreview();
             ASSERT_TRUE(waitUntil([&] { return t.folder().exists(u"tap-preview.json"_s); }));
             // Twelve steps of 0.2 s make 2.4 s in which the model must still wait; two more bring
             // it to 2.8 s, by when it must have given up. The heartbeat is renewed after each
             // step, so the failure comes from the missing reply and not from a stale helper.
             for (int i = 0; i < 12; ++i) {
                 t.advance(0.2);
                 EXPECT_EQ(m.preview().kind, Phase::Kind::preparing) << i;
                 t.beat(true);
             }
             t.advance(0.2);
             t.beat(true);
             t.advance(0.2);
             EXPECT_EQ(m.preview(), Phase{});
             EXPECT_EQ(m.notice(), u"The background effect didn’t start the preview. Try again."_s);
             EXPECT_FALSE(t.folder().exists(u"tap-preview.json"_s));
         }},
        {"unknownStateKeepsWaitingUntilDone",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             t.beat(true);
             m.setVisible(true);
             m.startPreview();
             ASSERT_TRUE(waitUntil([&] { return t.folder().exists(u"tap-preview.json"_s); }));
             const QString id = t.requestId();
             // 25 × 0.2 s = 5 s, well past the point where a silent helper is given up. A reply
             // with the request's id holds that off, even though its state is neither playing,
             // done nor failed.
             for (int i = 0; i < 25; ++i) {
                 t.beat(true, u"granted"_s, {{u"id"_s, id}, {u"state"_s, u"loading"_s}});
                 t.advance(0.2);
             }
             EXPECT_EQ(m.preview().kind, Phase::Kind::preparing);
             t.beat(true, u"granted"_s, {{u"id"_s, id}, {u"state"_s, u"playing"_s}});
             t.advance(0.2);
             EXPECT_EQ(m.preview(), Phase::playing(false));
             t.beat(true, u"granted"_s, {{u"id"_s, id}, {u"state"_s, u"done"_s}});
             t.advance(0.2);
             EXPECT_TRUE(t.leftNothing(m));
         }},
        {"newPidEndsThePreview",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             t.beat(true);
             m.setVisible(true);
             m.startPreview();
             ASSERT_TRUE(waitUntil([&] { return t.folder().exists(u"tap-preview.json"_s); }));
             t.advance(0.2);
             // Still fresh and live, so only the changed pid can end the preview.
             t.beat(true, u"granted"_s, {}, 4243);
             t.advance(0.2);
             EXPECT_EQ(m.notice(), u"The background effect restarted during the preview. Try again."_s);
         }},
        {"helperStoppedForSpeech",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             t.beat(true);
             m.setVisible(true);
             m.startPreview();
             ASSERT_TRUE(waitUntil([&] { return t.folder().exists(u"tap-preview.json"_s); }));
             // No speaking file exists here: the helper's reply alone leads to the same notice as
             // a start refused during speech.
             t.beat(true, u"granted"_s, {{u"id"_s, t.requestId()}, {u"state"_s, u"failed"_s}, {u"detail"_s, u"speech"_s}});
             t.advance(0.2);
             EXPECT_EQ(m.notice(), u"Mirel is speaking. Preview when she’s done."_s);
             EXPECT_TRUE(m.clearsWhenSpeechEnds());
         }},
        {"staleHeartbeatDuringPreview",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             t.beat(true);
             m.setVisible(true);
             m.startPreview();
             ASSERT_TRUE(waitUntil([&] { return t.folder().exists(u"tap-preview.json"_s); }));
             t.beat(true, u"granted"_s, {{u"id"_s, t.requestId()}, {u"state"_s, u"playing"_s}});
             t.advance(0.2);
             EXPECT_EQ(m.preview(), Phase::playing(false));
             // The last heartbeat was dated 0.05 s before it was written, so after 0.2 + 3.0 s it
             // is 3.25 s old.
             t.advance(3.0);  // no new heartbeat: past the limit, it is no longer fresh
             EXPECT_EQ(m.notice(), u"The background effect stopped during the preview. It restarts by itself; try "
                                   u"again in a moment."_s);
         }},
        {"noVoiceSampleAnywhere",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             // Only the audio goes; the voice.json beside it isn't enough on its own.
             QFile::remove(t.folder().path(u"sound-preview/voice.wav"_s));
             m.setVisible(true);
             EXPECT_EQ(m.sampleIssue(), u"Pair with your hub to get the voice sample."_s);
             m.startPreview();
             ASSERT_TRUE(waitUntil([&] { return m.preview() == Phase{}; }));
             EXPECT_EQ(m.notice(), u"The voice sample isn’t available. Connect to your hub and try again."_s);
         }},
        {"fetchFailureFallsBackToTheCachedSample",
         [](MacSoundSettingsModelTest& t, MacSoundSettingsModel& m) {
             // The fetch returns a voice, but its bytes aren't a WAV file, so they must not
             // replace the cached sample or its name.
             m.install({[](CancelToken) -> QCoro::Task<std::optional<MacFetchedVoice>> {
                 co_return MacFetchedVoice{u"Amber"_s, QByteArray("not audio")};
             }});
             m.setVisible(true);
             m.startPreview();
             ASSERT_TRUE(waitUntil([&] { return m.preview() == Phase::playing(true); }, 20s));
             EXPECT_EQ(m.store()->cachedVoiceName(), u"Nova"_s);
             EXPECT_EQ(t.log->started, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model of the round before was destroyed at the end of that round, so its folder can
        // be replaced now.
        prepare();
        const auto model = makeModel();
        c.run(*this, *model);
        // A failed ASSERT inside a case leaves only its lambda, so this check of the cleanup still
        // runs.
        model->setVisible(false);
        EXPECT_TRUE(leftNothing(*model)) << "hiding leaves no file or notice";
    }
}

// Counts the drafts written, told apart by their expiry (each is written now + 6 s), looked at
// after every step of the test.
class DraftWrites final {
public:
    // Keeps a reference, so the folder must outlive the counter and prepare() must not run in
    // between.
    explicit DraftWrites(const SoundFolder& folder) : m_folder(folder) {}

    int count()
    {
        const QJsonValue expires =
            QJsonDocument::fromJson(m_folder.read(u"sound-mix.draft.json"_s)).object().value(u"expires"_s);
        // A write replaced before the next look would be missed, hence the calls on both sides of
        // each advance in the test.
        if (expires.isDouble() && !m_seen.contains(expires.toDouble()))
            m_seen.append(expires.toDouble());
        return int(m_seen.size());
    }

private:
    const SoundFolder& m_folder;
    QList<double> m_seen;
};

TEST_F(MacSoundSettingsModelTest, aDragWritesTheDraftAboutTenTimesASecond)
{
    const auto model = makeModel();
    model->setVisible(true);
    DraftWrites writes(folder());
    // Thirty edits 0.01 s apart span 0.3 s: one write at the start and one each at 0.1, 0.2 and
    // 0.3 s make four.
    for (int i = 0; i < 30; ++i) {
        model->setBackgroundLevel(30 + i);
        writes.count();
        advance(0.01);
        writes.count();
    }
    advance(0.2);
    // Once at the first edit, then at the end of each 0.1 s window with the latest values.
    EXPECT_EQ(writes.count(), 4);
    // The last edit was 30 + 29 = 59, so the throttle doesn't lose the end of the drag.
    EXPECT_EQ(QJsonDocument::fromJson(folder().read(u"sound-mix.draft.json"_s)).object().value(u"background_level"_s),
              59);
    // Brings the clock to about 1.5 s after the first edit, and the next advance to about 2.5 s,
    // so the 2 s renewal falls between the two checks.
    advance(1.0);
    EXPECT_EQ(writes.count(), 4) << "nothing more until the lease";
    advance(1.0);
    EXPECT_EQ(writes.count(), 5) << "the lease renews it every 2 s";
}

}  // namespace
