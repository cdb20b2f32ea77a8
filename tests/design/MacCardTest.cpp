#include "design/MacCard.h"

#include "ControlHarness.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MacCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_card = new MacCard(m_window.root());
        m_card->addWidget(new QLabel(u"First"_s));
        m_card->addWidget(new QLabel(u"Second"_s));
        m_card->setGeometry(10, 10, 200, 120);
        m_window.show();
    }

    QRgb pixel(QPoint at) const { return m_card->grab().toImage().pixel(at); }

    ControlWindow m_window;
    MacCard* m_card = nullptr;
};

}  // namespace

TEST_F(MacCardTest, paddingBySurfaceAndScale)
{
    struct Case {
        const char* name;
        MacGlassLevel glass;
        double scale;
        QMargins margins;
        int spacing;
    };
    const Case cases[] = {
        {"solid", MacGlassLevel::solid(), 1, {12, 12, 12, 12}, 8},
        {"glass", MacGlassLevel::glass(0.7), 1, {2, 4, 2, 4}, 8},
        {"solidLarger", MacGlassLevel::solid(), 1.25, {15, 15, 15, 15}, 10},
        {"glassLarger", MacGlassLevel::glass(0.7), 1.25, {3, 5, 3, 5}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_window.provide<MacGlassKey>(c.glass);
        m_window.provide<MacUIScaleKey>(c.scale);
        EXPECT_EQ(m_card->contentLayout()->contentsMargins(), c.margins);
        EXPECT_EQ(m_card->contentLayout()->spacing(), c.spacing);
    }
}

TEST_F(MacCardTest, solidCardIsFilledAndOutlinedButGlassIsClear)
{
    const MacDrawingAppearance light{ColourScheme::light, false};
    EXPECT_EQ(pixel({100, 60}), MacPalette::canvas.resolve(light).rgba());
    EXPECT_EQ(pixel({100, 0}), MacPalette::separator.resolve(light).rgba());
    EXPECT_EQ(pixel({100, 1}), MacPalette::canvas.resolve(light).rgba());

    m_window.provide<MacIncreasedContrastKey>(true);
    EXPECT_EQ(pixel({100, 1}), pixel({100, 0}));  // 2 points wide with increased contrast

    m_window.provide<MacGlassKey>(MacGlassLevel::glass(0.7));
    m_card->setAttribute(Qt::WA_NoSystemBackground);
    QImage clear(m_card->size(), QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    m_card->render(&clear, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(clear.pixel(100, 60)), 0);
    EXPECT_EQ(qAlpha(clear.pixel(100, 0)), 0);
}
