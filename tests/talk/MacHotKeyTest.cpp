#include "talk/MacHotKey.h"

#include "support/FakeHotKeyGrabber.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

// An Escape hot key on a fake grab, recording what it reports.
struct EscapeKey {
    EscapeKey(bool refuses = false)
    {
        auto owned = std::make_unique<FakeHotKeyGrabber>();
        grabber = owned.get();
        grabber->refuses = refuses;
        MacHotKey::Settings settings;
        settings.escape = true;
        settings.keyCode = 53;
        settings.identifier = 2;
        settings.handle = [this](bool pressed) { reports.append(pressed); };
        settings.grabber = std::move(owned);
        key = std::make_unique<MacHotKey>(std::move(settings));
    }

    FakeHotKeyGrabber* grabber = nullptr;
    std::unique_ptr<MacHotKey> key;
    QList<bool> reports;
};

}  // namespace

TEST(MacHotKeyTest, registeringTakesTheChordOnceAndReportsEachChangeOfTheKey)
{
    EscapeKey escape;
    ASSERT_EQ(escape.key->registerHotKey(), 0);
    EXPECT_EQ(escape.key->registerHotKey(), 0) << "already registered";
    ASSERT_EQ(escape.grabber->grabs.size(), 1) << "a second registration takes nothing new";
    EXPECT_EQ(escape.grabber->grabs.first(), (HotKeyChord{Qt::Key_Escape, {}}));

    Q_EMIT escape.grabber->activated(true);
    Q_EMIT escape.grabber->activated(true);
    Q_EMIT escape.grabber->activated(false);
    EXPECT_EQ(escape.reports, (QList<bool>{true, false})) << "a repeated press is one press";
}

TEST(MacHotKeyTest, aRefusedOrImpossibleGrabLeavesNothingRegistered)
{
    EscapeKey refused(true);
    EXPECT_EQ(refused.key->registerHotKey(), MacHotKey::RefusedStatus);
    EXPECT_FALSE(refused.key->registered());
    Q_EMIT refused.grabber->activated(true);
    EXPECT_TRUE(refused.reports.isEmpty()) << "an event of a refused grab reaches nobody";

    MacHotKey::Settings settings;
    settings.escape = true;
    settings.keyCode = 53;
    MacHotKey withoutGrab(std::move(settings));
    EXPECT_EQ(withoutGrab.registerHotKey(), MacHotKey::UnavailableStatus);
    EXPECT_EQ(withoutGrab.installMonitors(), MacHotKey::UnavailableStatus);
}

TEST(MacHotKeyTest, unregisteringEndsAHeldPressButGoingAwayReportsNothing)
{
    EscapeKey escape;
    ASSERT_EQ(escape.key->registerHotKey(), 0);
    Q_EMIT escape.grabber->activated(true);
    escape.key->unregister();
    EXPECT_EQ(escape.reports, (QList<bool>{true, false}));
    EXPECT_EQ(escape.grabber->releases, 1);
    EXPECT_FALSE(escape.key->registered());
    escape.key->unregister();
    EXPECT_EQ(escape.grabber->releases, 1) << "safe to call in any state";

    EscapeKey destroyed;
    ASSERT_EQ(destroyed.key->registerHotKey(), 0);
    Q_EMIT destroyed.grabber->activated(true);
    destroyed.key.reset();
    EXPECT_EQ(destroyed.reports, QList<bool>{true}) << "no release reported when going away";
}

TEST(MacHotKeyTest, registrationKeysMapToTheirChords)
{
    struct Case {
        const char* name;
        quint32 keyCode;
        quint32 modifiers;
        std::optional<HotKeyChord> chord;
    };
    const Case cases[] = {
        {"escape", 53, 0, HotKeyChord{Qt::Key_Escape, {}}},
        {"controlOptionSpace", 49, 0x1800, HotKeyChord{Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier}},
        {"shiftCommandSpace", 49, 0x0300, HotKeyChord{Qt::Key_Space, Qt::ShiftModifier | Qt::MetaModifier}},
        {"unknownKey", 36, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacHotKey::chordFor(c.keyCode, c.modifiers), c.chord);
    }
}
