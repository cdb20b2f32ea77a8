#include "design/MacEffectNesting.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    bool hidden;
    bool disabled;
    bool window;
    bool holds;
};

}  // namespace

TEST(MacEffectNesting, findsAShownEnabledEffectAnywhereInside)
{
    const Case cases[] = {
        {"shownGrandchild", false, false, false, true},
        {"hiddenGrandchild", true, false, false, false},
        {"disabledEffect", false, true, false, false},
        {"ownWindow", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget root;
        auto* child = new QWidget(&root);
        auto* grandchild = new QWidget(child);
        EXPECT_FALSE(MacEffectNesting::holdsEffects(root)) << "no effect yet";
        auto* effect = new QGraphicsOpacityEffect(grandchild);
        effect->setEnabled(!c.disabled);
        grandchild->setGraphicsEffect(effect);
        grandchild->setHidden(c.hidden);
        if (c.window)
            grandchild->setWindowFlag(Qt::Window);
        EXPECT_EQ(MacEffectNesting::holdsEffects(root), c.holds);
        EXPECT_FALSE(MacEffectNesting::holdsEffects(*grandchild)) << "its own effect is not inside it";
    }
}
