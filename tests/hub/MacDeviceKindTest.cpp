#include "hub/MacDeviceKind.h"

#include "hub/HubState.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacDeviceKind, withoutADeviceTheTextsDecideInOrder)
{
    using Kind = MacDeviceKind;
    struct Case {
        const char* name;
        MacDeviceKindTexts texts;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {"nothingKnown", {}, std::nullopt},
        {"onlyBlanks", {u" "_s, u"\n"_s, u""_s, u"\t"_s}, std::nullopt},
        {"platformOverTheName", {.name = u"Work PC"_s, .platform = u"Darwin"_s}, Kind::macos},
        {"linuxPlatformOverAMacName", {.name = u"macbook"_s, .platform = u" Linux "_s}, Kind::linux},
        {"ipados", {.platform = u"iPadOS"_s}, Kind::ios},
        {"win32", {.platform = u"win32"_s}, Kind::windows},
        {"phoneForm", {.id = u"mac-1"_s, .form = u"Phone"_s}, Kind::ios},
        {"serverForm", {.id = u"mac-1"_s, .form = u"server"_s}, Kind::linux},
        {"tabletFormDecidesNothing", {.form = u"tablet"_s}, Kind::other},
        {"phoneInTheId", {.id = u"pixel-phone"_s}, Kind::ios},
        {"iphoneInTheName", {.name = u"Ann’s iPhone"_s}, Kind::ios},
        {"macInTheName", {.name = u"macro-box"_s}, Kind::macos},
        {"pcInTheName", {.name = u"pcloud"_s}, Kind::windows},
        {"deskInTheName", {.name = u"desktop-7"_s}, Kind::windows},
        {"winBeforeLinux", {.id = u"linux-win"_s}, Kind::windows},
        {"idLaptopExactly", {.id = u"Laptop "_s}, Kind::windows},
        {"idLaptopWithMore", {.id = u"laptop-2"_s}, Kind::other},
        {"nameLaptopIsNotTheId", {.name = u"laptop"_s}, Kind::other},
        {"linuxInTheName", {.name = u"my-linux-box"_s}, Kind::linux},
        // The id and the name are searched as one text, joined with a space.
        {"idAndNameJoined", {.id = u"ma"_s, .name = u"c"_s}, Kind::other},
        {"otherwiseOther", {.id = u"studio"_s}, Kind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deviceKind(nullptr, c.texts), c.expected);
    }
}

Device device(const QString& id, const QString& name, std::optional<QString> platform = std::nullopt)
{
    Device made;
    made.id = id;
    made.name = name;
    made.platform = std::move(platform);
    return made;
}

TEST(MacDeviceKind, aDeviceAlwaysHasAKindAndItsOwnFieldsComeFirst)
{
    Device bare;
    EXPECT_EQ(deviceKind(&bare), MacDeviceKind::other);

    // An empty form leaves the kind to the platform: ipados is a tablet, and that decides nothing,
    // but the platform itself does.
    Device tablet = device(u"t1"_s, u"Tab"_s, u"ipados"_s);
    tablet.form = u""_s;
    EXPECT_EQ(deviceKind(&tablet), MacDeviceKind::ios);

    // The fallback platform fills in for a device without one; the fallback form never does.
    const Device unnamed = device(u"box"_s, u"box"_s);
    EXPECT_EQ(deviceKind(&unnamed, {.platform = u"windows"_s}), MacDeviceKind::windows);
    EXPECT_EQ(deviceKind(&unnamed, {.form = u"phone"_s}), MacDeviceKind::other);
    // The device's id and name stand, whatever the fallback texts say.
    EXPECT_EQ(deviceKind(&unnamed, {.id = u"iphone"_s, .name = u"mac"_s}), MacDeviceKind::other);

    Device phone = device(u"p1"_s, u"Pocket"_s);
    phone.form = u"Phone"_s;
    EXPECT_EQ(deviceKind(&phone), MacDeviceKind::ios);
    // The device's form is taken as its kind gives it, untrimmed.
    phone.form = u" phone"_s;
    EXPECT_EQ(deviceKind(&phone), MacDeviceKind::other);
}
