/*
 * Checks how a preview clip is timed, mixed and retired as rendered blocks move it forward. The
 * clips hold constant samples at 48 kHz, so expected levels and frame positions can be worked out
 * by hand. Two tests use a bare clip; the later ones put it in a slot and go through renderBuffer,
 * which reaches the clip under the slot's lock.
 */
#include "ControlProgress.h"
#include "DSP.h"
#include "PreviewClip.h"
#include "RenderBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

namespace {

constexpr double Rate = 48000;

std::vector<float> seconds(double length, float value)
{
    return std::vector<float>(std::size_t(length * Rate), value);
}

TEST(PreviewClip, lastsAsLongAsItsLongerPart)
{
    // The voice starts 2 s in and ends at 2 + 3 = 5 s, so the 8 s background decides the total.
    const PreviewClip clip("a", seconds(8, 0.1f), seconds(8, 0.1f), seconds(3, 0.2f), Rate);
    EXPECT_EQ(clip.voiceStart, 96'000);
    EXPECT_EQ(clip.total, 8 * 48'000);
    // The shorter side bounds the background, and the voice's end at 5 s now decides the total.
    const PreviewClip late("b", seconds(1, 0.1f), seconds(2, 0.1f), seconds(3, 0.2f), Rate);
    EXPECT_EQ(late.bgCount, 48'000);
    EXPECT_EQ(late.total, 5 * 48'000);
    const PreviewClip empty("c", {}, {}, {}, Rate);
    EXPECT_EQ(empty.total, 96'000);
}

TEST(PreviewClip, theVoiceStartsAtTwoSecondsAndGlidesIn20Milliseconds)
{
    PreviewClip clip("a", {}, {}, seconds(1, 0.5f), Rate);
    std::vector<float> L(96'001, 0.0f);
    std::vector<float> R(96'001, 0.0f);
    clip.addVoice(L.data(), R.data(), 96'001, 1, 0.5f, Rate);
    EXPECT_EQ(L[95'999], 0.0f);
    EXPECT_EQ(L[96'000], 0.25f);  // the first use starts at the targets
    EXPECT_EQ(clip.pos, 96'001);

    std::vector<float> block(960, 0.0f);
    std::vector<float> right(960, 0.0f);
    // 960 frames are 20 ms, in which the level climbs from 0.5 to about 0.816.
    clip.addVoice(block.data(), right.data(), 960, 1, 1.0f, Rate);
    // After 20 ms a step of the level is 1/e short of its target.
    EXPECT_NEAR(clip.levelCur, 1.0f - 0.5f * std::exp(-1.0f), 1e-3);
    EXPECT_FALSE(clip.finished.load());
}

TEST(PreviewClip, aHeldLockSkipsTheBlockWithoutMovingOn)
{
    const ControlProgress progress;
    Shared sh(progress);
    DSP dsp(Rate, sh, 0.78);
    PreviewSlot slot;
    slot.set(std::make_unique<PreviewClip>("a", seconds(1, 0.5f), seconds(1, 0.5f), seconds(1, 0.5f), Rate));

    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        slot.withClip([&](PreviewClip*) {
            held.set_value();
            release.get_future().wait();
        });
    });
    held.get_future().wait();
    std::fill(dsp.L.begin(), dsp.L.end(), 0.0f);
    std::fill(dsp.R.begin(), dsp.R.end(), 0.0f);
    // This has to return while the other thread holds the lock: release is set only afterwards, so
    // waiting here would deadlock.
    renderBuffer(dsp, slot, 256);
    EXPECT_EQ(dsp.L[100], 0.0f);
    release.set_value();
    holder.join();
    EXPECT_EQ(slot.current()->pos, 0);
    EXPECT_EQ(sh.calls.load(), 1u);

    renderBuffer(dsp, slot, 256);
    EXPECT_NE(dsp.L[100], 0.0f);
    EXPECT_EQ(slot.current()->pos, 256);
}

TEST(PreviewClip, aFinishedClipCountsAsNone)
{
    const ControlProgress progress;
    Shared sh(progress);
    DSP dsp(Rate, sh, 0.78);
    PreviewSlot slot;
    slot.set(std::make_unique<PreviewClip>("a", seconds(0.5, 0.5f), seconds(0.5, 0.5f), std::vector<float>(), Rate));
    // The total is 96,000 frames: five blocks reach 81,920 and the sixth passes the end.
    for (int block = 0; block < 6 && !slot.current()->finished.load(); ++block)
        renderBuffer(dsp, slot, 16'384);
    ASSERT_TRUE(slot.current()->finished.load());
    std::fill(dsp.L.begin(), dsp.L.end(), 0.0f);
    renderBuffer(dsp, slot, 1024);
    EXPECT_LT(std::fabs(dsp.L[1000]), 1e-3f);
    bool sawClip = true;
    // current() still returned the finished clip above, but withClip hands out null. The slot owns
    // the clip until set() gives it back.
    slot.withClip([&](PreviewClip* clip) { sawClip = clip != nullptr; });
    EXPECT_FALSE(sawClip);
    EXPECT_NE(slot.set(nullptr), nullptr);  // dropped here, on this thread
}

}  // namespace
