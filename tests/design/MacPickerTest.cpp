#include "design/MacPicker.h"

#include "ControlHarness.h"
#include "design/MacMenuPalette.h"
#include "design/MacPalette.h"

#include <QAbstractItemView>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QList<MacPicker::Item> Models{{u"Tiny English (~75 MB)"_s, u"tiny"_s},
                                    {u"Small English (~190 MB)"_s, u"small"_s}};

}  // namespace

TEST(MacPicker, keepsItsEntriesInPlaceAndNeverReportsTheProgramsChanges)
{
    ControlWindow window;
    auto* picker = new MacPicker(u"Whisper model"_s, window.root());
    QSignalSpy activated(picker, &QComboBox::activated);
    picker->setItems(Models, u"small"_s);
    EXPECT_EQ(picker->items(), Models);
    EXPECT_EQ(picker->currentText(), u"Small English (~190 MB)"_s);

    const QList<MacPicker::Item> renamed{{u"Tiny English"_s, u"tiny"_s}, Models[1], {u"Base"_s, u"base"_s}};
    picker->setItems(renamed, u"base"_s);
    EXPECT_EQ(picker->items(), renamed);
    EXPECT_EQ(picker->currentIndex(), 2);
    picker->setItems({Models[0]}, u"gone"_s);
    EXPECT_EQ(picker->items(), QList<MacPicker::Item>{Models[0]});
    EXPECT_EQ(picker->currentIndex(), -1) << "no item carries the value: none is chosen";
    EXPECT_EQ(activated.count(), 0);
}

TEST(MacPicker, screenReadersReadItByItsRowWithTheChoiceAsItsValue)
{
    ControlWindow window;
    auto* picker = new MacPicker(u"Speech language"_s, window.root());
    picker->setItems({{u"English"_s, u"en"_s}, {u"Japanese"_s, u"ja"_s}}, u"ja"_s);
    window.show();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(picker);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    EXPECT_EQ(read->text(QAccessible::Name), u"Speech language"_s);
    EXPECT_EQ(read->text(QAccessible::Value), u"Japanese"_s);
    ASSERT_EQ(read->childCount(), 1);
    EXPECT_EQ(read->child(0)->object(), picker->view()) << "the list it opens";

    QAccessibleActionInterface* actions = read->actionInterface();
    ASSERT_TRUE(actions);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    // The first action, the one a reader takes, opens the list as a click does, and closes it.
    actions->doAction(actions->actionNames().constFirst());
    EXPECT_TRUE(picker->view()->isVisible());
    EXPECT_TRUE(read->state().expanded);
    actions->doAction(actions->actionNames().constFirst());
    EXPECT_FALSE(picker->view()->isVisible());
}

TEST(MacPicker, cutsAChoiceTooLongForItsWidthWithAnEllipsis)
{
    ControlWindow window;
    auto* picker = new MacPicker(u"Whisper model"_s, window.root());
    picker->setItems(Models, u"small"_s);
    picker->setFixedWidth(120);
    window.show();
    const QString shown = picker->shownLabel();
    EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
    EXPECT_TRUE(u"Small English (~190 MB)"_s.startsWith(shown.chopped(1)));
    picker->setFixedWidth(400);
    EXPECT_EQ(picker->shownLabel(), u"Small English (~190 MB)"_s) << "with room, the whole label";
}

TEST(MacPicker, wearsTheMenuColoursOfItsAppearance)
{
    ControlWindow window;
    auto* picker = new MacPicker(u"Local relay"_s, window.root());
    for (const ColourScheme scheme : {ColourScheme::dark, ColourScheme::light}) {
        window.provide<MacColourSchemeKey>(scheme);
        const MacControlEnvironment environment = MacControlEnvironment::of(picker);
        const QPalette expected = macMenuPalette(environment.theme, environment.appearance);
        EXPECT_EQ(picker->palette().color(QPalette::Button), expected.color(QPalette::Button));
        EXPECT_EQ(picker->palette().color(QPalette::ButtonText), MacPalette::ink.resolve(environment.appearance));
    }
}
