#include "speech/MacVoiceInputPrefs.h"

#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using Engine = MacVoiceInputPrefs::STTEngine;
using Model = MacVoiceInputPrefs::WhisperModelKind;
using Prefs = MacVoiceInputPrefs;
using Store = std::function<void(UserDefaults&)>;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A user-defaults file of the test's own.
class Defaults {
public:
    Defaults() : store(folder.filePath(u"defaults.ini"_s)) {}

    QTemporaryDir folder;
    UserDefaults store;
};

TEST(MacVoiceInputPrefsTest, storedSettingsLoadWithTheirDefaultsAndLimits)
{
    struct Case {
        const char* name;
        Store stored;
        Engine engine;
        Model model;
        double cooldown;
        double silence;
        bool earcon;
        bool handsFree;
    };
    const Case cases[] = {
        {"nothingStored", [](UserDefaults&) {}, Engine::automatic, Model::smallEnQ5_1, 2.5, 1.45, true, true},
        {"everythingStored",
         [](UserDefaults& d) {
             d.setString(Prefs::EngineKey, u"hub"_s);
             d.setString(Prefs::WhisperModelKey, u"large-v3-turbo-q5_0"_s);
             d.setDouble(Prefs::CooldownKey, 2.0);
             d.setDouble(Prefs::SilenceKey, 0.9);
             d.setBool(Prefs::SendEarconKey, false);
             d.setBool(Prefs::HandsFreeVADKey, false);
         },
         Engine::hub, Model::largeV3TurboQ5_0, 2.0, 0.9, false, false},
        {"durationsTooShort",
         [](UserDefaults& d) {
             d.setDouble(Prefs::CooldownKey, 0.2);
             d.setDouble(Prefs::SilenceKey, 0.2);
         },
         Engine::automatic, Model::smallEnQ5_1, 1.5, 0.7, true, true},
        {"durationsTooLong",
         [](UserDefaults& d) {
             d.setDouble(Prefs::CooldownKey, 10);
             d.setDouble(Prefs::SilenceKey, 5);
         },
         Engine::automatic, Model::smallEnQ5_1, 3.0, 2.0, true, true},
        {"durationsNotFinite",
         [](UserDefaults& d) {
             d.setDouble(Prefs::CooldownKey, -infinity);
             d.setDouble(Prefs::SilenceKey, nan);
         },
         Engine::automatic, Model::smallEnQ5_1, 2.5, 1.45, true, true},
        {"unknownTexts",
         [](UserDefaults& d) {
             d.setString(Prefs::EngineKey, u"Whisper"_s);
             d.setString(Prefs::WhisperModelKey, u"large"_s);
         },
         Engine::automatic, Model::smallEnQ5_1, 2.5, 1.45, true, true},
        {"wrongTypes",
         [](UserDefaults& d) {
             d.setInt(Prefs::EngineKey, 1);
             d.setBool(Prefs::WhisperModelKey, true);
             d.setString(Prefs::CooldownKey, u"2"_s);
             d.setStringList(Prefs::SilenceKey, {u"1"_s});
             d.setString(Prefs::SendEarconKey, u"false"_s);
             d.setInt(Prefs::HandsFreeVADKey, 0);
         },
         Engine::automatic, Model::smallEnQ5_1, 2.5, 1.45, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults defaults;
        c.stored(defaults.store);
        const Prefs prefs(defaults.store);
        EXPECT_EQ(prefs.engine(), c.engine);
        EXPECT_EQ(prefs.whisperModel(), c.model);
        EXPECT_DOUBLE_EQ(prefs.autoSendCooldownSeconds(), c.cooldown);
        EXPECT_DOUBLE_EQ(prefs.handsFreeSilenceSeconds(), c.silence);
        EXPECT_EQ(prefs.sendEarconEnabled(), c.earcon);
        EXPECT_EQ(prefs.handsFreeVADEnabled(), c.handsFree);
    }
}

TEST(MacVoiceInputPrefsTest, readingWritesNothingBack)
{
    Defaults defaults;
    defaults.store.setDouble(Prefs::SilenceKey, 5);
    defaults.store.setString(Prefs::EngineKey, u"Whisper"_s);
    const Prefs prefs(defaults.store);
    EXPECT_EQ(defaults.store.doubleValue(Prefs::SilenceKey).valueOr(0), 5);
    EXPECT_EQ(defaults.store.stringValue(Prefs::EngineKey).valueOr(QString()), u"Whisper"_s);
    EXPECT_FALSE(defaults.store.contains(Prefs::CooldownKey));
    EXPECT_FALSE(defaults.store.contains(Prefs::SendEarconKey));
}

TEST(MacVoiceInputPrefsTest, durationsArePublishedAsGivenThenCorrectedAndOnlyTheCorrectedOneIsSaved)
{
    struct Case {
        const char* name;
        double given;
        QList<double> published;
        double saved;
    };
    const Case silences[] = {
        {"inRange", 1.0, {1.0}, 1.0},
        {"tooLong", 5, {5, 2}, 2},
        {"tooShort", 0.1, {0.1, 0.7}, 0.7},
        {"notANumber", nan, {nan, 1.45}, 1.45},
        {"infinite", infinity, {infinity, 1.45}, 1.45},
    };
    const Case cooldowns[] = {
        {"inRange", 2.0, {2.0}, 2.0},
        {"tooLong", 10, {10, 3}, 3},
        {"tooShort", 0.2, {0.2, 1.5}, 1.5},
        {"notANumber", nan, {nan, 2.5}, 2.5},
    };
    const auto check = [](const Case& c, const QString& key, auto setter, auto signal, auto getter) {
        SCOPED_TRACE(c.name);
        Defaults defaults;
        Prefs prefs(defaults.store);
        QSignalSpy published(&prefs, signal);
        (prefs.*setter)(c.given);
        ASSERT_EQ(published.size(), c.published.size());
        for (qsizetype index = 0; index < published.size(); ++index) {
            const double value = published.at(index).at(0).toDouble();
            EXPECT_TRUE(value == c.published[index] || (std::isnan(value) && std::isnan(c.published[index])));
        }
        EXPECT_EQ((prefs.*getter)(), c.saved);
        EXPECT_EQ(defaults.store.doubleValue(key).valueOr(-1), c.saved);
    };
    for (const Case& c : silences)
        check(c, Prefs::SilenceKey, &Prefs::setHandsFreeSilenceSeconds, &Prefs::handsFreeSilenceSecondsChanged,
              &Prefs::handsFreeSilenceSeconds);
    for (const Case& c : cooldowns)
        check(c, Prefs::CooldownKey, &Prefs::setAutoSendCooldownSeconds, &Prefs::autoSendCooldownSecondsChanged,
              &Prefs::autoSendCooldownSeconds);
}

TEST(MacVoiceInputPrefsTest, choicesAndSwitchesArePublishedAndSavedOnEveryAssignment)
{
    Defaults defaults;
    Prefs prefs(defaults.store);
    QSignalSpy engines(&prefs, &Prefs::engineChanged);
    QSignalSpy models(&prefs, &Prefs::whisperModelChanged);
    QSignalSpy earcons(&prefs, &Prefs::sendEarconEnabledChanged);
    QSignalSpy handsFree(&prefs, &Prefs::handsFreeVADEnabledChanged);
    prefs.setEngine(Engine::whisper);
    prefs.setEngine(Engine::whisper);
    prefs.setWhisperModel(Model::largeV3TurboQ5_0);
    prefs.setSendEarconEnabled(false);
    prefs.setHandsFreeVADEnabled(false);
    prefs.setHandsFreeVADEnabled(true);
    EXPECT_EQ(engines.size(), 2);
    EXPECT_EQ(models.size(), 1);
    EXPECT_EQ(earcons.size(), 1);
    EXPECT_EQ(handsFree.size(), 2);

    EXPECT_EQ(defaults.store.stringValue(Prefs::EngineKey).valueOr(QString()), u"whisper"_s);
    EXPECT_EQ(defaults.store.stringValue(Prefs::WhisperModelKey).valueOr(QString()), u"large-v3-turbo-q5_0"_s);
    const Prefs reread(defaults.store);
    EXPECT_EQ(reread.engine(), Engine::whisper);
    EXPECT_EQ(reread.whisperModel(), Model::largeV3TurboQ5_0);
    EXPECT_FALSE(reread.sendEarconEnabled());
    EXPECT_TRUE(reread.handsFreeVADEnabled());
}

TEST(MacVoiceInputPrefsTest, effectiveCooldownPrefersTheUsersOwnThenTheHubsLimited)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&, Prefs&)> user;
        std::optional<double> hub;
        double expected;
    };
    const auto nothing = [](UserDefaults&, Prefs&) {};
    const Case cases[] = {
        {"hubTooShort", nothing, 1.0, 1.5},
        {"hubTooLong", nothing, 4.0, 3.0},
        {"hubInRange", nothing, 2.0, 2.0},
        {"noHub", nothing, std::nullopt, 2.5},
        {"hubNotFinite", nothing, infinity, 2.5},
        {"userSetItBackToTheDefault",
         [](UserDefaults&, Prefs& p) {
             p.setAutoSendCooldownSeconds(2.0);
             p.setAutoSendCooldownSeconds(2.5);
         },
         1.0, 2.5},
        {"userSetTwo", [](UserDefaults&, Prefs& p) { p.setAutoSendCooldownSeconds(2.0); }, 3.0, 2.0},
        {"userStoredTooLong", [](UserDefaults& d, Prefs&) { d.setDouble(Prefs::CooldownKey, 10); }, 2.0, 3.0},
        {"userStoredText", [](UserDefaults& d, Prefs&) { d.setString(Prefs::CooldownKey, u"2"_s); }, 2.0, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults defaults;
        Prefs prefs(defaults.store);
        c.user(defaults.store, prefs);
        // What was stored before the preferences were made counts as set by the user too.
        const Prefs reread(defaults.store);
        EXPECT_DOUBLE_EQ(reread.effectiveCooldownSeconds(c.hub), c.expected);
    }
}

TEST(MacVoiceInputPrefsTest, enginesAndModelsHaveTheirNamesInOrder)
{
    struct EngineCase {
        Engine engine;
        QString raw;
        QString display;
    };
    const EngineCase engines[] = {
        {Engine::automatic, u"auto"_s, u"Automatic (On-device)"_s},
        {Engine::whisper, u"whisper"_s, u"Built-in Whisper (Metal)"_s},
        {Engine::apple, u"apple"_s, u"Apple On-Device"_s},
        {Engine::hub, u"hub"_s, u"Paired Hub"_s},
    };
    ASSERT_EQ(Prefs::AllEngines.size(), std::size(engines));
    for (std::size_t index = 0; index < std::size(engines); ++index) {
        const EngineCase& c = engines[index];
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(Prefs::AllEngines[index], c.engine);
        EXPECT_EQ(Prefs::rawValue(c.engine), c.raw);
        EXPECT_EQ(Prefs::parseEngine(c.raw), c.engine);
        EXPECT_EQ(Prefs::displayName(c.engine), c.display);
    }

    struct ModelCase {
        Model model;
        QString raw;
        QString display;
        QString fileName;
    };
    const ModelCase models[] = {
        {Model::smallEnQ5_1, u"small.en-q5_1"_s, u"Small English (~190 MB)"_s, u"ggml-small.en-q5_1.bin"_s},
        {Model::largeV3TurboQ5_0, u"large-v3-turbo-q5_0"_s, u"Large v3 Turbo (~574 MB)"_s,
         u"ggml-large-v3-turbo-q5_0.bin"_s},
    };
    ASSERT_EQ(Prefs::AllWhisperModels.size(), std::size(models));
    for (std::size_t index = 0; index < std::size(models); ++index) {
        const ModelCase& c = models[index];
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(Prefs::AllWhisperModels[index], c.model);
        EXPECT_EQ(Prefs::rawValue(c.model), c.raw);
        EXPECT_EQ(Prefs::parseWhisperModel(c.raw), c.model);
        EXPECT_EQ(Prefs::displayName(c.model), c.display);
        EXPECT_EQ(Prefs::modelFileName(c.model), c.fileName);
    }
    for (const QString& unknown : {u"automatic"_s, u"Auto"_s, QString(), u"small.en"_s, u"ggml-small.en-q5_1.bin"_s}) {
        EXPECT_EQ(Prefs::parseEngine(unknown), std::nullopt);
        EXPECT_EQ(Prefs::parseWhisperModel(unknown), std::nullopt);
    }
}

TEST(MacVoiceInputPrefsTest, modelsDownloadFromTheBaseURLSettingWhenItIsOne)
{
    struct Case {
        const char* name;
        Store stored;
        QString expected;
    };
    const QString standard = u"https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small.en-q5_1.bin"_s;
    const auto base = [](QString url) {
        return [url](UserDefaults& d) { d.setString(Prefs::ModelDownloadBaseURLKey, url); };
    };
    const Case cases[] = {
        {"notSet", [](UserDefaults&) {}, standard},
        {"mirror", base(u"https://models.example.org/whisper/"_s),
         u"https://models.example.org/whisper/ggml-small.en-q5_1.bin"_s},
        {"hostRoot", base(u"https://models.example.org/"_s), u"https://models.example.org/ggml-small.en-q5_1.bin"_s},
        {"plainHttpToThisMachine", base(u"http://127.0.0.1:8123/m/"_s),
         u"http://127.0.0.1:8123/m/ggml-small.en-q5_1.bin"_s},
        {"noFinalSlash", base(u"https://models.example.org/whisper"_s), standard},
        {"plainHttpElsewhere", base(u"http://models.example.org/"_s), standard},
        {"withQuery", base(u"https://models.example.org/?token=1"_s), standard},
        {"withFragment", base(u"https://models.example.org/#x"_s), standard},
        {"withUser", base(u"https://me:secret@models.example.org/"_s), standard},
        {"otherScheme", base(u"file:///tmp/models/"_s), standard},
        {"relative", base(u"models/"_s), standard},
        {"notAURL", base(u"https://exa mple.org/"_s), standard},
        {"notText", [](UserDefaults& d) { d.setBool(Prefs::ModelDownloadBaseURLKey, true); }, standard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults defaults;
        c.stored(defaults.store);
        EXPECT_EQ(Prefs(defaults.store).downloadURL(Model::smallEnQ5_1).toString(), c.expected);
    }
    Defaults defaults;
    EXPECT_EQ(Prefs(defaults.store).downloadURL(Model::largeV3TurboQ5_0).toString(),
              u"https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin"_s);
}

}  // namespace
