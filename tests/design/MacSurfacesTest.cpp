#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassRim.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSoftBlur.h"
#include "design/MacSurfaceFill.h"
#include "support/RenderScene.h"

#include <QBackingStore>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

constexpr MacDrawingAppearance Light{ColourScheme::light, false};

QImage transparentImage(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

TEST(MacGlassTextShadow, shadowOpacityFadesAsTheGlassThickens)
{
    struct Case {
        const char* name;
        MacGlassLevel level;
        bool focused;
        double opacity;
    };
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"solidFocused", MacGlassLevel::solid(), true, 0},
        {"solidUnfocused", MacGlassLevel::solid(), false, 0},
        {"focusedAtSeventy", MacGlassLevel::glass(0.7), true, 0},
        {"unfocusedAtSeventy", MacGlassLevel::glass(0.7), false, 0.09075},
        {"focusedAtTwenty", MacGlassLevel::glass(0.2), true, 0.275},
        {"focusedClear", MacGlassLevel::glass(0), true, 0.55},
        {"focusedNegative", MacGlassLevel::glass(-1), true, 0.55},
        {"unfocusedNegative", MacGlassLevel::glass(-1), false, 0.495},
        {"unfocusedNotANumber", MacGlassLevel::glass(notANumber), false, 0.495},
        {"focusedOpaque", MacGlassLevel::glass(1), true, 0},
        {"unfocusedOpaque", MacGlassLevel::glass(1), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(MacGlassTextShadow::opacity(c.level, c.focused), c.opacity, 1e-9);
    }
}

TEST(MacGlassTextShadow, followsTheWindowFocusOfItsEnvironment)
{
    QWidget root;
    auto* label = new QLabel(QStringLiteral("Glass"), &root);
    MacGlassTextShadow* shadow = MacGlassTextShadow::apply(label, MacGlassLevel::glass(0.7));
    EXPECT_EQ(label->graphicsEffect(), shadow);
    EXPECT_EQ(shadow->shownOpacity(), 0);
    MacEnvironment::write<MacPanelFocusedKey>(&root, false);
    EXPECT_NEAR(shadow->shownOpacity(), 0.09075, 1e-9);
    shadow->setLevel(MacGlassLevel::solid());
    EXPECT_EQ(shadow->shownOpacity(), 0);
}

// Views apply the shadow again whenever their environment changes: each time the shadow in place
// takes the new level, and nothing is left behind watching the label.
TEST(MacGlassTextShadow, applyingAgainKeepsTheOneShadowAndAddsNothing)
{
    QWidget root;
    auto* label = new QLabel(QStringLiteral("Glass"), &root);
    MacGlassTextShadow* shadow = MacGlassTextShadow::apply(label, MacGlassLevel::glass(0.7));
    const qsizetype children = label->children().size();
    for (int again = 0; again < 3; ++again)
        EXPECT_EQ(MacGlassTextShadow::apply(label, MacGlassLevel::glass(0.2)), shadow);
    EXPECT_EQ(label->children().size(), children);
    EXPECT_NEAR(shadow->shownOpacity(), 0.275, 1e-9);

    // Replaced by another effect, the shadow goes and stops watching; a new one watches alone.
    label->setGraphicsEffect(nullptr);
    MacGlassTextShadow* next = MacGlassTextShadow::apply(label, MacGlassLevel::glass(0.7));
    EXPECT_EQ(label->children().size(), children);
    MacEnvironment::write<MacPanelFocusedKey>(&root, false);
    EXPECT_NEAR(next->shownOpacity(), 0.09075, 1e-9);
}

TEST(MacGlassTextShadow, drawsASoftGlowAroundTheText)
{
    const auto coveredPixels = [](MacGlassLevel level) {
        QWidget root;
        root.setAttribute(Qt::WA_TranslucentBackground);
        root.resize(120, 40);
        auto* label = new QLabel(QStringLiteral("Legible"), &root);
        label->setGeometry(10, 5, 100, 30);
        MacGlassTextShadow::apply(label, level);
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                covered += qAlpha(image.pixel(x, y)) > 0;
        return covered;
    };
    EXPECT_GT(coveredPixels(MacGlassLevel::glass(0)), coveredPixels(MacGlassLevel::solid()) * 3 / 2);
}

TEST(MacPanelEdgeMask, maskImageHasFixedCornersOfSixPointsBeyondTheRadius)
{
    const auto mask = MacPanelEdgeMask::maskImage(12);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->capInset, 18);
    EXPECT_EQ(mask->image.deviceIndependentSize(), QSizeF(37, 37));
    EXPECT_EQ(mask->image.size(), QSize(74, 74));
    EXPECT_EQ(MacPanelEdgeMask::maskImage(12.2)->capInset, 19);
    EXPECT_FALSE(MacPanelEdgeMask::maskImage(std::numeric_limits<double>::infinity()));
}

TEST(MacPanelEdgeMask, theMaskIsOpaqueInsideAndFeatheredAtTheEdge)
{
    const auto mask = MacPanelEdgeMask::maskImage(12);
    ASSERT_TRUE(mask);
    const QImage& image = mask->image;
    const int middle = image.width() / 2;
    EXPECT_EQ(qAlpha(image.pixel(middle, middle)), 255);
    EXPECT_EQ(qAlpha(image.pixel(middle, 20)), 255);
    // The blur reaches past the 2-point inset, so the outermost pixels keep a trace.
    const int outer = qAlpha(image.pixel(0, middle));
    const int inset = qAlpha(image.pixel(4, middle));  // two points in, on the inset line
    EXPECT_LT(outer, 64);
    EXPECT_GT(inset, outer);
    EXPECT_LT(inset, 215);
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, middle)), outer);
    EXPECT_LT(qAlpha(image.pixel(0, 0)), 8) << "the corners are round";
}

TEST(MacPanelEdgeMask, ninePartDrawingKeepsTheCornersAndFillsTheMiddle)
{
    const auto mask = MacPanelEdgeMask::maskImage(12);
    ASSERT_TRUE(mask);
    QImage target = transparentImage(200);
    {
        QPainter painter(&target);
        MacPanelEdgeMask::drawNinePart(painter, QRectF(0, 0, 200, 200), *mask);
    }
    EXPECT_EQ(qAlpha(target.pixel(100, 100)), 255);
    EXPECT_EQ(qAlpha(target.pixel(100, 30)), 255);
    EXPECT_EQ(qAlpha(target.pixel(30, 100)), 255);
    EXPECT_LT(qAlpha(target.pixel(100, 0)), 64);
    EXPECT_LT(qAlpha(target.pixel(100, 199)), 80);
    EXPECT_LT(qAlpha(target.pixel(0, 0)), 8);
    EXPECT_LT(qAlpha(target.pixel(199, 199)), 8);
    EXPECT_EQ(qAlpha(target.pixel(8, 100)), qAlpha(mask->image.pixel(16, 37))) << "the corners keep their size";
}

TEST(MacSoftBlur, blurSpreadsAPointAndKeepsItsWeight)
{
    QImage image = transparentImage(41);
    image.setPixel(20, 20, qRgba(255, 255, 255, 255));
    MacSoftBlur::blur(image, 3);
    long total = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            total += qAlpha(image.pixel(x, y));
    EXPECT_NEAR(total, 255, 60) << "rounding loses little";
    EXPECT_GT(qAlpha(image.pixel(20, 20)), qAlpha(image.pixel(23, 20)));
    EXPECT_GT(qAlpha(image.pixel(23, 20)), 0);
    EXPECT_EQ(qAlpha(image.pixel(20, 35)), 0) << "about three radii";
}

TEST(MacSoftBlur, aShadowFallsAroundItsShapeMovedByTheOffset)
{
    QImage image = transparentImage(60);
    {
        QPainter painter(&image);
        QPainterPath shape;
        shape.addRect(20, 20, 10, 10);
        MacSoftBlur::drawShadow(painter, shape, Qt::black, 2, QPointF(0, 6));
    }
    EXPECT_GT(qAlpha(image.pixel(25, 30)), 200);
    EXPECT_GT(qAlpha(image.pixel(25, 37)), 0);
    EXPECT_LT(qAlpha(image.pixel(25, 19)), qAlpha(image.pixel(25, 37)));
}

TEST(MacSurfaceFill, fillsSolidSurfacesAndOnlyControlsOnGlass)
{
    const QColor canvas(0xF1, 0xED, 0xF4);
    EXPECT_EQ((MacSurfaceFill{MacGlassLevel::solid(), MacSurfaceRole::card, canvas}.fillColour(Light)), canvas);
    EXPECT_EQ((MacSurfaceFill{MacGlassLevel::glass(0.7), MacSurfaceRole::card, canvas}.fillColour(Light)),
              std::nullopt);
    const auto control = MacSurfaceFill{MacGlassLevel::glass(0.7), MacSurfaceRole::control, canvas}.fillColour(Light);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->rgb(), QColor(0x25, 0x1F, 0x2A).rgb());
    EXPECT_NEAR(control->alphaF(), 0.07, 0.005);
}

TEST(MacGlassRim, glassAddsASpecularLineAboveTheHairline)
{
    const MacGlassTokens& tokens = MacGlassTokens::of(MacGlassTheme::frostedLight);
    const auto rimAt = [&](MacGlassLevel level, MacDrawingAppearance appearance) {
        QImage image = transparentImage(100);
        QPainter painter(&image);
        MacGlassRim::paint(painter, QRectF(0, 0, 100, 100), 20, tokens, level, appearance);
        return image;
    };
    const QImage glass = rimAt(MacGlassLevel::glass(0.7), Light);
    const QImage solid = rimAt(MacGlassLevel::solid(), Light);
    // The specular line runs one point inside the hairline near the top and fades out below.
    EXPECT_GT(qAlpha(glass.pixel(50, 1)), 0);
    EXPECT_EQ(qAlpha(solid.pixel(50, 1)), 0);
    EXPECT_EQ(qAlpha(glass.pixel(50, 98)), qAlpha(solid.pixel(50, 98)));
    EXPECT_GT(qAlpha(solid.pixel(50, 0)), 0);
    EXPECT_EQ(qAlpha(solid.pixel(50, 50)), 0);
    const QImage contrast = rimAt(MacGlassLevel::solid(), {ColourScheme::light, true});
    EXPECT_GT(qAlpha(contrast.pixel(50, 0)), qAlpha(solid.pixel(50, 0))) << "ink at 0.6 under increased contrast";
}

TEST(MacProgressGlyph, spinsWhileShownUnlessLowResource)
{
    QWidget root;
    auto* glyph = new MacProgressGlyph(&root);
    EXPECT_FALSE(glyph->isSpinning());
    root.show();
    EXPECT_TRUE(glyph->isSpinning());
    MacEnvironment::write<MacLowResourceKey>(&root, true);
    EXPECT_FALSE(glyph->isSpinning());
    MacEnvironment::write<MacLowResourceKey>(&root, false);
    root.hide();
    EXPECT_FALSE(glyph->isSpinning());
}

TEST(MacGlassTextShadow, aChangedTextCastsItsOwnShadow)
{
    // A shadow is reused only for the very same pixels: text that goes away takes its glow along.
    QWidget root;
    root.setAttribute(Qt::WA_TranslucentBackground);
    root.resize(120, 40);
    auto* label = new QLabel(QStringLiteral("Legible"), &root);
    label->setGeometry(10, 5, 100, 30);
    MacGlassTextShadow::apply(label, MacGlassLevel::glass(0));
    const auto rendered = [&] {
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage first = rendered();
    EXPECT_EQ(rendered(), first);
    label->setText(QString());
    QImage blank(root.size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    EXPECT_EQ(rendered(), blank);
}

// A waveform moving beside still text: the shadow blurred anew only near what moved is the
// shadow of the whole, at either pixel ratio.
TEST(MacGlassTextShadow, aShadowRenewedNearWhatChangedIsTheShadowOfTheWhole)
{
    const QColor colour(20, 24, 32);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const auto bar = [](int wave) { return QRectF(20 + wave, 50, 60, 20); };
        const auto drawn = [&](int wave) {
            QImage pixels((QSizeF(220, 90) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            pixels.setDevicePixelRatio(ratio);
            pixels.fill(Qt::transparent);
            QPainter painter(&pixels);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(4, 4, 200, 30), QStringLiteral("The build is green again"));
            painter.fillRect(bar(wave), QColor(80, 60, 200, 200));
            return pixels;
        };
        const QImage earlierShadow = MacGlassTextShadow::shadowImage(drawn(0), colour);
        for (const int wave : {3, 90}) {
            SCOPED_TRACE(wave);
            const QImage pixels = drawn(wave);
            const QRectF moved = bar(0) | bar(wave);
            QImage renewed = earlierShadow;
            MacGlassTextShadow::renewShadow(renewed, pixels, colour,
                                            QRectF(moved.topLeft() * ratio, moved.size() * ratio).toAlignedRect());
            EXPECT_EQ(renewed, MacGlassTextShadow::shadowImage(pixels, colour));
        }
    }
}

// Still text beside text that changes, in content with a glass text shadow, placed inside a
// window.
struct ShadowedText {
    ShadowedText()
    {
        root.resize(200, 90);
        auto* content = new QWidget(&root);
        content->setGeometry(12, 7, 170, 70);
        auto* still = new QLabel(QStringLiteral("Still text"), content);
        still->setGeometry(4, 2, 150, 24);
        moving = new QLabel(QStringLiteral("one"), content);
        moving->setGeometry(30, 36, 120, 24);
        MacGlassTextShadow::apply(content, MacGlassLevel::glass(0));
    }
    // Where the changing text lies in the window.
    QRect movingArea() const { return moving->geometry().translated(moving->parentWidget()->pos()); }

    QWidget root;
    QLabel* moving = nullptr;
};

// A render of part of the content shows there what a render of the whole shows, at either pixel
// ratio, painted straight into a device or through a painter of the caller's, moved.
TEST(MacGlassTextShadow, aRenderOfPartShowsWhatAWholeRenderShows)
{
    struct Case {
        const char* name;
        qreal ratio;
        std::optional<QPoint> painterMovedBy;
    };
    const Case cases[] = {
        {"intoTheDevice", 1, std::nullopt},
        {"intoTheDeviceAtRatioTwo", 2, std::nullopt},
        {"throughAMovedPainter", 1, QPoint(5, 3)},
        {"throughAMovedPainterAtRatioTwo", 2, QPoint(5, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowedText shown;
        QWidget& root = shown.root;
        QLabel* const moving = shown.moving;
        const QPoint moved = c.painterMovedBy.value_or(QPoint());
        const auto image = [&] {
            QImage painted((QSizeF(root.size() + QSize(moved.x(), moved.y())) * c.ratio).toSize(),
                           QImage::Format_ARGB32_Premultiplied);
            painted.setDevicePixelRatio(c.ratio);
            painted.fill(Qt::transparent);
            return painted;
        };
        const auto paint = [&](QImage& into, const QRegion& region) {
            const QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren;
            const QPoint at = region.boundingRect().topLeft();
            if (!c.painterMovedBy)
                return root.render(&into, at, region, flags);
            QPainter painter(&into);
            painter.translate(moved);
            root.render(&painter, at, region, flags);
        };
        QImage partly = image();
        paint(partly, QRegion());
        const QRect repainted = shown.movingArea();
        const QRect pixels =
            QRectF(QPointF(repainted.topLeft() + moved) * c.ratio, QSizeF(repainted.size()) * c.ratio).toAlignedRect();
        const QImage before = partly.copy(pixels);
        moving->setText(QStringLiteral("two, longer"));
        paint(partly, QRegion(repainted));
        QImage whole = image();
        paint(whole, QRegion());
        EXPECT_NE(partly.copy(pixels), before) << "the new text shows";
        // Qt rounds a blend through a moved painter a level apart here and there.
        EXPECT_LE(largestChannelDifference(partly.copy(pixels), whole.copy(pixels)), 1);
    }
}

// A window's repaint of part of the content renders only that part anew, wherever the content
// sits in the window, and shows there what a paint of the whole shows.
TEST(MacGlassTextShadow, aWindowRepaintOfPartShowsWhatAWholePaintShows)
{
    ShadowedText shown;
    shown.root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.root));
    shown.root.repaint();
    QPaintDevice* const device = shown.root.backingStore()->paintDevice();
    ASSERT_EQ(device->devType(), QInternal::Image);
    const auto& stored = *static_cast<QImage*>(device);
    const qreal ratio = stored.devicePixelRatio();
    const QRect area = shown.movingArea();
    const QRect pixels = QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
    const QImage before = stored.copy(pixels);

    shown.moving->setText(QStringLiteral("two, longer"));
    shown.root.repaint(area);
    EXPECT_NE(stored.copy(pixels), before) << "the new text shows";
    const QImage whole = shown.root.grab().toImage().convertToFormat(stored.format());
    EXPECT_EQ(stored.copy(pixels), whole.copy(pixels));
}
