#include "design/MacButton.h"

#include "ControlHarness.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacTextButtonStyle.h"

#include <QAccessible>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr MacButtonState Resting{true, false, false};
constexpr MacButtonState Hover{true, false, true};
constexpr MacButtonState Pressed{true, true, false};
constexpr MacButtonState HoverPressed{true, true, true};
constexpr MacButtonState Disabled{false, false, false};
constexpr MacButtonState DisabledForced{false, true, true};

QColor inkAt(const MacControlEnvironment& environment, qreal opacity)
{
    return withOpacity(environment.colour(MacPalette::ink), opacity);
}

}  // namespace

TEST(MacTextButtonStyle, fillOpacityByState)
{
    const MacControlEnvironment environment = controlEnvironment();
    struct Case {
        const char* name;
        MacButtonState state;
        qreal opacity;
    };
    const Case cases[] = {
        {"resting", Resting, 0},
        {"hover", Hover, 0.09},
        {"pressed", Pressed, 0.16},
        {"pressedWinsOverHover", HoverPressed, 0.16},
        {"disabled", Disabled, 0},
        {"disabledEvenWhenForced", DisabledForced, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(argb(MacTextButtonStyle{}(c.state, environment).fill), argb(inkAt(environment, c.opacity)));
    }
    EXPECT_EQ(argb(MacTextButtonStyle{}(Resting, environment).label), argb(environment.colour(MacPalette::ink)));
    EXPECT_EQ(argb(MacTextButtonStyle{}(DisabledForced, environment).label),
              argb(environment.colour(MacPalette::inkTertiary)));
}

TEST(MacTextButtonStyle, metricsFollowTheScaleButNotTheRadius)
{
    struct Case {
        const char* name;
        double scale;
        qreal horizontal;
        qreal vertical;
        qreal font;
    };
    const Case cases[] = {
        {"unscaled", 1, 7, 3, 12},
        {"withinTolerance", 1.00005, 7, 3, 12},
        {"larger", 1.25, 9, 4, 15},
        {"smaller", 0.8, 5.5, 2.5, 9.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacButtonFace face = MacTextButtonStyle{}(Resting, controlEnvironment(c.scale));
        EXPECT_DOUBLE_EQ(face.horizontalPadding, c.horizontal);
        EXPECT_DOUBLE_EQ(face.verticalPadding, c.vertical);
        EXPECT_DOUBLE_EQ(points(face.font), c.font);
        EXPECT_EQ(face.font.weight(), QFont::DemiBold);
        EXPECT_DOUBLE_EQ(face.cornerRadius, 6);
    }
}

TEST(MacPrimaryButtonStyle, accentFillsByState)
{
    const MacControlEnvironment environment = controlEnvironment();
    const MacTheme::Swatches& swatches = environment.theme.swatches;
    const QColor accent = environment.colour(swatches.accent);
    const QColor pressed = environment.colour(swatches.accentPressed);

    const MacButtonFace resting = MacPrimaryButtonStyle{}(Resting, environment);
    EXPECT_EQ(argb(resting.fill), argb(accent));
    EXPECT_EQ(resting.tint.alpha(), 0);
    EXPECT_EQ(argb(resting.label), argb(environment.colour(swatches.onAccent)));
    EXPECT_FALSE(resting.outline);

    const MacButtonFace hover = MacPrimaryButtonStyle{}(Hover, environment);
    EXPECT_EQ(argb(hover.fill), argb(accent));
    EXPECT_EQ(argb(hover.tint), argb(withOpacity(pressed, 0.5)));

    const MacButtonFace down = MacPrimaryButtonStyle{}(HoverPressed, environment);
    EXPECT_EQ(argb(down.fill), argb(pressed));
    EXPECT_EQ(down.tint.alpha(), 0);
}

TEST(MacPrimaryButtonStyle, inkFillsWithoutAccentColours)
{
    MacControlEnvironment environment = controlEnvironment(1, false, ColourScheme::dark);
    environment.theme.accentColours = false;
    EXPECT_EQ(argb(MacPrimaryButtonStyle{}(Resting, environment).fill), argb(inkAt(environment, 1)));
    EXPECT_EQ(argb(MacPrimaryButtonStyle{}(Hover, environment).fill), argb(inkAt(environment, 0.88)));
    EXPECT_EQ(argb(MacPrimaryButtonStyle{}(Pressed, environment).fill), argb(inkAt(environment, 0.78)));
    EXPECT_EQ(argb(MacPrimaryButtonStyle{}(Resting, environment).label), argb(environment.colour(MacPalette::surface)));
}

TEST(MacPrimaryButtonStyle, disabledAndContrast)
{
    const MacControlEnvironment solid = controlEnvironment();
    const MacButtonFace disabled = MacPrimaryButtonStyle{}(DisabledForced, solid);
    EXPECT_EQ(argb(disabled.fill), argb(inkAt(solid, 0.08)));
    EXPECT_EQ(argb(disabled.label), argb(solid.colour(MacPalette::inkTertiary)));
    const MacControlEnvironment glass = controlEnvironment(1, true);
    EXPECT_EQ(argb(MacPrimaryButtonStyle{}(Disabled, glass).label), argb(glass.colour(MacPalette::inkSecondary)));

    const MacControlEnvironment contrast = controlEnvironment(1, true, ColourScheme::light, true);
    const MacButtonFace outlined = MacPrimaryButtonStyle{}(Resting, contrast);
    ASSERT_TRUE(outlined.outline);
    EXPECT_EQ(argb(outlined.outline->colour), argb(contrast.colour(MacPalette::ink)));
    EXPECT_FALSE(outlined.outline->dashed);
}

TEST(MacPrimaryButtonStyle, metricsAtOnePointOneFive)
{
    const MacButtonFace face = MacPrimaryButtonStyle{}(Resting, controlEnvironment(1.15));
    EXPECT_DOUBLE_EQ(face.minimumHeight, 32);
    EXPECT_DOUBLE_EQ(face.horizontalPadding, 14);
    EXPECT_DOUBLE_EQ(points(face.font), 15);
    EXPECT_DOUBLE_EQ(face.cornerRadius, 7);
    const MacButtonFace unscaled = MacPrimaryButtonStyle{}(Resting, controlEnvironment(1.00005));
    EXPECT_DOUBLE_EQ(unscaled.minimumHeight, 28);
    EXPECT_DOUBLE_EQ(unscaled.horizontalPadding, 12);
    EXPECT_DOUBLE_EQ(points(unscaled.font), 13);
}

TEST(MacSecondaryButtonStyle, disabledShowsDashesOnSolidAndNothingOnGlass)
{
    const MacControlEnvironment solid = controlEnvironment();
    const MacButtonFace dashed = MacSecondaryButtonStyle{}(DisabledForced, solid);
    ASSERT_TRUE(dashed.outline);
    EXPECT_TRUE(dashed.outline->dashed);
    EXPECT_EQ(argb(dashed.outline->colour), argb(solid.colour(MacPalette::separator)));
    // No hover or pressed tint while disabled, even forced.
    EXPECT_EQ(argb(dashed.fill), argb(inkAt(solid, 0.04)));
    EXPECT_EQ(argb(dashed.label), argb(solid.colour(MacPalette::inkTertiary)));

    const MacControlEnvironment glass = controlEnvironment(1, true);
    EXPECT_FALSE(MacSecondaryButtonStyle{}(Disabled, glass).outline);
    const MacButtonFace destructive = MacSecondaryButtonStyle{.destructive = true}(Disabled, glass);
    ASSERT_TRUE(destructive.outline);
    EXPECT_EQ(argb(destructive.outline->colour), argb(withOpacity(glass.colour(MacPalette::danger), 0.6)));
    EXPECT_TRUE(destructive.outline->dashed);
    EXPECT_TRUE(MacSecondaryButtonStyle{}(Disabled, controlEnvironment(1, true, ColourScheme::dark, true)).outline);
}

TEST(MacSecondaryButtonStyle, iconButtonOnGlassShowsFillOnlyUnderThePointer)
{
    const MacControlEnvironment glass = controlEnvironment(1, true, ColourScheme::dark);
    const MacSecondaryButtonStyle icon{.icon = true};
    EXPECT_EQ(icon(Resting, glass).fill.alpha(), 0);
    EXPECT_EQ(argb(icon(Hover, glass).fill), argb(inkAt(glass, 0.11)));
    EXPECT_EQ(argb(icon(Pressed, glass).fill), argb(inkAt(glass, 0.17)));
    EXPECT_FALSE(icon(Resting, glass).outline);

    const MacButtonFace face = icon(Resting, controlEnvironment(1.25));
    EXPECT_DOUBLE_EQ(face.horizontalPadding, 0);
    EXPECT_DOUBLE_EQ(face.minimumWidth, 35);
    EXPECT_DOUBLE_EQ(face.minimumHeight, 35);
    EXPECT_DOUBLE_EQ(face.cornerRadius, 8);
    EXPECT_EQ(face.font.weight(), QFont::DemiBold);

    const MacControlEnvironment solid = controlEnvironment();
    const QColor separator = solid.colour(MacPalette::separator);
    EXPECT_EQ(argb(icon(Resting, solid).outline->colour), argb(withOpacity(separator, 0.7)));
    EXPECT_EQ(argb(icon(Hover, solid).outline->colour), argb(separator));
}

TEST(MacSecondaryButtonStyle, selectedEmphasizedAndDestructiveLooks)
{
    const MacControlEnvironment solid = controlEnvironment();
    const MacTheme::Swatches& swatches = solid.theme.swatches;

    const MacSecondaryButtonStyle selected{.selected = true};
    EXPECT_EQ(argb(selected(Resting, solid).fill), argb(solid.colour(swatches.accentWash)));
    EXPECT_EQ(argb(selected(Hover, solid).tint), argb(inkAt(solid, 0.05)));
    EXPECT_EQ(argb(selected(Pressed, solid).tint), argb(inkAt(solid, 0.1)));
    EXPECT_EQ(argb(selected(Resting, solid).label), argb(solid.colour(swatches.accentInk)));
    EXPECT_EQ(argb(selected(Resting, solid).outline->colour), argb(solid.colour(swatches.accentInk)));
    MacControlEnvironment plain = solid;
    plain.theme.accentColours = false;
    EXPECT_EQ(argb(selected(Resting, plain).fill), argb(plain.colour(MacPalette::canvas)));
    EXPECT_EQ(argb(selected(Resting, plain).label), argb(plain.colour(MacPalette::ink)));

    const MacSecondaryButtonStyle emphasized{.emphasized = true};
    EXPECT_EQ(argb(emphasized(Resting, solid).fill), argb(inkAt(solid, 1)));
    EXPECT_EQ(argb(emphasized(Hover, solid).fill), argb(inkAt(solid, 0.88)));
    EXPECT_EQ(argb(emphasized(Pressed, solid).fill), argb(inkAt(solid, 0.78)));
    EXPECT_EQ(argb(emphasized(Resting, solid).label), argb(solid.colour(MacPalette::surface)));

    const MacSecondaryButtonStyle destructive{.destructive = true};
    const QColor danger = solid.colour(MacPalette::danger);
    EXPECT_EQ(argb(destructive(Resting, solid).label), argb(danger));
    EXPECT_EQ(argb(destructive(Resting, solid).fill), argb(withOpacity(danger, 0.06)));
    EXPECT_EQ(argb(destructive(Resting, solid).outline->colour), argb(danger));
    EXPECT_EQ(destructive(Resting, solid).font.weight(), QFont::DemiBold);
    EXPECT_EQ(MacSecondaryButtonStyle{}(Resting, solid).font.weight(), QFont::Medium);
    EXPECT_DOUBLE_EQ(MacSecondaryButtonStyle{}(Resting, solid).horizontalPadding, 10);
}

class MacButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_button = new MacButton(u"Send"_s, MacTextButtonStyle{}, m_window.root());
        m_button->move(20, 20);
        m_button->resize(m_button->sizeHint());
        m_window.show();
    }

    ControlWindow m_window;
    MacButton* m_button = nullptr;
};

TEST_F(MacButtonTest, clicksWithPointerSpaceAndReturn)
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    QTest::mouseClick(m_button, Qt::LeftButton, {}, m_button->rect().center());
    EXPECT_EQ(clicked.count(), 1);
    pressKey(m_button, Qt::Key_Space);
    pressKey(m_button, Qt::Key_Space, true);  // key repeat clicks again
    pressKey(m_button, Qt::Key_Return);
    pressKey(m_button, Qt::Key_Enter);
    EXPECT_EQ(clicked.count(), 5);
    // The release of Space does not click a second time.
    QTest::keyRelease(m_button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 5);
}

TEST_F(MacButtonTest, disabledButtonIgnoresInput)
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    m_button->setEnabled(false);
    QTest::mouseClick(m_button, Qt::LeftButton, {}, m_button->rect().center());
    pressKey(m_button, Qt::Key_Space);
    pressKey(m_button, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(m_button->face().fill.alpha(), 0);
    EXPECT_EQ(argb(m_button->face().label), argb(m_button->environment().colour(MacPalette::inkTertiary)));
}

TEST_F(MacButtonTest, roundedCornersTakeNoClicks)
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(1, 1));  // (0, 0) would mean the centre
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(m_button->width() / 2, 1));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(MacButtonTest, hoverFollowsThePointer)
{
    QTest::mouseMove(m_button, m_button->rect().center());
    EXPECT_TRUE(m_button->isHovering());
    EXPECT_TRUE(m_button->state().hover);
    EXPECT_EQ(argb(m_button->face().fill), argb(inkAt(m_button->environment(), 0.09)));
    m_window.movePointerAway();
    EXPECT_FALSE(m_button->isHovering());
    EXPECT_EQ(m_button->face().fill.alpha(), 0);
}

TEST_F(MacButtonTest, forcedStateDrawsWithoutAPointer)
{
    m_window.provide<MacForcedStateKey>(MacControlState::hover);
    EXPECT_EQ(argb(m_button->face().fill), argb(inkAt(m_button->environment(), 0.09)));
    m_window.provide<MacForcedStateKey>(MacControlState::pressed);
    EXPECT_TRUE(m_button->state().pressed);
    EXPECT_EQ(argb(m_button->face().fill), argb(inkAt(m_button->environment(), 0.16)));

    m_button->setButtonStyle(MacPrimaryButtonStyle{});
    EXPECT_EQ(argb(m_button->face().fill),
        argb(m_button->environment().colour(MacTheme::defaultTheme().swatches.accentPressed)));
    m_window.provide<MacForcedStateKey>(std::nullopt);
    EXPECT_FALSE(m_button->state().pressed);
}

TEST_F(MacButtonTest, sizeFollowsTheUIScale)
{
    m_button->setButtonStyle(MacPrimaryButtonStyle{});
    EXPECT_EQ(m_button->sizeHint().height(), 28);
    m_window.provide<MacUIScaleKey>(1.15);
    EXPECT_EQ(m_button->sizeHint().height(), 32);
    EXPECT_DOUBLE_EQ(points(m_button->face().font), 15);
}

TEST_F(MacButtonTest, selectedReadsAsCheckedButNeverChecksItself)
{
    m_button->setSelected(false);
    QTest::mouseClick(m_button, Qt::LeftButton, {}, m_button->rect().center());
    EXPECT_FALSE(m_button->isSelected());
    m_button->setSelected(true);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_button);
    ASSERT_TRUE(accessible);
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Send");
}

TEST_F(MacButtonTest, aScreenReadersActionClicksItAsThePointerDoesChosenOrNot)
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    const auto act = [this] {
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(m_button)->actionInterface();
        EXPECT_TRUE(actions);
        const QStringList names = actions ? actions->actionNames() : QStringList();
        // The first action is the one a screen reader's user takes.
        if (!names.isEmpty())
            actions->doAction(names.constFirst());
        return names.value(0);
    };
    EXPECT_EQ(act(), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 1);
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen" : "not chosen");
        m_button->setSelected(chosen);
        EXPECT_EQ(act(), QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(m_button->isSelected(), chosen) << "only its owner marks it";
    }
    EXPECT_EQ(clicked.count(), 3);
    m_button->setEnabled(false);
    act();
    EXPECT_EQ(clicked.count(), 3);
}
