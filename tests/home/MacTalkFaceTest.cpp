/*
 * Presses, disables, scales and paints the talk button of the home page, checking what reaches the
 * talk controller and what the user sees or hears described. The fixture puts the face in a window
 * beside a second button and writes the panel state into that window's environment. Input goes in
 * through QTest events, and the outcome is read from the controller's press state and phase, with
 * time moved on by hand. Looks are changed through the face's inputs or through environment values
 * on the window, and read back from its label, portrait or rendered image.
 */
#include "home/MacTalkFace.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "home/MacTalkLabel.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "speaker/MacAnimatedPortraitView.h"
#include "talk/TalkControllerFixture.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class MacTalkFaceTest : public TalkControllerFixture {
protected:
    MacTalkFaceTest()
    {
        // The panel state goes in at the window, so the face finds it through its parent; focus
        // requests then pass both ways between panel and face.
        MacEnvironment::write<MacPanelStateKey>(&window, &panel);
        window.resize(200, 120);
        health = new QPushButton(u"Health"_s, &window);
        health->move(120, 10);
        face = new MacTalkFace(talk, &window);
        face->resize(face->sizeHint());
        face->move(10, 10);
    }

    // Key presses and focus checks need an active window, so this waits for activation and not
    // just for the window to be shown.
    void show()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Edits a copy of the current inputs, so values set earlier in a test survive a later change
    // to another field. No layout manages the face, which is why it is resized to its new size
    // hint by hand.
    void setInputs(std::function<void(MacTalkFace::Inputs&)> change)
    {
        MacTalkFace::Inputs inputs = face->inputs();
        change(inputs);
        face->setInputs(inputs);
        face->resize(face->sizeHint());
    }

    QPoint middle() const { return face->rect().center(); }

    MacPanelState panel{MacPanelPage::home, clock, clock};
    // Declared after the panel, so it is destroyed first and takes the face and the other button
    // with it while the panel still exists.
    QWidget window;
    QPushButton* health;
    MacTalkFace* face;
};

}  // namespace

// The pointer's press reaches the controller at once; its monitor delivers the release; the click
// that ends it comes 0.35 s after the press, late enough for the controller to take another press,
// and still counts no second time.
TEST_F(MacTalkFaceTest, aClickIsOnePressAndOneRelease)
{
    show();
    const double pressedAt = talk.monotonicNow();
    QTest::mousePress(face, Qt::LeftButton, {}, middle());
    ASSERT_TRUE(talk.pressState().down);
    EXPECT_EQ(panel.focusID(), u"home-talk"_s);
    advance(0.35);
    QTest::mouseRelease(face, Qt::LeftButton, {}, middle());

    const MacTalkPress& press = talk.pressState();
    EXPECT_FALSE(press.down);
    EXPECT_EQ(press.lastDown, pressedAt) << "no second press";
    ASSERT_TRUE(press.lastRelease);
    EXPECT_EQ(press.lastRelease->input, MacTalkInput::primary);
    EXPECT_NEAR(press.lastRelease->instant, pressedAt + 0.35, 1e-9);
}

TEST_F(MacTalkFaceTest, spaceTapsOnceAndASecondSpaceSoonAfterIsIgnored)
{
    show();
    face->setFocus();
    const double tappedAt = talk.monotonicNow();
    // Both halves of the key click fall at the same instant, because the clock moves only on
    // advance; press and release therefore carry the same time.
    QTest::keyClick(face, Qt::Key_Space);
    const MacTalkPress& press = talk.pressState();
    EXPECT_FALSE(press.down);
    EXPECT_EQ(press.lastDown, tappedAt);
    ASSERT_TRUE(press.lastRelease);
    EXPECT_EQ(press.lastRelease->instant, tappedAt);
    const MacTalkPhase phase = talk.phase();
    EXPECT_NE(phase, MacTalkPhase::idle) << "the tap started a capture";

    advance(0.2);
    QTest::keyClick(face, Qt::Key_Space);
    EXPECT_EQ(talk.pressState().lastDown, tappedAt);
    EXPECT_EQ(talk.phase(), phase);

    // Return comes 0.4 s after the first tap but 0.2 s after the ignored Space. That it counts
    // shows the wait runs from the last accepted tap and is not restarted by an ignored one.
    advance(0.2);
    QTest::keyClick(face, Qt::Key_Return);
    ASSERT_TRUE(talk.pressState().lastDown);
    EXPECT_NEAR(*talk.pressState().lastDown, tappedAt + 0.4, 1e-9) << "Return taps too, once the short while passed";
}

TEST_F(MacTalkFaceTest, disabledItDimsIgnoresInputAndHandsFocusOn)
{
    setInputs([](MacTalkFace::Inputs& inputs) { inputs.recipientName = u"Build fixer"_s; });
    show();
    EXPECT_EQ(face->accessibleName(), u"Talk to Build fixer"_s);
    panel.setFocusID(u"home-talk"_s);
    EXPECT_TRUE(face->hasFocus());
    EXPECT_TRUE(face->accessibilityFocused());

    // The recipient set above is still in the inputs here, which is what lets the test show that
    // the plain name wins while the face is disabled.
    setInputs([](MacTalkFace::Inputs& inputs) { inputs.unavailable = u"Pair this Mac to talk."_s; });
    // The face holds the focus at this point, so disabling it has to pass the panel's request on
    // to another control.
    face->setEnabled(false);
    EXPECT_EQ(panel.focusID(), u"home-health"_s);
    EXPECT_FALSE(face->hasFocus());
    EXPECT_FALSE(face->accessibilityFocused());
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(face->label()->graphicsEffect());
    ASSERT_TRUE(dim);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.55);
    EXPECT_EQ(face->accessibleName(), u"Tap to talk"_s) << "even with a recipient";
    EXPECT_EQ(face->accessibleValue(), u"Pair this Mac to talk."_s);
    EXPECT_EQ(face->toolTip(), u"Pair this Mac to talk."_s);

    // No press has happened yet in this test, so an empty lastDown proves that neither the click
    // nor the key got through.
    QTest::mouseClick(face, Qt::LeftButton, {}, middle());
    QTest::keyClick(face, Qt::Key_Space);
    EXPECT_FALSE(talk.pressState().lastDown);
    panel.setFocusID(u"home-talk"_s);
    EXPECT_FALSE(face->hasFocus());

    // Enabling must take the effect off the label altogether, not merely set its opacity to 1.
    face->setEnabled(true);
    EXPECT_FALSE(face->label()->graphicsEffect());
}

TEST_F(MacTalkFaceTest, aDisabledFaceThatHadNoFocusLeavesTheRequestAlone)
{
    show();
    // The focus sits on the other button, so the face has none to hand on and must not touch the
    // request when disabled.
    health->setFocus();
    panel.setFocusID(u"elsewhere"_s);
    face->setEnabled(false);
    EXPECT_EQ(panel.focusID(), u"elsewhere"_s);
}

TEST_F(MacTalkFaceTest, tellsItsShortcutInTheTooltip)
{
    struct Case {
        const char* name;
        MacTalkShortcutKey key;
        QString tooltip;
    };
    // In the last row the parts are set apart by U+2009, a thin space; the same text with ordinary
    // blanks would not compare equal.
    const Case cases[] = {
        {"rightOption", MacTalkShortcutKey::rightOption, u"Tap to talk (Right ⌥)"_s},
        {"fnGlobe", MacTalkShortcutKey::fnGlobe, u"Tap to talk (Fn)"_s},
        {"rightCommand", MacTalkShortcutKey::rightCommand, u"Tap to talk (Right ⌘)"_s},
        {"controlOptionSpace", MacTalkShortcutKey::controlOptionSpace, u"Tap to talk (⌃\u2009⌥\u2009Space)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second row on the shortcut is already enabled, so the key is the one thing that
        // differs between rows.
        talk.setShortcutKey(c.key);
        talk.setShortcutEnabled(true);
        EXPECT_EQ(face->toolTip(), c.tooltip);
    }
    talk.setShortcutEnabled(false);
    EXPECT_EQ(face->toolTip(), u"Tap to talk"_s);
    EXPECT_EQ(face->accessibleDescription(), u"Tap to record, or hold and release."_s);
    EXPECT_EQ(face->objectName(), u"home-talk"_s);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(face);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Tap to talk"_s);
}

TEST_F(MacTalkFaceTest, showsThePortraitOrTheGlyphInTheThemesColours)
{
    setInputs([](MacTalkFace::Inputs& inputs) {
        inputs.portraitVisible = true;
        inputs.side = 80;
    });
    // The side is given unscaled: 80 × 1.35 = 108, the size expected below.
    MacEnvironment::write<MacUIScaleKey>(&window, 1.35);
    ASSERT_TRUE(face->portrait());
    EXPECT_EQ(face->sizeHint(), QSize(108, 108));
    EXPECT_TRUE(face->portrait()->inputs().visible);
    EXPECT_FALSE(face->portrait()->inputs().cue.attending);
    // The tap leaves the controller short of recording, and the portrait must attend already in
    // that gap.
    tap();
    ASSERT_NE(talk.phase(), MacTalkPhase::recording);
    EXPECT_TRUE(face->portrait()->inputs().cue.attending) << "opening the microphone";

    MacEnvironment::write<MacUIScaleKey>(&window, 1.0);
    // Without the portrait the face falls back to a label with a glyph, and its size hint to 32 by
    // 32, though the inputs still ask for a side of 80.
    MacEnvironment::write<MacShowPortraitKey>(&window, false);
    EXPECT_FALSE(face->portrait());
    EXPECT_EQ(face->label()->glyph(), u"mic.fill"_s);
    EXPECT_EQ(face->sizeHint(), QSize(32, 32));
    talk.beginRecording();
    settle();
    ASSERT_EQ(talk.phase(), MacTalkPhase::recording);
    EXPECT_EQ(face->label()->glyph(), u"stop.fill"_s);

    // The portrait was gone while recording began, so the new one cannot have followed the change;
    // it must be given the current inputs when it is made.
    MacEnvironment::write<MacShowPortraitKey>(&window, true);
    ASSERT_TRUE(face->portrait());
    EXPECT_TRUE(face->portrait()->inputs().visible) << "a portrait shown again takes the face's state";
    EXPECT_TRUE(face->portrait()->inputs().cue.micOpen);
    MacEnvironment::write<MacShowPortraitKey>(&window, false);

    struct Case {
        const char* name;
        bool accentColours;
        ColourScheme scheme;
        QColor glyph;
        QColor circle;
    };
    // The accent row takes its expected colours from a theme built the same way, while the plain
    // rows state theirs as fixed numbers.
    const MacTheme accent = MacTheme::make(u"#5091F1", true, false, false);
    const Case cases[] = {
        {"accentLight", true, ColourScheme::light, accent.swatches.accentInk.resolve(ColourScheme::light),
         accent.swatches.accentWash.resolve(ColourScheme::light)},
        {"plainLight", false, ColourScheme::light, QColor(0x251F2A), QColor(0xF1EDF4)},
        {"plainDark", false, ColourScheme::dark, QColor(0xF7F2F9), QColor(0x211E26)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacEnvironment::write<MacThemeKey>(&window, MacTheme::make(u"#5091F1", c.accentColours, false, false));
        MacEnvironment::write<MacColourSchemeKey>(&window, c.scheme);
        EXPECT_EQ(face->label()->glyphColour().rgb(), c.glyph.rgb());
        EXPECT_EQ(face->label()->circleColour().rgb(), c.circle.rgb());
        face->resize(face->sizeHint());
        // The image starts transparent and DrawChildren leaves out the window background, so a
        // coloured pixel must come from the label. At 32 by 32, the point (4, 16) lies 12 from the
        // centre, inside a circle of radius 16. rgb() has full alpha, so the circle must be opaque
        // there.
        QImage image(face->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        face->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(image.pixel(4, 16), c.circle.rgb()) << "the circle, left of the glyph";
    }
}

TEST_F(MacTalkFaceTest, pressedItShrinksAboutItsCentre)
{
    show();
    setInputs([](MacTalkFace::Inputs& inputs) { inputs.side = 100; });
    EXPECT_EQ(face->label()->geometry(), QRect(0, 0, 100, 100));
    // Forcing the state through the environment needs no real press. The label shrinks to 0.96 of
    // its side, 100 to 96, and the 4 left over are split into a margin of 2 on each side, which
    // keeps the centre still.
    MacEnvironment::write<MacForcedStateKey>(&window, MacControlState::pressed);
    EXPECT_EQ(face->label()->geometry(), QRect(2, 2, 96, 96));
    MacEnvironment::write<MacForcedStateKey>(&window, MacControlState::hover);
    EXPECT_EQ(face->label()->geometry(), QRect(0, 0, 100, 100));
    EXPECT_FALSE(face->label()->graphicsEffect());
}
