#include "talk/MacPushToTalk.h"

#include "platform/UserDefaults.h"
#include "support/FakeHotKeyGrabber.h"
#include "support/FakeModifierKeyMonitor.h"
#include "support/HookChange.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/ManualClock.h"
#include "talk/MacHotKey.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacPushToTalk::Phase;

class MacPushToTalkTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    ManualClock clock;
    MacPushToTalk talk{defaults, clock};
};

SessionCard card(const QString& origin, const QString& thread, std::optional<QString> route,
                 std::optional<bool> online)
{
    SessionCard card;
    card.origin = origin;
    card.thread = thread;
    card.label = thread;
    card.route = std::move(route);
    card.online = online;
    return card;
}

TEST_F(MacPushToTalkTest, eligibleRecipientsKeepRoutedReachableCleanCardsInOrder)
{
    struct Case {
        const char* name;
        SessionCard card;
        bool eligible;
    };
    const Case cases[] = {
        {"routedOnline", card(u"mac"_s, u"t1"_s, u"r"_s, true), true},
        {"emptyRouteCounts", card(u"mac"_s, u"t2"_s, u""_s, true), true},
        {"onlineUnknown", card(u"mac"_s, u"t3"_s, u"r"_s, std::nullopt), true},
        {"noRoute", card(u"mac"_s, u"t4"_s, std::nullopt, true), false},
        {"offline", card(u"mac"_s, u"t5"_s, u"r"_s, false), false},
        {"emptyOrigin", card(u""_s, u"t6"_s, u"r"_s, true), false},
        {"emptyThread", card(u"mac"_s, u""_s, u"r"_s, true), false},
        {"controlInOrigin", card(u"ma\u0001c"_s, u"t7"_s, u"r"_s, true), false},
        {"tabInThread", card(u"mac"_s, u"t\t8"_s, u"r"_s, true), false},
        {"formatInThread", card(u"mac"_s, u"t\u200B9"_s, u"r"_s, true), false},
    };
    QList<SessionCard> all;
    QList<SessionCard> expected;
    for (const Case& c : cases) {
        all.append(c.card);
        if (c.eligible)
            expected.append(c.card);
    }
    changeHooks(talk, [&](MacTalkHooks& hooks) { hooks.eligibleSessions = [all] { return all; }; });
    EXPECT_EQ(talk.eligibleRecipients(), expected);
}

TEST_F(MacPushToTalkTest, phasePredicatesFollowThePhaseOrder)
{
    struct Case {
        Phase phase;
        bool micFlow;
        bool isProtected;
    };
    const Case cases[] = {
        {Phase::idle, false, false},     {Phase::permission, true, true}, {Phase::opening, true, true},
        {Phase::recording, true, true},  {Phase::thinking, true, true},   {Phase::choose, false, true},
        {Phase::sending, false, true},   {Phase::notice, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        EXPECT_EQ(MacPushToTalk::isMicFlowPhase(c.phase), c.micFlow);
        EXPECT_EQ(MacPushToTalk::isProtectedPhase(c.phase), c.isProtected);
    }
    EXPECT_FALSE(talk.isMicFlowActive());
    EXPECT_FALSE(talk.isTalkProtected());
}

TEST_F(MacPushToTalkTest, onlyOrdinaryNoticesInPhaseNoticeCanBeDismissed)
{
    struct Case {
        const char* name;
        Phase phase;
        QString notice;
        bool dismissible;
    };
    const Case cases[] = {
        {"ordinaryNotice", Phase::notice, u"Nothing heard."_s, true},
        {"emptyNotice", Phase::notice, QString(), true},
        {"unlockStays", Phase::notice, u"Unlock to talk"_s, false},
        {"microphoneStays", Phase::notice,
         u"Allow Corvane in System Settings \u2192 Privacy & Security \u2192 Microphone."_s, false},
        {"otherPhase", Phase::choose, u"Nothing heard."_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPushToTalk::noticeIsDismissible(c.phase, c.notice), c.dismissible);
    }
}

TEST_F(MacPushToTalkTest, cancelClearsTheNoticeAndAnnouncesOnlyChanges)
{
    talk.setNotice(u"Nothing heard."_s);
    QSignalSpy notices(&talk, &MacPushToTalk::noticeChanged);
    QSignalSpy phases(&talk, &MacPushToTalk::phaseChanged);
    QSignalSpy changes(&talk, &MacPushToTalk::changed);

    talk.cancel();
    EXPECT_EQ(talk.notice(), QString());
    EXPECT_EQ(talk.phase(), Phase::idle);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(phases.count(), 0);  // already idle
    EXPECT_EQ(changes.count(), 1);

    talk.cancel();
    EXPECT_EQ(notices.count(), 1);
}

TEST_F(MacPushToTalkTest, clearUnlockNoticeClearsOnlyTheUnlockNotice)
{
    talk.setNotice(u"Nothing heard."_s);
    talk.clearUnlockNotice();
    EXPECT_EQ(talk.notice(), u"Nothing heard."_s);

    talk.setNotice(MacPushToTalk::unlockNotice());
    talk.clearUnlockNotice();
    EXPECT_EQ(talk.notice(), QString());
    EXPECT_EQ(talk.phase(), Phase::idle);
}

TEST_F(MacPushToTalkTest, shellFlagsAnnounceEachChangeOnce)
{
    QSignalSpy held(&talk, &MacPushToTalk::shortcutEscapeHeldChanged);
    QSignalSpy key(&talk, &MacPushToTalk::panelIsKeyChanged);
    talk.setShortcutEscapeHeld(true);
    talk.setShortcutEscapeHeld(true);
    talk.setPanelIsKey(true);
    talk.setPanelIsKey(false);
    EXPECT_EQ(held.count(), 1);
    EXPECT_EQ(key.count(), 2);
    EXPECT_TRUE(talk.shortcutEscapeHeld());
    EXPECT_FALSE(talk.panelIsKey());
}

TEST_F(MacPushToTalkTest, attachMakesTheHotKeyOfTheStoredShortcut)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        MacTalkShortcutKey key;
        bool hotKeyRegistration;
    };
    const Case cases[] = {
        {"absent", std::nullopt, MacTalkShortcutKey::rightOption, false},
        {"fnGlobe", u"fnGlobe"_s, MacTalkShortcutKey::fnGlobe, false},
        {"rightCommand", u"rightCommand"_s, MacTalkShortcutKey::rightCommand, false},
        {"chord", u"controlOptionSpace"_s, MacTalkShortcutKey::controlOptionSpace, true},
        {"unknown", u"RightOption"_s, MacTalkShortcutKey::rightOption, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults.setString(MacPushToTalk::ShortcutKeyKey, *c.stored);
        else
            defaults.remove(MacPushToTalk::ShortcutKeyKey);
        bool opened = false;
        talk.attach([] { return std::shared_ptr<MacTalkHub>(); }, [&opened] { opened = true; });
        ASSERT_NE(talk.hotKey(), nullptr);
        EXPECT_EQ(talk.hotKey()->shortcutKey(), c.key);
        EXPECT_EQ(talk.hotKey()->usesHotKeyRegistration(), c.hotKeyRegistration);
        EXPECT_EQ(talk.hotKey()->identifier(), 1u);
        EXPECT_FALSE(talk.hotKey()->escape());
        MacPushToTalkTestPeer::openFromShortcut(talk);
        EXPECT_TRUE(opened);
    }
}

TEST_F(MacPushToTalkTest, attachRegistersTheStoredShortcutOnTheDesktopAndPublishesWhyItCannot)
{
    struct Case {
        const char* name;
        MacTalkShortcutKey key;
        bool enabled;
        bool desktopRefuses;
        std::optional<QString> error;
        bool registered;
    };
    const QString advice = u". Check for a conflicting shortcut, or use the talk button."_s;
    const Case cases[] = {
        {"rightOptionFollowed", MacTalkShortcutKey::rightOption, true, false, std::nullopt, true},
        {"rightCommandNotFollowed", MacTalkShortcutKey::rightCommand, true, true,
         u"Right Command is unavailable (-1)"_s + advice, false},
        {"fnGlobeNeverReachesTheDesktop", MacTalkShortcutKey::fnGlobe, true, false, u"Fn is unavailable (-1)"_s + advice,
         false},
        {"chordGrabbed", MacTalkShortcutKey::controlOptionSpace, true, false, std::nullopt, true},
        {"chordHeldElsewhere", MacTalkShortcutKey::controlOptionSpace, true, true,
         u"Control\u2013Option\u2013Space is unavailable (-9878)"_s + advice, false},
        {"switchedOff", MacTalkShortcutKey::rightOption, false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setString(MacPushToTalk::ShortcutKeyKey, rawValue(c.key));
        defaults.setBool(MacPushToTalk::ShortcutEnabledKey, c.enabled);
        MacPushToTalk controller(defaults, clock);
        FakeHotKeyGrabber* grabber = nullptr;
        FakeModifierKeyMonitor* monitor = nullptr;
        MacTalkHooks hooks;
        hooks.makeHotKeyGrabber = [&] {
            auto made = std::make_unique<FakeHotKeyGrabber>();
            made->refuses = c.desktopRefuses;
            grabber = made.get();
            return made;
        };
        hooks.makeModifierKeyMonitor = [&] {
            auto made = std::make_unique<FakeModifierKeyMonitor>();
            made->refuses = c.desktopRefuses;
            monitor = made.get();
            return made;
        };
        controller.install(std::move(hooks));
        controller.attach([] { return std::shared_ptr<MacTalkHub>(); }, [] {});
        ASSERT_TRUE(grabber && monitor);
        EXPECT_EQ(controller.shortcutError(), c.error);
        EXPECT_EQ(grabber->grabbed() || monitor->running, c.registered);
    }
}

}  // namespace
