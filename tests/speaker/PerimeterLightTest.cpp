#include "speaker/PerimeterLight.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"

#include <QAccessible>
#include <QBackingStore>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

TEST(PerimeterLight, strengthsPeakOnPoolsAndThinBetween)
{
    std::array<double, 16> full;
    full.fill(1);
    const QList<qreal> ring = PerimeterLight::strengths(full, false);
    ASSERT_EQ(ring.size(), PerimeterLight::StopCount);
    const qreal between = 0.29 + 0.71 * (1 - 0.33 * 0.75);
    for (int k = 0; k < ring.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(ring[k], k % 3 == 0 ? 1.0 : between, 1e-9);
    }

    std::array<double, 16> single{};
    single[5] = 1;
    const QList<qreal> one = PerimeterLight::strengths(single, false);
    EXPECT_NEAR(one[0], 0.29, 1e-12);
    EXPECT_NEAR(one[15], 1, 1e-12);
    EXPECT_NEAR(one[48], one[0], 1e-12);

    const QList<qreal> opening = PerimeterLight::strengths(single, true);
    EXPECT_NEAR(opening[0], 0.29 * 0.75, 1e-12);
    EXPECT_NEAR(opening[15], 0.75, 1e-12);

    const std::array<double, 15> tooFew{};
    EXPECT_TRUE(PerimeterLight::strengths(tooFew, false).isEmpty());
}

// The strip and the floating panel draw fixed levels when they have no glow model of their own.
TEST(PerimeterLight, drawsFixedLevelsOnlyWhenThereAreSixteen)
{
    PerimeterLight light(0);
    light.resize(120, 80);
    light.show();
    EXPECT_TRUE(light.light().isNull());
    light.setLevels(QList<double>(15, 0.8), false);
    EXPECT_TRUE(light.light().isNull()) << "fifteen levels draw nothing";

    light.setLevels(QList<double>(16, 0.8), false);
    ASSERT_FALSE(light.light().isNull());
    const QImage full = light.light();
    EXPECT_GT(qAlpha(full.pixel(2, 40)), 0) << "lit along the edge";
    EXPECT_EQ(qAlpha(full.pixel(60, 40)), 0) << "not in the middle";
    light.setLevels(QList<double>(16, 0.8), true);
    EXPECT_LT(qAlpha(light.light().pixel(2, 40)), qAlpha(full.pixel(2, 40))) << "dimmer while the opening plays";

    light.setLevels({}, false);
    EXPECT_TRUE(light.light().isNull());
    EXPECT_TRUE(light.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&light)->state().invisible);
}

namespace {

QList<double> movingLevels(int n)
{
    QList<double> levels;
    for (int pool = 0; pool < 16; ++pool)
        levels.append(0.55 + 0.45 * std::sin(0.9 * n + pool));
    return levels;
}

}  // namespace

// A light on screen in a host of a colour scheme.
struct HostedLight {
    QWidget host;
    PerimeterLight light{18, &host};

    HostedLight(ColourScheme scheme, QSize size)
    {
        MacEnvironment::write<MacColourSchemeKey>(&host, scheme);
        host.resize(320, 200);
        light.resize(size);
        host.show();
    }
};

// What a light keeps between steps (its layers, its last light) is what a fresh light makes.
TEST(PerimeterLight, looksAsTheRingMadeAfreshAfterStepsResizesAndSchemeChanges)
{
    HostedLight kept(ColourScheme::dark, {300, 180});
    for (int n = 0; n < 3; ++n)
        kept.light.setLevels(movingLevels(n), false);
    kept.light.resize(260, 160);
    kept.light.setLevels(movingLevels(3), true);
    MacEnvironment::write<MacColourSchemeKey>(&kept.host, ColourScheme::light);
    kept.light.setLevels(movingLevels(4), false);

    HostedLight fresh(ColourScheme::light, {260, 160});
    fresh.light.setLevels(movingLevels(4), false);
    ASSERT_FALSE(fresh.light.light().isNull());
    EXPECT_EQ(kept.light.light(), fresh.light.light());
}

namespace {

// A busy surface that counts its paints. It covers itself whole, as a window's backing store
// need not clear what is repainted.
class Surface final : public QWidget {
public:
    using QWidget::QWidget;

    void setTint(QColor tint)
    {
        m_tint = tint;
        update();
    }

    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted += event->region();
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, m_tint);
        gradient.setColorAt(1, QColor(20, 90, 200, 160));
        painter.fillRect(rect(), QColor(40, 40, 48));
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::white);
        for (int x = 0; x < width(); x += 23)
            painter.drawLine(x, 0, width() - x, height());
    }

private:
    QColor m_tint{200, 40, 40, 220};
};

// A light over a surface in a translucent window, as the panel, the strip and the floating panel
// hold theirs; `holder` carries both, so that a test can give it a graphics effect.
struct LitWindow {
    QWidget window;
    QWidget holder{&window};
    Surface surface{&holder};
    PerimeterLight light{18, &holder};

    LitWindow()
    {
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.resize(300, 200);
        for (QWidget* widget : {&holder, static_cast<QWidget*>(&surface), static_cast<QWidget*>(&light)})
            widget->setGeometry(window.rect());
        light.setLevels(movingLevels(0), false);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    // The window's pixels in its backing store.
    QImage shown() const { return static_cast<QImage*>(window.backingStore()->paintDevice())->copy(); }

    // The window's pixels as Qt paints them whole.
    QImage repainted()
    {
        window.repaint();
        return shown();
    }

    void step(int n)
    {
        light.setLevels(movingLevels(n), false);
        QCoreApplication::processEvents();
    }
};

// A step of the light draws its band straight over the surface as kept, and looks as Qt's own
// repaint of everything beneath would.
void expectStepsDrawOnlyTheirBand()
{
    LitWindow lit;
    lit.step(1);
    const QImage before = lit.shown();
    lit.surface.painted = QRegion();

    lit.step(2);
    EXPECT_TRUE(lit.surface.painted.isEmpty()) << "nothing beneath repaints";
    const QImage stepped = lit.shown();
    EXPECT_NE(stepped, before);
    EXPECT_EQ(stepped.copy(40, 40, 220, 120), before.copy(40, 40, 220, 120)) << "only the band changes";
    EXPECT_EQ(stepped, lit.repainted());

    lit.step(2);
    EXPECT_EQ(lit.shown(), stepped) << "the same levels draw nothing";
}

// What a step has Qt repaint of the surface beneath: nothing, some of it, or only what lies within
// a rectangle.
struct Repaint {
    bool some = false;
    QRect within;
};
constexpr Repaint none{};
constexpr Repaint some{true, {}};

// Whatever Qt must draw itself around a step, the window ends as Qt's whole repaint draws it.
void expectStepsLookAsARepaint()
{
    struct Case {
        const char* name;
        std::function<void(LitWindow&)> arrange;
        // The step after the arrangement, and the step after a repaint.
        Repaint first;
        Repaint then;
    };
    const QRect aboveRect(0, 80, 16, 24);
    const Case cases[] = {
        {"a widget above the light at its edge",
         [&](LitWindow& lit) {
             auto* above = new Surface(&lit.holder);
             above->setGeometry(aboveRect);
             above->show();
             QCoreApplication::processEvents();
         },
         {true, aboveRect}, {true, aboveRect}},
        {"a widget above all of the light that takes only the points at its edge",
         [&](LitWindow& lit) {
             auto* edges = new QWidget(&lit.holder);
             edges->setGeometry(lit.holder.rect());
             edges->setMask(aboveRect);
             edges->show();
             QCoreApplication::processEvents();
         },
         {true, aboveRect}, {true, aboveRect}},
        {"the surface changing before the step is shown",
         [](LitWindow& lit) { lit.surface.setTint(QColor(30, 160, 60, 200)); }, some, none},
        {"the light grabbed elsewhere", [](LitWindow& lit) { lit.light.grab(); }, some, none},
        {"the light under a graphics effect",
         [](LitWindow& lit) {
             auto* fade = new QGraphicsOpacityEffect(&lit.holder);
             fade->setOpacity(0.6);
             lit.holder.setGraphicsEffect(fade);
             QCoreApplication::processEvents();
         },
         some, some},
        {"the light hidden while the surface changed",
         [](LitWindow& lit) {
             lit.light.hide();
             lit.surface.setTint(QColor(30, 160, 60, 200));
             QCoreApplication::processEvents();
             lit.light.show();
             QCoreApplication::processEvents();
         },
         none, none},
    };
    const auto expectRepaint = [](const QRegion& painted, const Repaint& expected) {
        EXPECT_EQ(!painted.isEmpty(), expected.some);
        if (!expected.within.isNull()) {
            EXPECT_TRUE((painted - expected.within).isEmpty());
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LitWindow lit;
        lit.step(1);
        c.arrange(lit);
        lit.surface.painted = QRegion();
        lit.step(2);
        expectRepaint(lit.surface.painted, c.first);
        EXPECT_EQ(lit.shown(), lit.repainted());

        lit.surface.painted = QRegion();
        lit.step(3);
        expectRepaint(lit.surface.painted, c.then);
        EXPECT_EQ(lit.shown(), lit.repainted());
    }
}

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

}  // namespace

TEST(PerimeterLight, stepsDrawOnlyTheirBandOverWhatLiesBeneath)
{
    expectStepsDrawOnlyTheirBand();
}

TEST(PerimeterLight, stepsLookAsARepaintWhateverQtDrawsAroundThem)
{
    expectStepsLookAsARepaint();
}

// The same against a real X server's backing store, which clears what it is asked to paint.
TEST(PerimeterLight, onX11StepsDrawOverWhatLiesBeneath)
{
    if (!onX11())
        GTEST_SKIP() << "needs the headless desktop's X server (PerimeterLightOnXcb)";
    expectStepsDrawOnlyTheirBand();
    expectStepsLookAsARepaint();
}
