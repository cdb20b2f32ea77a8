/*
 * Operates the design section's controls by object name and checks that each change reaches the
 * appearance preferences, the stored defaults and the controls' own state. The preferences are the
 * shared state: a control writes to them, and the section shows what they hold, also when a test
 * sets them directly. The panel and the UI scale come to the section through the environment of
 * its host widget. Counters record panel collapses and theme changes, so that a test can also
 * prove that nothing happened.
 */
#include "settings/MacDesignSection.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacButton.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGradientSlider.h"
#include "design/MacSegmented.h"
#include "design/MacSwitch.h"
#include "platform/UserDefaults.h"
#include "settings/detail/DesignRowParts.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "support/ManualClock.h"
#include "voices/MacDisclosureHeader.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Flag = MacAppearanceFlag;

namespace {

const QString Untouched = QStringLiteral("untouched");

// The section over real appearance preferences, in a window that provides a panel whose collapse
// is counted.
class MacDesignSectionTest : public ::testing::Test {
protected:
    MacDesignSectionTest()
    {
        // The panel is installed and written to the host's environment before the section joins
        // the host's layout, so the section finds it from its first moment there. Adding the
        // section to the layout also makes it a child of the host.
        MacPanelStateHooks hooks;
        hooks.collapse = [this] { ++collapses; };
        panel.install(std::move(hooks));
        new QVBoxLayout(&host);
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
        host.layout()->addWidget(section);
        QObject::connect(&appearance, &MacAppearancePreferences::themeChanged, [this] { ++themeBuilds; });
    }
    // A missing control is reported by its name here, so the failure can be told apart from a
    // wrong value in the control.
    template <typename T>
    T* find(const QString& name) const
    {
        T* found = section->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    MacSwitch* toggle(const QString& name) const { return find<MacSwitch>(name); }

    // A spy on the defaults: the key holds a marker that any write replaces.
    void watch(const QString& key) { defaults.setString(key, Untouched); }
    bool written(const QString& key) const { return defaults.stringValue(key).valueOr(QString()) != Untouched; }

    // The order of these members matters. Each is built from those above it: the defaults need the
    // folder, the preferences need the defaults and the panel needs the clock. Destruction runs
    // the other way, so the host takes the section down with it while the panel and the
    // preferences still exist.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    MacAppearancePreferences appearance{defaults};
    ManualClock clock;
    MacPanelState panel{MacPanelPage::settings, clock, clock};
    int collapses = 0;
    int themeBuilds = 0;
    QWidget host;
    MacDesignSection* section = new MacDesignSection(&appearance, true);
};

TEST_F(MacDesignSectionTest, zoomButtonsStepByFiveAndStopAtTheEnds)
{
    struct Case {
        const char* name;
        int from;
        const char* button;
        int to;
    };
    // A click goes to the next multiple of five in its direction and does not add five to the
    // current value: from 82, zooming in gives 85 and not 87, and zooming out gives 80 and not 77.
    const Case cases[] = {
        {"inFromBetweenSteps", 82, "mac-window-scale-in", 85},
        {"inFromAStep", 85, "mac-window-scale-in", 90},
        {"outFromBetweenSteps", 82, "mac-window-scale-out", 80},
        {"outFromAStep", 85, "mac-window-scale-out", 80},
        {"resetToActualSize", 120, "mac-window-scale-reset", 100},
        {"inToTheTop", 132, "mac-window-scale-in", 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appearance.setUIScalePercent(c.from);
        find<MacButton>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(appearance.uiScalePercent(), c.to);
        EXPECT_EQ(find<MacGradientSlider>(u"mac-window-scale"_s)->valueText(), QString::number(c.to) + u'%');
    }

    struct Limit {
        int scale;
        bool out, reset, in;
    };
    // A button is disabled when it could change nothing: zooming out at 80, resetting at 100 and
    // zooming in at 135. The other two stay enabled in each case.
    for (const Limit& limit : {Limit{80, false, true, true}, Limit{100, true, false, true}, Limit{135, true, true, false}}) {
        SCOPED_TRACE(limit.scale);
        appearance.setUIScalePercent(limit.scale);
        EXPECT_EQ(section->zoomOutButton()->isEnabled(), limit.out);
        EXPECT_EQ(section->resetButton()->isEnabled(), limit.reset);
        EXPECT_EQ(section->zoomInButton()->isEnabled(), limit.in);
    }
}

TEST_F(MacDesignSectionTest, theScaleSliderSetsOnlyMultiplesOfFive)
{
    MacGradientSlider* slider = find<MacGradientSlider>(u"mac-window-scale"_s);
    EXPECT_EQ(slider->lower(), 80);
    EXPECT_EQ(slider->upper(), 135);
    // A request goes to the nearest multiple of five: 82 / 5 is 16.4, which rounds to 16 and gives
    // 80, while 83 / 5 is 16.6, which rounds to 17 and gives 85.
    for (const auto& [asked, stored] : {std::pair{82, 80}, {83, 85}, {97, 95}, {134, 135}}) {
        SCOPED_TRACE(asked);
        slider->request(asked);
        EXPECT_EQ(appearance.uiScalePercent(), stored);
    }
    EXPECT_EQ(MacDesignSection::snappedScale(-3), -5) << "halves away from zero";
}

TEST_F(MacDesignSectionTest, onlyThePillStripFoldsThePanel)
{
    MacSegmented* layout = find<MacSegmented>(u"mac-layout"_s);
    ASSERT_EQ(layout->options().size(), 3);
    EXPECT_EQ(layout->segment(0)->text(), u"Portrait"_s);
    EXPECT_EQ(layout->segment(1)->text(), u"Text only"_s);
    EXPECT_EQ(layout->segment(2)->text(), u"Pill strip"_s);
    layout->segment(1)->click();
    EXPECT_EQ(appearance.panelLayout(), MacPanelLayout::textOnly);
    // The layout is stored under its name, not its number, so renaming the value would lose the
    // choice users have saved.
    EXPECT_EQ(defaults.stringValue(u"mac.panelLayout"_s).valueOr(QString()), u"textOnly"_s);
    layout->segment(0)->click();
    // Both other layouts have been chosen by now, so the single collapse counted below belongs to
    // the pill strip.
    EXPECT_EQ(collapses, 0);
    layout->segment(2)->click();
    EXPECT_EQ(appearance.panelLayout(), MacPanelLayout::pill);
    EXPECT_EQ(collapses, 1);
    EXPECT_EQ(layout->selection().toInt(), int(MacPanelLayout::pill));
}

TEST_F(MacDesignSectionTest, portraitSwitchesDisableTheirDependentsButKeepTheirValues)
{
    MacSwitch* portrait = toggle(u"mac-show-portrait"_s);
    MacSwitch* greyscale = toggle(u"mac-greyscale-face"_s);
    MacSwitch* hair = toggle(u"mac-hair-glow-on-speak"_s);
    // Turned on first, so that the checks below can tell a kept value from one that was reset when
    // the switch was disabled.
    hair->flip();
    ASSERT_TRUE(appearance.hairGlowOnSpeak());
    portrait->flip();
    EXPECT_FALSE(appearance.showPortrait());
    EXPECT_FALSE(greyscale->isEnabled());
    EXPECT_FALSE(hair->isEnabled());
    EXPECT_TRUE(hair->isOn()) << "kept";
    portrait->flip();
    EXPECT_TRUE(greyscale->isEnabled());
    EXPECT_TRUE(hair->isEnabled());
    // The hair glow depends on two switches: it needs the portrait shown and the greyscale off.
    // Greyscale alone disables it here, again without clearing its stored value.
    greyscale->flip();
    EXPECT_TRUE(appearance.greyscaleFace());
    EXPECT_FALSE(hair->isEnabled());
    EXPECT_TRUE(appearance.hairGlowOnSpeak());
}

TEST_F(MacDesignSectionTest, themeFlagsAreWrittenOnlyWhenChangedAndTheOthersEveryTime)
{
    struct Case {
        const char* name;
        QString identifier;
        QString key;
        Flag flag;
        // Whether saving the value the flag already has still writes its key. The three flags that
        // skip the write are false here; the portrait and low resource flags write each time.
        bool writtenUnchanged;
    };
    const Case cases[] = {
        {"greyscaleFace", u"mac-greyscale-face"_s, u"mac.greyscaleFace"_s, Flag::greyscaleFace, false},
        {"hairGlow", u"mac-hair-glow-on-speak"_s, u"mac.hairGlowOnSpeak"_s, Flag::hairGlowOnSpeak, false},
        {"accentColours", u"mac-accent-colours"_s, u"mac.accentColours"_s, Flag::accentColours, false},
        {"showPortrait", u"mac-show-portrait"_s, u"mac.showPortrait"_s, Flag::showPortrait, true},
        {"lowResource", u"mac-low-resource"_s, u"mac.lowResource"_s, Flag::lowResource, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacSwitch* control = toggle(c.identifier);
        const bool was = appearance.flag(c.flag);

        // The same value again, as a screen reader's action could ask while the switch shows it.
        watch(c.key);
        // Taken after any theme changes from earlier cases, so the comparison covers just the
        // repeated save.
        const int builds = themeBuilds;
        appearance.saveFlag(c.flag, was);
        EXPECT_EQ(written(c.key), c.writtenUnchanged);
        EXPECT_EQ(themeBuilds, builds) << "nothing to rebuild";

        // The marker is put back because the repeated save has replaced it for flags that write
        // each time; without this, the check after the flip would pass for them whatever the flip
        // did.
        watch(c.key);
        control->flip();
        EXPECT_EQ(appearance.flag(c.flag), !was);
        EXPECT_TRUE(written(c.key));
        // The fallback is the old value, so a key that cannot be read as a boolean fails the check
        // instead of passing by chance.
        EXPECT_EQ(defaults.boolValue(c.key).valueOr(was), !was);
        EXPECT_EQ(control->isOn(), !was);
        // Flipped back because the cases share one section: greyscale left on would disable the
        // hair glow switch, which is the next case.
        control->flip();
    }
}

TEST_F(MacDesignSectionTest, theOpacitySliderWritesThePercentage)
{
    MacGradientSlider* opacity = find<MacGradientSlider>(u"mac-backdrop"_s);
    opacity->request(42);
    EXPECT_EQ(appearance.backdropOpacity(), 42);
    EXPECT_EQ(opacity->valueText(), u"42%"_s);
    EXPECT_EQ(opacity->knob(), QColor(Qt::white));
}

TEST_F(MacDesignSectionTest, theHeaderFoldsTheCard)
{
    // The host has to be shown, because isVisible() is false for a child of a hidden window
    // whatever the header does.
    host.show();
    MacDisclosureHeader* header = section->header();
    EXPECT_EQ(header->objectName(), u"mac-design"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(header)->text(QAccessible::Value), u"Expanded"_s);
    EXPECT_TRUE(section->card()->isVisible());
    header->click();
    EXPECT_FALSE(section->card()->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(header)->text(QAccessible::Value), u"Collapsed"_s);
    header->click();
    EXPECT_TRUE(section->card()->isVisible());
}

TEST_F(MacDesignSectionTest, theZoomRowNamesTheKeysAsThisDesktopWritesThem)
{
    EXPECT_EQ(section->zoomOutButton()->toolTip(), u"Zoom Out (Ctrl+-)"_s);
    EXPECT_EQ(section->resetButton()->toolTip(), u"Actual Size (Ctrl+0)"_s);
    EXPECT_EQ(section->zoomInButton()->toolTip(), u"Zoom In (Ctrl++)"_s);
    EXPECT_EQ(section->keyHint()->text(), u"Ctrl+-  Ctrl+0  Ctrl++"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(section->zoomOutButton())->text(QAccessible::Name), u"Zoom Out"_s);
    // The spoken name says what the button does to the scale, while its tooltip uses the shorter
    // "Actual Size" with the key.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(section->resetButton())->text(QAccessible::Name),
              u"Reset window scale to 100%"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(section->zoomInButton())->text(QAccessible::Name), u"Zoom In"_s);
    // The hint repeats keys that the tooltips already give, so it is marked invisible to assistive
    // technology while it stays on screen.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(section->keyHint())->state().invisible);
    EXPECT_FALSE(section->zoomOutButton()->icon().isNull());
    EXPECT_FALSE(section->zoomInButton()->icon().isNull());
}

TEST_F(MacDesignSectionTest, theZoomRowFollowsTheUIScale)
{
    struct Case {
        const char* name;
        double scale;
        qreal spacing, icon, frameWidth, frameHeight, hint;
    };
    // Each size is the one for 1.0 times the scale, rounded to the nearest half. At 1.25 the icon
    // is 11 * 1.25 = 13.75, which becomes 14. At 0.8 the spacing 4.8 becomes 5, the frame width
    // 19.2 becomes 19 and its height 17.6 becomes 17.5.
    const Case cases[] = {
        {"actualSize", 1.0, 6, 11, 24, 22, 10},
        {"larger", 1.25, 7.5, 14, 30, 27.5, 12.5},
        {"smaller", 0.8, 5, 9, 19, 17.5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacEnvironment::write<MacUIScaleKey>(&host, c.scale);
        // Runs pending events before the sizes are read, so that updates queued by the new scale
        // have been applied.
        QCoreApplication::processEvents();
        const MacDesignSection::WindowScaleMetrics& metrics = section->windowScaleMetrics();
        EXPECT_EQ(metrics.spacing, c.spacing);
        EXPECT_EQ(metrics.iconPoints, c.icon);
        EXPECT_EQ(metrics.iconFrame, QSizeF(c.frameWidth, c.frameHeight));
        EXPECT_EQ(metrics.hintPoints, c.hint);
        const MacButtonFace& face = section->zoomInButton()->face();
        EXPECT_EQ(face.font.pointSizeF(), macFont(c.icon, QFont::DemiBold).pointSizeF());
        EXPECT_EQ(face.minimumWidth, c.frameWidth);
        EXPECT_EQ(face.minimumHeight, c.frameHeight);
        EXPECT_EQ(section->keyHint()->points(), c.hint);
        // A layout's spacing is a whole number, so the 7.5 of the larger scale arrives here as 8,
        // while the metrics keep the fraction.
        EXPECT_EQ(section->windowScaleRow()->layout()->spacing(), qRound(c.spacing));
    }
}

}  // namespace
