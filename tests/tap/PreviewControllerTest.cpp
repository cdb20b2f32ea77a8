/*
 * Drives the preview controller step by step with a fixed time and a loader that makes its clips
 * in memory, and checks the log line and the state that come out. A step takes the current
 * request, the engine's generation and two refusal flags, and returns a line only when something
 * happened. To finish a clip, the audio side is played by hand through the same slot the
 * controller fills. Further tests cover the parsing of request files and the output device lookup,
 * whose jobs run when the test says so.
 */
#include "ControlProgress.h"
#include "DSP.h"
#include "PreviewClip.h"
#include "PreviewController.h"
#include "PreviewSamples.h"
#include "RenderBuffer.h"
#include "TapTestSupport.h"
#include "VoiceDeviceCheck.h"

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace {

constexpr double Rate = 8000;
constexpr double Now = 1'700'000'000;
const std::string Id = "7D9E2A4C-1B3F-4E5D-8A6B-0C1D2E3F4A5B";

// Joins state and detail with a slash, as in "failed/stale", so that one string comparison covers
// both. A state without a detail stands alone, which also proves that no detail was set.
std::string stateOf(const PreviewController& controller)
{
    const QJsonObject& state = controller.state();
    std::string text = state.value(u"state"_s).toString().toStdString();
    if (state.contains(u"detail"_s))
        text += "/" + state.value(u"detail"_s).toString().toStdString();
    return text;
}

// A controller whose samples are 8 s of music and a 3 s voice, or a ClipError when told.
struct Preview {
    // The loader reads the unreadable flag when it is called, not when the controller is built, so
    // a test can set the flag after construction and before its first step.
    Preview()
        : controller(slot, [this](const std::string& id, double rate) -> std::unique_ptr<PreviewClip> {
            if (unreadable)
                throw ClipError{"voice.wav missing"};
            const std::vector<float> music(std::size_t(8 * rate), 0.1f);
            return std::make_unique<PreviewClip>(id, music, music, std::vector<float>(std::size_t(3 * rate), 0.2f), rate);
        })
    {
    }

    // The time passed on is the constant Now, so a request's age depends on its created value
    // alone. The defaults describe a live engine, with nobody speaking and the voice on the tap's
    // output.
    std::optional<std::string> step(std::optional<PreviewRequest> request, int generation = 1, bool speech = false,
                                    bool elsewhere = false)
    {
        return controller.step(request, Now, generation, Rate, speech, elsewhere);
    }

    // Plays the slot's clip on the audio side until it ends.
    void playToTheEnd()
    {
        ControlProgress progress;
        Shared sh(progress);
        DSP dsp(Rate, sh, 0.78);
        // The clip lasts 64,000 frames at 8000 Hz, which 63 blocks of 1024 cover. current() keeps
        // returning a finished clip, so the bound of 100 blocks is what ends the loop.
        for (int block = 0; block < 100 && slot.current(); ++block)
            renderBuffer(dsp, slot, 1024);
    }

    // The slot is declared before the controller because the controller's constructor is given it;
    // members are built in this order and destroyed in reverse, so the slot also outlives the
    // controller.
    PreviewSlot slot;
    bool unreadable = false;
    PreviewController controller;
};

TEST(PreviewController, actsOnANewRequestOnceAndSaysWhy)
{
    struct Case {
        const char* name;
        double created;
        int generation;
        bool speech;
        bool elsewhere;
        bool unreadable;
        std::string line;
        std::string state;
    };
    // The created times bracket the accepted window: 0.5 s ahead of the clock still plays, while 2
    // s ahead and 6 s old are both stale. Generation 0 stands for a tap that is not live. The 8.0
    // s in the line is the music's length, since the voice already ends at 2 + 3 = 5 s.
    const Case cases[] = {
        {"playing", Now, 1, false, false, false, ": playing (8.0 s)", "playing"},
        {"halfASecondAhead", Now + 0.5, 1, false, false, false, ": playing (8.0 s)", "playing"},
        {"sixSecondsOld", Now - 6, 1, false, false, false, ": ignored (stale request)", "failed/stale"},
        {"twoSecondsAhead", Now + 2, 1, false, false, false, ": ignored (stale request)", "failed/stale"},
        {"tapNotLive", Now, 0, false, false, false, ": tap not live", "failed/tap_not_live"},
        {"sheSpeaks", Now, 1, true, false, false, ": refused, she is speaking", "failed/speech"},
        {"voiceElsewhere", Now, 1, false, true, false, ": refused, output_device is not the tap's output",
         "failed/voice_device"},
        {"unreadable", Now, 1, false, false, true, ": voice.wav missing", "failed/sample_unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preview preview;
        preview.unreadable = c.unreadable;
        const PreviewRequest request{Id, c.created};
        // The line carries the first eight characters of the id, while the state below keeps the
        // full id.
        EXPECT_EQ(preview.step(request, c.generation, c.speech, c.elsewhere), "preview 7D9E2A4C" + c.line);
        EXPECT_EQ(stateOf(preview.controller), c.state);
        EXPECT_EQ(preview.controller.state().value(u"id"_s).toString().toStdString(), Id);
        EXPECT_EQ(preview.controller.playing(), c.state == "playing");
        // A failed request is used up just like a playing one: repeating it gives no line, so the
        // log does not fill up while the request stays in place.
        EXPECT_EQ(preview.step(request, c.generation, c.speech, c.elsewhere), std::nullopt) << "acted on once";
    }
}

TEST(PreviewController, aPlayingPreviewEndsWithWhatHappened)
{
    struct Case {
        const char* name;
        std::function<std::optional<std::string>(Preview&, const PreviewRequest&)> next;
        std::string line;
        std::string state;
    };
    // Each entry makes one further step on a preview that is already playing. Generation 1 turning
    // into 2 means a rebuilt engine and 1 turning into 0 a lost one, and the two are told apart in
    // both line and state.
    const Case cases[] = {
        {"playedToItsEnd", [](Preview& p, const PreviewRequest& r) { p.playToTheEnd(); return p.step(r); },
         ": done", "done"},
        {"sheStartsSpeaking", [](Preview& p, const PreviewRequest& r) { return p.step(r, 1, true); },
         ": yielded to speech", "stopped/speech"},
        {"engineRebuilt", [](Preview& p, const PreviewRequest& r) { return p.step(r, 2); },
         ": interrupted (output changed)", "interrupted/output_changed"},
        {"engineDown", [](Preview& p, const PreviewRequest& r) { return p.step(r, 0); },
         ": interrupted (tap down)", "interrupted/tap_not_live"},
        {"requestRemoved", [](Preview& p, const PreviewRequest&) { return p.step(std::nullopt); }, ": stopped",
         "stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preview preview;
        const PreviewRequest request{Id, Now};
        preview.step(request);
        EXPECT_EQ(c.next(preview, request), "preview 7D9E2A4C" + c.line);
        EXPECT_EQ(stateOf(preview.controller), c.state);
        EXPECT_FALSE(preview.controller.playing());
        // However the preview ended, the controller has emptied the slot, so the audio side has no
        // clip left to play.
        EXPECT_EQ(preview.slot.current(), nullptr);
    }

    // The same id after "done" starts nothing; another id replaces a playing preview.
    Preview preview;
    preview.step(PreviewRequest{Id, Now});
    preview.playToTheEnd();
    // This step notices the end and reports it; the next one, with the same id, has nothing left
    // to say.
    preview.step(PreviewRequest{Id, Now});
    EXPECT_EQ(preview.step(PreviewRequest{Id, Now}), std::nullopt);
    EXPECT_EQ(stateOf(preview.controller), "done");
    preview.step(PreviewRequest{"second", Now});
    // Replacing a playing preview gives a single line, about the new request; the end of "second"
    // is not reported.
    EXPECT_EQ(preview.step(PreviewRequest{"third", Now}), "preview third: playing (8.0 s)");
    EXPECT_EQ(preview.slot.current()->id, "third");
}

TEST(PreviewController, readsOnlyWellFormedRequests)
{
    const TempDir dir;
    struct Case {
        const char* name;
        std::string json;
        bool accepted;
    };
    // Apart from the one property its name gives, a refused entry matches the accepted form. The
    // id limit is tested on both sides, with 64 and 65 bytes, and the oversized file is valid JSON
    // padded to 4097 bytes, so its size is what gets it refused.
    const Case cases[] = {
        {"wellFormed", R"({"version": 1, "id": "A-1", "created": 1.5})", true},
        {"versionTwo", R"({"version": 2, "id": "A-1", "created": 1.5})", false},
        {"versionAsText", R"({"version": "1", "id": "A-1", "created": 1.5})", false},
        {"underscore", R"({"version": 1, "id": "A_1", "created": 1.5})", false},
        {"sixtyFiveBytes", R"({"version": 1, "id": ")" + std::string(65, 'a') + R"(", "created": 1.5})", false},
        {"sixtyFourBytes", R"({"version": 1, "id": ")" + std::string(64, 'a') + R"(", "created": 1.5})", true},
        {"createdAsText", R"({"version": 1, "id": "A-1", "created": "now"})", false},
        {"over4096Bytes", paddedJson(R"({"version": 1, "id": "A-1", "created": 1.5})", 4097), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("tap-preview.json"), c.json);
        EXPECT_EQ(readPreviewRequest(dir.path()).has_value(), c.accepted);
    }
}

// Lookups that run when the test says, on a clock the test moves.
struct Lookups {
    std::uint64_t now = 1'000'000'000;
    std::deque<std::function<void()>> waiting;
    // The lookup may take 750 ms by the test's clock. It finds the voice elsewhere when the device
    // is "usb" and the output is not 3, so the outputs 7, 8 and 9 used below would all give true
    // if their lookup ran.
    VoiceDeviceCheck check{750'000'000, [this] { return now; },
                           [](const std::string& device, std::uint32_t out) { return device == "usb" && out != 3; },
                           [this](std::function<void()> job) { waiting.push_back(std::move(job)); }};

    void runOne()
    {
        // The job runs while still at the front of the queue; appending to a deque leaves
        // references to its elements valid, so a job may queue another.
        waiting.front()();
        waiting.pop_front();
    }
};

TEST(VoiceDeviceCheck, answersOncePerKeyAndNeverHoldsThePreviewUp)
{
    Lookups lookups;
    const VoiceDeviceCheck::Key usb{Id, "usb", 7};
    // The first check only queues the lookup and returns undecided at once; the answer comes from
    // a later check with the same key.
    auto [answer, line] = lookups.check.check(usb, lookups.now);
    EXPECT_FALSE(answer.decided);
    lookups.runOne();
    std::tie(answer, line) = lookups.check.check(usb, lookups.now);
    EXPECT_TRUE(answer.decided);
    EXPECT_TRUE(answer.elsewhere);
    EXPECT_EQ(line, std::nullopt);

    // A lookup past its 750 ms counts as the tap's output...
    const VoiceDeviceCheck::Key slow{"slow-request", "usb", 8};
    lookups.check.check(slow, lookups.now);
    lookups.now += 800'000'000;
    // The job was never run, and 800 ms exceed the 750 ms allowed. The fallback is "not
    // elsewhere", so a slow lookup lets the preview play instead of refusing it.
    std::tie(answer, line) = lookups.check.check(slow, lookups.now);
    EXPECT_TRUE(answer.decided);
    EXPECT_FALSE(answer.elsewhere);
    EXPECT_EQ(line, "preview slow-req: output device lookup timed out; assuming the tap's output");

    // ...and while it still runs, the next request does not wait for it.
    std::tie(answer, line) = lookups.check.check({"next-request", "usb", 9}, lookups.now);
    // Decided on its very first check, because the slow request's job is still in the queue.
    EXPECT_TRUE(answer.decided);
    EXPECT_FALSE(answer.elsewhere);
    EXPECT_EQ(line, "preview next-req: output device lookup still busy; assuming the tap's output");
}

}  // namespace
