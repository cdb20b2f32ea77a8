/*
 * Tests the key that stops a recording: the texts it shows and announces, how its elapsed time is
 * drawn, and how it is activated and focused. The activation tests bring the controller into a
 * capture, build the key over that same controller, then read the phase and pressState() to see
 * what reached it. Time comes from the fixture's clock and moves by advance(), so the short
 * intervals do not depend on the speed of the machine.
 */
#include "talkviews/MacTalkKey.h"

#include "design/MacEnvironment.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "support/ProportionalDigitsFont.h"
#include "support/RenderScene.h"
#include "talk/TalkControllerFixture.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class TalkKeyTest : public TalkControllerFixture {
protected:
    // Each call destroys the key of the call before, so a reference returned earlier must not be
    // used any more.
    MacTalkKey& showKey(std::optional<SessionCard> recipient)
    {
        key = std::make_unique<MacTalkKey>(&talk, std::move(recipient));
        key->resize(360, 70);
        key->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(key.get()));
        return *key;
    }

    std::unique_ptr<MacTalkKey> key;
};

TEST_F(TalkKeyTest, namesTheRecipientInItsTextsAndHint)
{
    // Its detail is expected to name the origin, "studio-mac", after the agent.
    SessionCard noMachine = talkCard(u"studio-mac"_s, u"t9"_s);
    noMachine.name = u"Fix the build"_s;
    noMachine.agent = u"claude"_s;
    SessionCard noDetail = talkCard(u"mac"_s, u"t3"_s);
    noDetail.name = u"Docs"_s;
    // With machine and origin both empty there is no detail, and the hint must then end without a
    // trailing separator.
    noDetail.machine = u""_s;
    noDetail.origin = QString();
    struct Case {
        const char* name;
        std::optional<SessionCard> recipient;
        QString subtitle;
        QString detail;
        QString hint;
    };
    // The hint is the subtitle, followed by " · " and the detail when there is one: "Microphone
    // open · Fix the build" and "claude · studio-mac" make the third text of the second case.
    const Case cases[] = {
        {"none", std::nullopt, u"Microphone open · Say who it’s for"_s, QString(),
         u"Microphone open · Say who it’s for"_s},
        {"originForMachine", noMachine, u"Microphone open · Fix the build"_s, u"claude · studio-mac"_s,
         u"Microphone open · Fix the build · claude · studio-mac"_s},
        {"noDetail", noDetail, u"Microphone open · Docs"_s, QString(), u"Microphone open · Docs"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacTalkKey& shown = showKey(c.recipient);
        EXPECT_EQ(shown.objectName(), u"stopTalk"_s);
        EXPECT_EQ(shown.accessibleName(), u"Stop and review"_s);
        EXPECT_EQ(shown.subtitle(), c.subtitle);
        EXPECT_EQ(shown.detail(), c.detail);
        EXPECT_EQ(shown.accessibleDescription(), c.hint);
    }
}

TEST(TalkKeyTime, showsMinutesAndSeconds)
{
    EXPECT_EQ(MacTalkKey::elapsedText(0), u"0:00"_s);
    EXPECT_EQ(MacTalkKey::elapsedText(7), u"0:07"_s);
    // 65 seconds are 1 × 60 + 5. Seconds are padded to two digits, minutes are not.
    EXPECT_EQ(MacTalkKey::elapsedText(65), u"1:05"_s);
}

// In a font whose digits differ in width, the elapsed time keeps its place as it counts: its first
// digit is drawn at the same place at 0:00 and at 0:11.
TEST_F(TalkKeyTest, theElapsedTimeKeepsItsWidthAsItCounts)
{
    const ProportionalDigitsApplicationFont font;
    startRecording();
    MacTalkKey& shown = showKey(std::nullopt);
    // Wide, so that the texts on its left end far from the elapsed time.
    shown.resize(700, shown.height());
    // Returns the first column with ink in the right part of the key, taking the area's top left
    // pixel as background. At a width of 700 the area runs from x = 525 to 8 short of the right
    // edge.
    const auto elapsedInk = [&] {
        QImage image(shown.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        shown.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The right quarter, inside the edge and its focus ring.
        const QRect area = QRect(shown.width() * 3 / 4, 0, shown.width() / 4, shown.height()).adjusted(0, 8, -8, -8);
        return inkColumns(image, area, image.pixel(area.topLeft())).first;
    };
    ASSERT_EQ(talk.elapsed(), 0);
    const int atStart = elapsedInk();
    // Without this check, two pictures that both lack ink could compare as equal.
    ASSERT_GE(atStart, 0);
    // Turns both seconds digits from 0 to 1, so a text laid out by the digits' own widths would
    // move.
    advance(11);
    ASSERT_EQ(talk.elapsed(), 11);
    EXPECT_EQ(elapsedInk(), atStart);
}

TEST_F(TalkKeyTest, aClickEndsTheRecordingOnceThroughPressAndRelease)
{
    startRecording();
    ASSERT_EQ(talk.phase(), MacTalkPhase::recording);
    MacTalkKey& shown = showKey(std::nullopt);
    advance(1);
    QTest::mouseClick(&shown, Qt::LeftButton);
    EXPECT_EQ(talk.phase(), MacTalkPhase::thinking);
    ASSERT_TRUE(talk.pressState().lastRelease);
    EXPECT_EQ(talk.pressState().lastRelease->input, MacTalkInput::stop);
    // Nothing may stay held after the click, which has to deliver its release as well as its
    // press.
    EXPECT_FALSE(talk.pressState().down);
}

TEST_F(TalkKeyTest, spaceOnTheFocusedKeyEndsTheRecording)
{
    startRecording();
    MacTalkKey& shown = showKey(std::nullopt);
    shown.setFocus();
    advance(1);
    QTest::keyClick(&shown, Qt::Key_Space);
    EXPECT_EQ(talk.phase(), MacTalkPhase::thinking);
}

TEST_F(TalkKeyTest, anActivationSoonAfterAReleaseOfTheKeyIsSwallowed)
{
    tap();
    ASSERT_EQ(talk.phase(), MacTalkPhase::opening);
    advance(0.5);
    talk.press(MacTalkInput::stop, false);
    talk.release(MacTalkInput::stop);
    // A swallowed click leaves this time unchanged, which is how the test tells it from one that
    // reached the controller.
    const std::optional<double> lastDown = talk.pressState().lastDown;
    MacTalkKey& shown = showKey(std::nullopt);
    // The click 0.29 s after the release is ignored, the one at 0.29 + 0.05 = 0.34 s counts, so
    // the limit lies between the two.
    advance(0.29);
    shown.click();
    EXPECT_EQ(talk.pressState().lastDown, lastDown);
    advance(0.05);
    shown.click();
    EXPECT_EQ(talk.pressState().lastDown, std::optional(talk.monotonicNow()));
}

TEST_F(TalkKeyTest, takesKeyboardFocusWhenThePanelAsksForIt)
{
    MacPanelState panel{MacPanelPage::capture, clock, clock};
    QWidget window;
    // Written on the window, from which the key inside it reads the panel. The panel is declared
    // before the window and so outlives it.
    MacEnvironment::write<MacPanelStateKey>(&window, &panel);
    auto* other = new QPushButton(u"Cancel"_s, &window);
    auto* shown = new MacTalkKey(&talk, std::nullopt, &window);
    shown->move(0, 40);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in an active window, so the checks below need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    // An ID other than the key's own must leave its focus alone; the key answers to "stopTalk",
    // its object name.
    panel.setFocusID(u"talk-cancel"_s);
    EXPECT_FALSE(shown->hasFocus());
    panel.setFocusID(u"stopTalk"_s);
    EXPECT_TRUE(shown->hasFocus());
}

}  // namespace
