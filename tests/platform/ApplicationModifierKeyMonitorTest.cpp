#include "platform/ApplicationModifierKeyMonitor.h"

#include "platform/detail/ModifierKeysyms.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace keysyms;
constexpr std::uint32_t CapsLock = 0xffe5;
constexpr std::uint32_t LetterE = 0x65;

// Key events as the platform hands them to one of the application's windows, with the keysym.
class ApplicationModifierKeyMonitorTest : public ::testing::Test {
protected:
    void send(QObject* receiver, QEvent::Type type, std::uint32_t keysym)
    {
        QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, 0, keysym, 0);
        QCoreApplication::sendEvent(receiver, &event);
    }
    void press(std::uint32_t keysym) { send(&window, QEvent::KeyPress, keysym); }
    void release(std::uint32_t keysym) { send(&window, QEvent::KeyRelease, keysym); }

    // The held keys of each report.
    QList<ModifierKeys> changes() const
    {
        QList<ModifierKeys> held;
        for (const QList<QVariant>& change : modifierChanges)
            held.append(change.at(0).value<ModifierKeys>());
        return held;
    }

    QWindow window;
    ApplicationModifierKeyMonitor monitor;
    QSignalSpy modifierChanges{&monitor, &ModifierKeyMonitor::modifierKeyChanged};
    QSignalSpy keyPresses{&monitor, &ModifierKeyMonitor::keyPressed};
    QSignalSpy escapePresses{&monitor, &ModifierKeyMonitor::escapePressed};
};

}  // namespace

TEST_F(ApplicationModifierKeyMonitorTest, followsTheModifierKeysOfItsOwnWindowsLeftToldFromRight)
{
    EXPECT_FALSE(monitor.followsOtherApplications());
    ASSERT_TRUE(monitor.start());
    press(AltR);
    press(AltR);  // a repeat changes nothing
    press(AltL);
    release(AltR);
    release(AltL);
    press(SuperR);
    press(CapsLock);  // stands for none of the keys followed
    EXPECT_EQ(monitor.heldModifiers(), ModifierKeys(ModifierKey::rightCommand));
    release(SuperR);
    press(Level3Shift);
    release(Level3Shift);
    EXPECT_EQ(changes(),
              (QList<ModifierKeys>{ModifierKey::rightOption, ModifierKey::rightOption | ModifierKey::leftOption,
                                   ModifierKey::leftOption, {}, ModifierKey::rightCommand, {},
                                   ModifierKey::rightOption, {}}))
        << "AltGr is right Option";
    EXPECT_EQ(keyPresses.count(), 0);
}

TEST_F(ApplicationModifierKeyMonitorTest, eachOtherKeyGoingDownIsReportedOnce)
{
    ASSERT_TRUE(monitor.start());
    press(LetterE);
    release(LetterE);
    // The widgets a window passes the key on to see it again; only the window's own counts.
    QObject widget;
    send(&widget, QEvent::KeyPress, LetterE);
    send(&widget, QEvent::KeyPress, AltR);
    EXPECT_EQ(keyPresses.count(), 1);
    EXPECT_TRUE(modifierChanges.isEmpty());
    press(Escape);
    release(Escape);
    EXPECT_EQ(escapePresses.count(), 1) << "Escape is told apart";
    EXPECT_EQ(keyPresses.count(), 1);
}

TEST_F(ApplicationModifierKeyMonitorTest, keysHeldWhenTheApplicationLosesTheFocusCountAsReleased)
{
    ASSERT_TRUE(monitor.start());
    press(AltR);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(monitor.heldModifiers(), ModifierKeys());
    EXPECT_EQ(changes(), (QList<ModifierKeys>{ModifierKey::rightOption, {}}));
}

TEST_F(ApplicationModifierKeyMonitorTest, reportsNothingWhileStopped)
{
    press(AltR);
    ASSERT_TRUE(monitor.start());
    monitor.stop();
    press(AltR);
    press(LetterE);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(modifierChanges.isEmpty());
    EXPECT_EQ(keyPresses.count(), 0);
    ASSERT_TRUE(monitor.start());
    press(AltR);
    EXPECT_EQ(changes(), QList<ModifierKeys>{ModifierKey::rightOption});
}
