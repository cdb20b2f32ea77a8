#include "speech/MacVoiceInputPrefs.h"

#include "platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString CooldownKey = u"cv.mac.voice.cooldownSeconds"_s;

TEST(MacVoiceInputPrefsTest, effectiveCooldownPrefersTheUsersOwnThenTheHubsLimited)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> stored;
        std::optional<double> hub;
        double expected;
    };
    const auto nothing = [](UserDefaults&) {};
    const Case cases[] = {
        {"hubTooShort", nothing, 1.0, 1.5},
        {"hubTooLong", nothing, 4.0, 3.0},
        {"hubInRange", nothing, 2.0, 2.0},
        {"noHub", nothing, std::nullopt, 2.5},
        {"hubNotFinite", nothing, std::numeric_limits<double>::infinity(), 2.5},
        {"userSetDefaultValue", [](UserDefaults& d) { d.setDouble(CooldownKey, 2.5); }, 1.0, 2.5},
        {"userSetTwo", [](UserDefaults& d) { d.setDouble(CooldownKey, 2.0); }, 3.0, 2.0},
        {"userStoredTooLong", [](UserDefaults& d) { d.setDouble(CooldownKey, 10); }, 2.0, 3.0},
        {"userStoredTooShort", [](UserDefaults& d) { d.setDouble(CooldownKey, 0.2); }, 2.0, 1.5},
        {"userStoredText", [](UserDefaults& d) { d.setString(CooldownKey, u"2"_s); }, 2.0, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(u"defaults.ini"_s));
        c.stored(defaults);
        EXPECT_DOUBLE_EQ(MacVoiceInputPrefs(defaults).effectiveCooldownSeconds(c.hub), c.expected);
    }
}

}  // namespace

namespace {

TEST(MacVoiceInputPrefsTest, storedSettingsLoadWithTheirDefaultsAndLimits)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> stored;
        MacVoiceInputPrefs::STTEngine engine;
        double silence;
        bool earcon;
        bool handsFree;
    };
    using Engine = MacVoiceInputPrefs::STTEngine;
    const Case cases[] = {
        {"nothingStored", [](UserDefaults&) {}, Engine::automatic, 1.45, true, true},
        {"hubEngineShortSilence",
         [](UserDefaults& d) {
             d.setString(u"cv.mac.stt.engine"_s, u"hub"_s);
             d.setDouble(u"cv.mac.voice.silenceSeconds"_s, 0.2);
         },
         Engine::hub, 0.7, true, true},
        {"unknownEngineLongSilence",
         [](UserDefaults& d) {
             d.setString(u"cv.mac.stt.engine"_s, u"Whisper"_s);
             d.setDouble(u"cv.mac.voice.silenceSeconds"_s, 5);
         },
         Engine::automatic, 2.0, true, true},
        {"flagsOffInfiniteSilence",
         [](UserDefaults& d) {
             d.setString(u"cv.mac.stt.engine"_s, u"apple"_s);
             d.setDouble(u"cv.mac.voice.silenceSeconds"_s, std::numeric_limits<double>::infinity());
             d.setBool(u"cv.mac.voice.sendEarcon"_s, false);
             d.setBool(u"cv.mac.voice.handsFreeVAD"_s, false);
         },
         Engine::apple, 1.45, false, false},
        {"flagsNotBooleans",
         [](UserDefaults& d) {
             d.setString(u"cv.mac.voice.sendEarcon"_s, u"false"_s);
             d.setInt(u"cv.mac.voice.handsFreeVAD"_s, 0);
         },
         Engine::automatic, 1.45, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(u"defaults.ini"_s));
        c.stored(defaults);
        const MacVoiceInputPrefs prefs(defaults);
        EXPECT_EQ(prefs.engine(), c.engine);
        EXPECT_DOUBLE_EQ(prefs.handsFreeSilenceSeconds(), c.silence);
        EXPECT_EQ(prefs.sendEarconEnabled(), c.earcon);
        EXPECT_EQ(prefs.handsFreeVADEnabled(), c.handsFree);
    }
}

TEST(MacVoiceInputPrefsTest, engineRawValuesRoundTrip)
{
    using Engine = MacVoiceInputPrefs::STTEngine;
    for (const Engine engine : {Engine::automatic, Engine::whisper, Engine::apple, Engine::hub})
        EXPECT_EQ(MacVoiceInputPrefs::parseEngine(MacVoiceInputPrefs::rawValue(engine)), engine);
    EXPECT_EQ(MacVoiceInputPrefs::rawValue(Engine::automatic), u"auto"_s);
    EXPECT_EQ(MacVoiceInputPrefs::parseEngine(u"automatic"_s), std::nullopt);
}

}  // namespace
