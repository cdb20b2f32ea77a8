#include "design/MacEnvironmentKeys.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace MacEnvironment;

namespace {

// Root → middle → leaf, and a sibling tree under root.
struct Tree {
    QWidget root;
    QWidget* middle = new QWidget(&root);
    QWidget* leaf = new QWidget(middle);
    QWidget* sibling = new QWidget(&root);
};

// Counts the refreshes of an observed widget and remembers what it read.
struct Watch {
    explicit Watch(QWidget* view)
    {
        observe(view, [this, view] {
            ++refreshes;
            lowResource = value<MacLowResourceKey>(view);
        });
    }
    int refreshes = 0;
    bool lowResource = false;
};

}  // namespace

TEST(MacEnvironment, aWidgetWithoutProvidersSeesTheDefaults)
{
    const QWidget alone;
    EXPECT_EQ(value<MacGlassKey>(&alone), MacGlassLevel::solid());
    EXPECT_EQ(value<MacGlassThemeKey>(&alone), std::nullopt);
    EXPECT_EQ(value<MacThemeKey>(&alone), MacTheme::defaultTheme());
    EXPECT_FALSE(value<MacAccentKey>(&alone));
    EXPECT_TRUE(value<MacShowPortraitKey>(&alone));
    EXPECT_EQ(value<MacPanelLayoutKey>(&alone), MacPanelLayout::portrait);
    EXPECT_FALSE(value<MacLowResourceKey>(&alone));
    EXPECT_FALSE(value<MacMaterialOffKey>(&alone));
    EXPECT_TRUE(value<MacPanelFocusedKey>(&alone));
    EXPECT_EQ(value<MacUIScaleKey>(&alone), 1.0);
    EXPECT_EQ(value<MacColourSchemeKey>(&alone), ColourScheme::light);
}

TEST(MacEnvironment, theNearestProviderWinsAndRemovingRevealsTheOuterOne)
{
    Tree tree;
    write<MacGlassKey>(&tree.root, MacGlassLevel::glass(0.7));
    write<MacGlassKey>(tree.middle, MacGlassLevel::glass(0.2));
    EXPECT_EQ(value<MacGlassKey>(&tree.root), MacGlassLevel::glass(0.7));
    EXPECT_EQ(value<MacGlassKey>(tree.middle), MacGlassLevel::glass(0.2)) << "a provider sees its own value";
    EXPECT_EQ(value<MacGlassKey>(tree.leaf), MacGlassLevel::glass(0.2));
    EXPECT_EQ(value<MacGlassKey>(tree.sibling), MacGlassLevel::glass(0.7));
    EXPECT_EQ(value<MacAccentKey>(tree.leaf), false) << "other keys keep their defaults";

    remove<MacGlassKey>(tree.middle);
    EXPECT_EQ(value<MacGlassKey>(tree.leaf), MacGlassLevel::glass(0.7));
}

TEST(MacEnvironment, writingNoneIsAValueOfItsOwn)
{
    Tree tree;
    write<MacGlassThemeKey>(&tree.root, MacGlassTheme::clearGlass);
    write<MacGlassThemeKey>(tree.middle, std::nullopt);
    EXPECT_EQ(value<MacGlassThemeKey>(tree.leaf), std::nullopt);
    EXPECT_EQ(value<MacGlassThemeKey>(tree.sibling), MacGlassTheme::clearGlass);
}

TEST(MacEnvironment, observersBelowAChangedProviderRefresh)
{
    Tree tree;
    Watch leaf(tree.leaf);
    Watch sibling(tree.sibling);
    EXPECT_EQ(leaf.refreshes, 1) << "observing refreshes at once";

    write<MacLowResourceKey>(tree.middle, true);
    EXPECT_EQ(leaf.refreshes, 2);
    EXPECT_TRUE(leaf.lowResource);
    EXPECT_EQ(sibling.refreshes, 1) << "outside the provider's tree nothing changes";

    write<MacLowResourceKey>(tree.middle, true);
    EXPECT_EQ(leaf.refreshes, 2) << "an equal value is not announced";

    remove<MacLowResourceKey>(tree.middle);
    EXPECT_EQ(leaf.refreshes, 3);
    EXPECT_FALSE(leaf.lowResource);
}

TEST(MacEnvironment, anEqualThemePassesNothingOn)
{
    Tree tree;
    int refreshes = 0;
    observe(tree.leaf, [&refreshes] { ++refreshes; });
    write<MacThemeKey>(&tree.root, MacTheme::make(u"#3366CC", true, false, false));
    write<MacThemeKey>(&tree.root, MacTheme::make(u"#3366cc", true, false, false));
    EXPECT_EQ(refreshes, 2);
    write<MacThemeKey>(&tree.root, MacTheme::make(u"#3366CC", false, false, false));
    EXPECT_EQ(refreshes, 3);
}

TEST(MacEnvironment, aViewMovedUnderAnotherProviderRefreshes)
{
    Tree tree;
    QWidget otherRoot;
    write<MacLowResourceKey>(&otherRoot, true);
    Watch leaf(tree.leaf);
    tree.leaf->setParent(&otherRoot);
    EXPECT_TRUE(leaf.lowResource);
    EXPECT_EQ(leaf.refreshes, 2);
}

TEST(MacEnvironment, aSubtreeMovedWhileHiddenRefreshesWhenShown)
{
    Tree tree;
    QWidget otherRoot;
    write<MacLowResourceKey>(&otherRoot, true);
    Watch leaf(tree.leaf);
    tree.middle->setParent(&otherRoot);
    EXPECT_FALSE(leaf.lowResource) << "the leaf itself got no new parent";
    otherRoot.show();
    tree.middle->show();
    EXPECT_TRUE(leaf.lowResource);
}

TEST(MacEnvironment, theObservationEndsWithTheView)
{
    Tree tree;
    int refreshes = 0;
    observe(tree.leaf, [&refreshes] { ++refreshes; });
    delete tree.leaf;
    write<MacLowResourceKey>(&tree.root, true);
    EXPECT_EQ(refreshes, 1);
}
