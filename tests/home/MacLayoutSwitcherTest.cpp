/*
 * Checks a set of layout buttons that reports presses through a callback and leaves its own mark
 * alone. The tests that press collect the reported layouts in a list, and the marked button moves
 * once setLayout is called, so the owner has to feed a choice back. Accessibility is checked
 * through Qt's accessible interfaces, by taking a button's first action and by reading the role
 * and name of the whole switcher.
 */
#include "home/MacLayoutSwitcher.h"

#include "design/MacButton.h"
#include "shell/MacInteractiveRegions.h"

#include <QAccessible>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MacLayoutSwitcher, everyPressSelectsItsLayoutAndOnlyTheChosenOneIsMarked)
{
    QList<MacPanelLayout> picked;
    MacLayoutSwitcher switcher(MacPanelLayout::textOnly, [&](MacPanelLayout layout) { picked.append(layout); });
    switcher.show();
    struct Case {
        MacPanelLayout layout;
        const char* id;
        QString name;
    };
    const Case cases[] = {{MacPanelLayout::portrait, "layout-portrait", u"Portrait"_s},
                          {MacPanelLayout::textOnly, "layout-textOnly", u"Text only"_s},
                          {MacPanelLayout::pill, "layout-pill", u"Pill strip"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        MacButton* button = switcher.button(c.layout);
        EXPECT_EQ(button->objectName(), QLatin1StringView(c.id));
        EXPECT_EQ(button->accessibleName(), c.name);
        EXPECT_EQ(button->toolTip(), c.name);
        EXPECT_EQ(button->isSelected(), c.layout == MacPanelLayout::textOnly);
    }
    switcher.button(MacPanelLayout::textOnly)->click();
    switcher.button(MacPanelLayout::pill)->click();
    EXPECT_EQ(picked, (QList<MacPanelLayout>{MacPanelLayout::textOnly, MacPanelLayout::pill}))
        << "the chosen one too, and choosing changes nothing by itself";
    EXPECT_EQ(switcher.layout(), MacPanelLayout::textOnly);
    // The old and the new button are both checked after this, because a mark that was added
    // without clearing the old one would leave two.
    switcher.setLayout(MacPanelLayout::pill);
    EXPECT_TRUE(switcher.button(MacPanelLayout::pill)->isSelected());
    EXPECT_FALSE(switcher.button(MacPanelLayout::textOnly)->isSelected());
}

TEST(MacLayoutSwitcher, aScreenReaderPicksALayoutAsAClickDoes)
{
    QList<MacPanelLayout> picked;
    MacLayoutSwitcher switcher(MacPanelLayout::portrait, [&](MacPanelLayout layout) { picked.append(layout); });
    switcher.show();
    // Pill is a new layout and portrait is the one already marked, so the action is tried on both
    // kinds.
    for (const MacPanelLayout layout : {MacPanelLayout::pill, MacPanelLayout::portrait}) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(switcher.button(layout));
        // An ASSERT, since the lines below dereference the interface and a null would crash the
        // run instead of failing this test.
        ASSERT_TRUE(button && button->actionInterface());
        const QStringList actions = button->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        // The first action is the one a screen reader's user takes.
        button->actionInterface()->doAction(actions.constFirst());
    }
    EXPECT_EQ(picked, (QList<MacPanelLayout>{MacPanelLayout::pill, MacPanelLayout::portrait}));
    EXPECT_TRUE(switcher.button(MacPanelLayout::portrait)->isSelected()) << "only the switcher's owner changes the mark";
    EXPECT_FALSE(switcher.button(MacPanelLayout::pill)->isSelected());
}

TEST(MacLayoutSwitcher, isOneClickableGroupNamedLayout)
{
    // An empty callback is enough here because nothing is pressed.
    MacLayoutSwitcher switcher(MacPanelLayout::portrait, {});
    EXPECT_TRUE(MacInteractiveRegions::isInteractive(&switcher));
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&switcher);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), u"Layout"_s);
}

}  // namespace
