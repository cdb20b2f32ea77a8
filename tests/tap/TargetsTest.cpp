/*
 * Checks how a configuration, with or without sound overrides, becomes a filter corner, gains and
 * a duck level, and how describe writes them as one line. Most cases go from JSON text through
 * configFrom to describe or targets, while the percent scales are called directly. An override
 * replaces the configured value where it is set.
 */
#include "Config.h"
#include "Targets.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that is not valid JSON yields an empty object, so a typo in a case shows up as default
// values, not as a parse error.
Config configFrom(const char* text, SoundOverrides sound = {})
{
    Config config = parseConfig(QJsonDocument::fromJson(text).object());
    config.sound = std::move(sound);
    return config;
}

TEST(Targets, describeIsByteExact)
{
    struct Case {
        const char* name;
        Config config;
        const char* expected;
    };
    // Level is closed gain times duck: 10^(-2/20) * 0.35 = 0.278. A background override of 40 puts
    // the gain at 1 and gives 0.400.
    const Case cases[] = {
        {"defaults", configFrom("{}"),
         "cutoff=600Hz q=0.8 gain=-2.0dB attack=180ms release=900ms diffuse=0.0 room=0.78 duck=0.35 | "
         "sound(config): closed=600Hz level=0.278 voice=+0.0dB"},
        {"muffleAndVoice", configFrom("{}", {50, {}, 100, "saved"}),
         "cutoff=600Hz q=0.8 gain=-2.0dB attack=180ms release=900ms diffuse=0.0 room=0.78 duck=0.35 | "
         "sound(saved): closed=250Hz level=0.278 voice=-12.0dB"},
        {"wholeNumbersTruncate", configFrom(R"({"bgfx_cutoff_hz": 599.9, "bgfx_attack_ms": 1.99, "duck_factor": 1e-07})"),
         "cutoff=599Hz q=0.8 gain=-2.0dB attack=1ms release=900ms diffuse=0.0 room=0.78 duck=1e-07 | "
         "sound(config): closed=599Hz level=0.000 voice=+0.0dB"},
        // A corner beyond the 64-bit range is written saturated instead of stopping the program.
        {"hugeCutoffSaturates", configFrom(R"({"bgfx_cutoff_hz": 1e300, "bgfx_release_ms": 1e19})"),
         "cutoff=9223372036854775807Hz q=0.8 gain=-2.0dB attack=180ms release=9223372036854775807ms diffuse=0.0 "
         "room=0.78 duck=0.35 | sound(config): closed=9223372036854775807Hz level=0.278 voice=+0.0dB"},
        {"clampedGains", configFrom(R"({"bgfx_gain_db": 40, "output_gain_db": 100, "bgfx_q": 50, "bgfx_room": 1})",
                                    {{}, 40, {}, "draft"}),
         "cutoff=600Hz q=2.0 gain=6.0dB attack=180ms release=900ms diffuse=0.0 room=0.9 duck=0.35 | "
         "sound(draft): closed=600Hz level=0.400 voice=+24.0dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(c.config), c.expected);
    }
}

TEST(Targets, followTheOverridesOrTheConfiguration)
{
    const Targets defaults = targets(Config());
    EXPECT_EQ(defaults.closedHz, 600);
    EXPECT_NEAR(defaults.closedGain, 0.794328, 1e-6);
    EXPECT_EQ(defaults.duck, 0.35);
    EXPECT_EQ(defaults.voiceLevel, 1);
    EXPECT_NEAR(defaults.backgroundLevel(), 0.278, 1e-3);

    // The numbers are voice, background and muffle in percent. Voice 50 gives 0.5 squared = 0.25,
    // or -12.04 dB, to which the output gain of 3 dB is added.
    const Targets overridden = targets(configFrom(R"({"output_gain_db": 3})", {50, 20, 80, "saved"}));
    EXPECT_NEAR(overridden.closedHz, 600.6, 0.1);
    EXPECT_EQ(overridden.closedGain, 1);
    EXPECT_EQ(overridden.duck, 0.2);
    EXPECT_EQ(overridden.voiceLevel, 0.25);
    EXPECT_NEAR(overridden.voiceGainDb, -12.04 + 3, 0.01);
    EXPECT_EQ(overridden.toneGainDb, 3);
}

TEST(Targets, muffleAndVoiceScales)
{
    // The corner falls geometrically from 20000 to 250 Hz, so 50 gives sqrt(20000 * 250) = 2236.
    EXPECT_DOUBLE_EQ(muffleHz(0), 20000);
    EXPECT_NEAR(muffleHz(50), 2236, 1);
    EXPECT_DOUBLE_EQ(muffleHz(100), 250);
    EXPECT_DOUBLE_EQ(muffleHz(140), 250);
    EXPECT_DOUBLE_EQ(voiceVolumeDb(100), 0);
    EXPECT_DOUBLE_EQ(voiceVolumeDb(10), -40);
    // 40 * log10(0.03) would be about -61 dB; the floor holds it at -40.
    EXPECT_DOUBLE_EQ(voiceVolumeDb(3), -40);
}

}  // namespace
