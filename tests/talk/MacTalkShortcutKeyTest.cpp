/*
 * Checks the texts that belong to the talk shortcut keys: the raw values that parse back to a key,
 * the names shown to the user, and the message built from a registration status. For the failure
 * case a real MacHotKey runs on a fake key monitor, so the status comes from installMonitors and
 * is not written into the test.
 */
#include "talk/MacTalkShortcutKey.h"

#include "support/FakeModifierKeyMonitor.h"
#include "talk/MacHotKey.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacTalkShortcutKeyTest, rawValuesRoundTripAndOthersParseToNothing)
{
    for (const MacTalkShortcutKey key : {MacTalkShortcutKey::rightOption, MacTalkShortcutKey::fnGlobe,
                                         MacTalkShortcutKey::rightCommand, MacTalkShortcutKey::controlOptionSpace})
        EXPECT_EQ(parseTalkShortcutKey(rawValue(key)), key);
    EXPECT_EQ(rawValue(MacTalkShortcutKey::fnGlobe), u"fnGlobe"_s);
    // Parsing is case-sensitive: "fnGlobe" is a key and "fnglobe" is not.
    EXPECT_EQ(parseTalkShortcutKey(u"fnglobe"_s), std::nullopt);
    EXPECT_EQ(parseTalkShortcutKey(QString()), std::nullopt);
}

TEST(MacTalkShortcutKeyTest, displayNamesAreTheSettingsOwn)
{
    EXPECT_EQ(displayName(MacTalkShortcutKey::rightOption), u"Right Option"_s);
    EXPECT_EQ(displayName(MacTalkShortcutKey::fnGlobe), u"Fn"_s);
    EXPECT_EQ(displayName(MacTalkShortcutKey::rightCommand), u"Right Command"_s);
    EXPECT_EQ(displayName(MacTalkShortcutKey::controlOptionSpace), u"Control\u2013Option\u2013Space"_s);
}

TEST(MacTalkShortcutKeyTest, aFailedRegistrationSaysWhyInTheSettings)
{
    MacHotKey::Settings settings;
    settings.shortcutKey = MacTalkShortcutKey::fnGlobe;
    settings.monitor = std::make_unique<FakeModifierKeyMonitor>();
    MacHotKey fn(std::move(settings));
    const qint32 status = fn.installMonitors();
    // The number in brackets is the status itself, here -1 from the fake monitor's failed start.
    EXPECT_EQ(shortcutRegistrationError(MacTalkShortcutKey::fnGlobe, status),
              u"Fn is unavailable (-1). Check for a conflicting shortcut, or use the talk button."_s);
    EXPECT_EQ(
        shortcutRegistrationError(MacTalkShortcutKey::controlOptionSpace, MacHotKey::RefusedStatus),
        u"Control\u2013Option\u2013Space is unavailable (-9878). Check for a conflicting shortcut, or use the talk button."_s);
    // Missing listen access gets its own text without a number, since the user can put it right in
    // System Settings.
    EXPECT_EQ(shortcutRegistrationError(MacTalkShortcutKey::rightOption, MacHotKey::NoListenAccessStatus),
              u"Right Option only works while Corvane is in front. Allow Corvane in System Settings \u203a Privacy & "
              u"Security \u203a Input Monitoring, or use the talk button."_s);
    // Status 0 means success and gives no message.
    EXPECT_EQ(shortcutRegistrationError(MacTalkShortcutKey::rightOption, 0), std::nullopt);
}
