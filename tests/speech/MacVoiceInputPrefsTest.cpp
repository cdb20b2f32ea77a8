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
