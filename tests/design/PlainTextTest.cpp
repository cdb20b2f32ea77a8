#include "design/PlainText.h"

#include "support/RenderScene.h"
#include "support/ShownToolTip.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PlainText, aTooltipShowsItsTextAsItIs)
{
    QWidget parent;
    auto* child = new QWidget(&parent);
    parent.resize(100, 100);
    child->setGeometry(0, 0, 50, 50);
    parent.show();
    for (const QString& text : {u"<table width=900><tr><td><h1>Big</h1>"_s, u"a & b &lt;"_s, u"first\n<b>second</b>"_s}) {
        SCOPED_TRACE(text.toStdString());
        setPlainToolTip(child, text);
        EXPECT_EQ(shownToolTip(child), text);
        EXPECT_EQ(child->toolTip(), text) << "read unchanged by assistive technologies";
    }
    // The last one, for a reviewer to look at.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == u"qtooltip_label"_s && window->isVisible()) {
            EXPECT_TRUE(window->grab().save(renderFolder(u"design"_s) + u"/plain-tooltip.png"_s));
        }
    }
    setPlainToolTip(child, QString());
    setPlainToolTip(&parent, u"<b>the parent's</b>"_s);
    EXPECT_EQ(shownToolTip(child), u"<b>the parent's</b>"_s) << "a widget without a tooltip leaves it to its parent";
}
