#include "design/MacGlassThemePicker.h"

#include "ControlHarness.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacButton.h"
#include "platform/UserDefaults.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MacGlassThemePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_picker = new MacGlassThemePicker(&m_appearance, m_window.root());
        m_picker->setGeometry(10, 10, 380, m_picker->sizeHint().height());
        m_window.show();
    }

    MacButton* swatch(MacGlassTheme theme) const { return m_picker->swatch(theme); }
    void click(MacGlassTheme theme)
    {
        QTest::mouseClick(swatch(theme), Qt::LeftButton, {}, swatch(theme)->rect().center());
    }
    QWidget* crossFade() const { return m_window.root()->findChild<QWidget*>(u"mac-cross-fade"_s); }

    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath(u"CorvaneMac.ini"_s)};
    MacAppearancePreferences m_appearance{m_defaults};
    mutable ControlWindow m_window;
    MacGlassThemePicker* m_picker = nullptr;
};

}  // namespace

TEST_F(MacGlassThemePickerTest, threeCardsInOrderWithTheStoredThemeSelected)
{
    const QStringList names{u"mac-glass-theme-frostedDark"_s, u"mac-glass-theme-frostedLight"_s,
                            u"mac-glass-theme-clearGlass"_s};
    int index = 0;
    for (const MacGlassTheme theme : allGlassThemes) {
        EXPECT_EQ(swatch(theme)->objectName(), names[index++]);
        EXPECT_EQ(swatch(theme)->isSelected(), theme == MacGlassTheme::frostedDark);
    }
    EXPECT_LT(swatch(MacGlassTheme::frostedDark)->x(), swatch(MacGlassTheme::frostedLight)->x());
    EXPECT_NEAR(swatch(MacGlassTheme::frostedDark)->width(), swatch(MacGlassTheme::clearGlass)->width(), 1);
    // A theme set elsewhere shows as selected at once.
    m_appearance.setGlassTheme(MacGlassTheme::clearGlass);
    EXPECT_TRUE(swatch(MacGlassTheme::clearGlass)->isSelected());
    EXPECT_FALSE(swatch(MacGlassTheme::frostedDark)->isSelected());
}

TEST_F(MacGlassThemePickerTest, choosingStoresTheThemeWithACrossFade)
{
    click(MacGlassTheme::frostedLight);
    EXPECT_EQ(m_appearance.glassTheme(), MacGlassTheme::frostedLight);
    EXPECT_EQ(m_appearance.backdropOpacity(), 78);
    EXPECT_TRUE(swatch(MacGlassTheme::frostedLight)->isSelected());
    ASSERT_TRUE(crossFade());
    EXPECT_TRUE(crossFade()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The cover goes once its fade of 0.32 s is over.
    EXPECT_TRUE(waitUntil([this] { return crossFade() == nullptr; }));
}

TEST_F(MacGlassThemePickerTest, lowResourceSwitchesAtOnce)
{
    m_window.provide<MacLowResourceKey>(true);
    pressKey(swatch(MacGlassTheme::clearGlass), Qt::Key_Space);
    EXPECT_EQ(m_appearance.glassTheme(), MacGlassTheme::clearGlass);
    EXPECT_FALSE(crossFade());
}

TEST_F(MacGlassThemePickerTest, choosingTheSelectedThemeChangesNothing)
{
    QSignalSpy changed(&m_appearance, &MacAppearancePreferences::glassThemeChanged);
    m_window.provide<MacLowResourceKey>(true);
    click(MacGlassTheme::frostedDark);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(swatch(MacGlassTheme::frostedDark)->isSelected());
}

TEST_F(MacGlassThemePickerTest, disabledPickerIgnoresInput)
{
    m_picker->setEnabled(false);
    click(MacGlassTheme::clearGlass);
    pressKey(swatch(MacGlassTheme::clearGlass), Qt::Key_Return);
    EXPECT_EQ(m_appearance.glassTheme(), MacGlassTheme::frostedDark);
}

TEST_F(MacGlassThemePickerTest, onlyAnUnselectedCardGrowsUnderThePointer)
{
    for (const MacGlassTheme theme : {MacGlassTheme::frostedDark, MacGlassTheme::frostedLight}) {
        SCOPED_TRACE(rawValue(theme).toStdString());
        MacButton* card = swatch(theme);
        m_window.movePointerAway();
        const QImage resting = card->grab().toImage();
        QTest::mouseMove(card, card->rect().center());
        ASSERT_TRUE(card->isHovering());
        const QImage hovered = card->grab().toImage();
        EXPECT_EQ(resting == hovered, card->isSelected());
    }
}

TEST_F(MacGlassThemePickerTest, cardsFollowTheScale)
{
    const int height = m_picker->sizeHint().height();
    m_window.provide<MacUIScaleKey>(1.25);
    EXPECT_DOUBLE_EQ(swatch(MacGlassTheme::clearGlass)->face().cornerRadius, 12.5);
    EXPECT_GT(m_picker->sizeHint().height(), height);
}

TEST_F(MacGlassThemePickerTest, accessibility)
{
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(m_picker);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), u"Theme");
    EXPECT_EQ(m_picker->objectName(), u"mac-glass-theme");
    QAccessibleInterface* light = QAccessible::queryAccessibleInterface(swatch(MacGlassTheme::frostedLight));
    EXPECT_EQ(light->text(QAccessible::Name), u"Frosted Light");
    EXPECT_FALSE(light->state().checked);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(swatch(MacGlassTheme::frostedDark))->state().checked);
}
