#include "design/MacValueButton.h"

#include "ControlHarness.h"
#include "design/MacRowButtonStyle.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A row that paints nothing of its own, with a label inside it as a row may have.
class PlainRow final : public MacValueButton {
public:
    explicit PlainRow(QWidget* parent)
        : MacValueButton(MacRowButtonStyle(), parent)
    {
        new QLabel(u"inside"_s, this);
    }

protected:
    void paintContent(QPainter&) override {}
};

}  // namespace

TEST(MacValueButton, readAsOneButtonWithItsValueAndSelection)
{
    ControlWindow window;
    auto* row = new PlainRow(window.root());
    row->setAccessibleName(u"Studio"_s);
    row->setAccessibleValue(u"Online"_s);
    window.show();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(row);
    EXPECT_EQ(read->role(), QAccessible::Button);
    EXPECT_EQ(read->text(QAccessible::Name), u"Studio"_s);
    EXPECT_EQ(read->text(QAccessible::Value), u"Online"_s);
    EXPECT_EQ(read->childCount(), 0);
    EXPECT_FALSE(read->state().selected);
    row->setAccessibleSelected(true);
    EXPECT_TRUE(read->state().selected);

    QSignalSpy clicks(row, &QAbstractButton::clicked);
    QAccessibleActionInterface* actions = read->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);
    row->setEnabled(false);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);
}
