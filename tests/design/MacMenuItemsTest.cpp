#include "design/MacMenuItems.h"

#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Item = MacMenuItems::Item;

namespace {

QStringList keysOf(const QMenu& menu)
{
    QStringList keys;
    for (const QAction* action : menu.actions())
        keys.append(action->isSeparator() ? u"—"_s : MacMenuItems::keyOf(*action));
    return keys;
}

}  // namespace

TEST(MacMenuItems, anItemKeepsItsActionWhileItsKeyStays)
{
    QMenu menu;
    MacMenuItems::show(menu, {{u"all"_s, u"All devices"_s, u"rectangle.stack"_s, true}, Item::separator(),
                              {u"studio"_s, u"Studio"_s, {}, false}, {u"box"_s, u"Box"_s, {}, false}});
    EXPECT_EQ(keysOf(menu), (QStringList{u"all"_s, u"—"_s, u"studio"_s, u"box"_s}));
    const QList<QPointer<QAction>> before(menu.actions().cbegin(), menu.actions().cend());
    EXPECT_FALSE(before[0]->icon().isNull());
    EXPECT_TRUE(before[0]->isChecked());

    // The same items with another choice, a new name and a new machine.
    MacMenuItems::show(menu, {{u"all"_s, u"All devices"_s, u"rectangle.stack"_s, false}, Item::separator(),
                              {u"studio"_s, u"Studio (Offline)"_s, {}, false}, {u"box"_s, u"Box"_s, {}, true},
                              {u"desk"_s, u"Desk"_s, {}, false}});
    const QList<QAction*> after = menu.actions();
    ASSERT_EQ(after.size(), 5);
    for (qsizetype index = 0; index < before.size(); ++index)
        EXPECT_EQ(after[index], before[index].data()) << "item " << index << " kept";
    EXPECT_EQ(after[2]->text(), u"Studio (Offline)"_s);
    EXPECT_FALSE(after[0]->isChecked());
    EXPECT_TRUE(after[3]->isChecked());
    EXPECT_EQ(MacMenuItems::keyOf(*after[4]), u"desk"_s);

    // Reordered and one gone: the others move, the gone one leaves the menu.
    MacMenuItems::show(menu, {{u"box"_s, u"Box"_s, u"checkmark"_s, {}}, {u"all"_s, u"All devices"_s, {}, {}}});
    EXPECT_EQ(keysOf(menu), (QStringList{u"box"_s, u"all"_s}));
    EXPECT_EQ(menu.actions()[0], before[3].data());
    EXPECT_EQ(menu.actions()[1], before[0].data());
    EXPECT_FALSE(menu.actions()[0]->isCheckable()) << "marked by its symbol, not checkable";
    EXPECT_FALSE(menu.actions()[0]->icon().isNull());
    EXPECT_TRUE(menu.actions()[1]->icon().isNull());
}

TEST(MacMenuItems, theMenuReportsTheKeyOfTheItemTriggered)
{
    QMenu menu;
    MacMenuItems::show(menu, {{u"en"_s, u"English"_s, {}, {}}, {u"ja"_s, u"Japanese"_s, {}, {}}});
    QStringList chosen;
    QObject::connect(&menu, &QMenu::triggered, [&](QAction* item) {
        chosen.append(MacMenuItems::keyOf(*item));
        // A choice changes the model, which shows the menu again while the item is still triggering.
        MacMenuItems::show(menu, {{u"en"_s, u"English"_s, {}, {}}, {u"ja"_s, u"Japanese (saving)"_s, {}, {}}});
    });
    menu.actions()[1]->trigger();
    EXPECT_EQ(chosen, QStringList{u"ja"_s});
    EXPECT_EQ(menu.actions()[1]->text(), u"Japanese (saving)"_s);
}
