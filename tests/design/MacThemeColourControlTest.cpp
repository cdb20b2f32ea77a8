#include "design/MacThemeColourControl.h"

#include "ControlHarness.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacButton.h"
#include "design/MacGradientSlider.h"
#include "design/MacPortraitPreview.h"
#include "design/MacThemeColour.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MacThemeColourControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The panel root publishes the settings' theme to the views below it.
        m_window.provide<MacThemeKey>(m_appearance.theme());
        QObject::connect(&m_appearance, &MacAppearancePreferences::themeChanged, m_window.root(),
                         [this](const MacTheme& theme) { m_window.provide<MacThemeKey>(theme); });
        m_control = new MacThemeColourControl(&m_appearance, m_window.root());
        m_control->setGeometry(10, 10, 360, 260);
        m_window.show();
    }

    MacGradientSlider* slider(const QString& name) const { return m_control->findChild<MacGradientSlider*>(name); }
    MacGradientSlider* hue() const { return slider(u"mac-theme-hue"_s); }
    MacGradientSlider* brightness() const { return slider(u"mac-theme-brightness"_s); }
    MacButton* reset() const { return m_control->findChild<MacButton*>(u"mac-theme-reset"_s); }
    QString previewText() const
    {
        for (QLabel* label : m_control->findChildren<QLabel*>())
            if (label->textInteractionFlags() & Qt::TextSelectableByMouse)
                return label->text();
        return {};
    }

    // Clicks the slider where its knob stands at value.
    void clickAt(MacGradientSlider* slider, int value)
    {
        const QRectF area = slider->trackArea();
        const qreal knob = slider->knobRect().width();
        const qreal fraction = qreal(value - slider->lower()) / (slider->upper() - slider->lower());
        const QPointF point(area.left() + knob / 2 + (area.width() - knob) * fraction, area.center().y());
        QTest::mouseClick(slider, Qt::LeftButton, {}, point.toPoint());
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath(u"CorvaneMac.ini"_s)};
    MacAppearancePreferences m_appearance{m_defaults};
    ControlWindow m_window;
    MacThemeColourControl* m_control = nullptr;
};

}  // namespace

TEST_F(MacThemeColourControlTest, defaultColourReadsBack)
{
    EXPECT_EQ(hue()->value(), 19);
    EXPECT_EQ(brightness()->value(), 63);
    EXPECT_EQ(brightness()->valueText(), u"63%"_s);
    EXPECT_FALSE(hue()->valueText());
    EXPECT_EQ(previewText(), u"Default");
    EXPECT_FALSE(reset()->isEnabled());
    EXPECT_EQ(hue()->lower(), 0);
    EXPECT_EQ(hue()->upper(), 100);
    EXPECT_EQ(brightness()->lower(), 30);
    EXPECT_EQ(brightness()->upper(), 90);
    EXPECT_EQ(argb(hue()->knob()), argb(MacThemeColour::colour(u"#E1FF42")));
}

TEST_F(MacThemeColourControlTest, hueGradientIsTheSameAtEveryBrightness)
{
    const QList<QColor> colours = hue()->colours();
    ASSERT_EQ(colours.size(), 21);
    EXPECT_EQ(argb(colours.first()), argb(MacThemeColour::colour(u"#EC1313")));
    EXPECT_EQ(argb(colours.last()), argb(MacThemeColour::colour(u"#EC1313")));
    clickAt(brightness(), 80);
    EXPECT_EQ(hue()->colours(), colours);
    EXPECT_EQ(brightness()->colours().size(), 3);
    EXPECT_EQ(
        argb(brightness()->colours()[0]), argb(MacThemeColour::colour(MacThemeColour::fromHueBrightness(19, 30))));
}

TEST_F(MacThemeColourControlTest, movingTheHueStoresTheColourAndKeepsTheBrightness)
{
    clickAt(hue(), 60);
    EXPECT_EQ(m_appearance.themeColour(), u"#5091F1");
    EXPECT_EQ(hue()->value(), 60);
    EXPECT_EQ(brightness()->value(), 63);
    EXPECT_EQ(previewText(), u"#5091F1");
    EXPECT_TRUE(reset()->isEnabled());
    EXPECT_TRUE(m_control->holdsSliderValues());
    // The preview's face takes the new theme from the environment.
    EXPECT_EQ(m_control->findChild<MacPortraitPreview*>()->pigment().hex, u"#5091F1");
}

TEST_F(MacThemeColourControlTest, keyboardMovesTheBrightness)
{
    brightness()->setFocus();
    pressKey(brightness(), Qt::Key_Right);
    EXPECT_EQ(brightness()->value(), 64);
    EXPECT_EQ(m_appearance.themeColour(), MacThemeColour::fromHueBrightness(19, 64));
    EXPECT_EQ(brightness()->valueText(), u"64%"_s);
}

TEST_F(MacThemeColourControlTest, greySetElsewhereReadsBackUntilASliderMoves)
{
    m_appearance.setThemeColour(u"#808080"_s);
    EXPECT_EQ(hue()->value(), 0);
    EXPECT_EQ(brightness()->value(), 50);
    EXPECT_EQ(m_appearance.themeColour(), u"#808080");
    EXPECT_EQ(previewText(), u"#808080");
}

TEST_F(MacThemeColourControlTest, heldValuesGoWhenAnotherColourIsStored)
{
    clickAt(hue(), 60);
    m_appearance.setThemeColour(u"#C81E4A"_s);
    EXPECT_FALSE(m_control->holdsSliderValues());
    const MacThemeColour::HueBrightness read = MacThemeColour::hueBrightness(u"#C81E4A");
    EXPECT_EQ(hue()->value(), read.hue);
    EXPECT_EQ(brightness()->value(), read.brightness);
}

TEST_F(MacThemeColourControlTest, resetRestoresTheDefault)
{
    clickAt(hue(), 60);
    QTest::mouseClick(reset(), Qt::LeftButton, {}, reset()->rect().center());
    EXPECT_EQ(m_appearance.themeColour(), u"#E1FF42");
    EXPECT_FALSE(m_control->holdsSliderValues());
    EXPECT_EQ(hue()->value(), 19);
    EXPECT_EQ(previewText(), u"Default");
    EXPECT_FALSE(reset()->isEnabled());
}

TEST_F(MacThemeColourControlTest, previewIsFixedAndHiddenFromAccessibility)
{
    auto* face = m_control->findChild<MacPortraitPreview*>();
    ASSERT_TRUE(face);
    m_window.provide<MacUIScaleKey>(1.25);
    EXPECT_EQ(face->size(), QSize(52, 52));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(face);
    ASSERT_TRUE(accessible);
    EXPECT_TRUE(accessible->state().invisible);
}
