#include "design/MacCachedLayer.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassRim.h"
#include "design/MacGlassTokens.h"
#include "design/MacPanelBackdrop.h"
#include "design/MacPanelEdgeMask.h"
#include "support/RenderScene.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr QSize Size(240, 180);
// A blend through the cached layer rounds each channel once more than a direct one.
constexpr int Tolerance = 2;

// What a widget paints over the backdrop in `area` only, through its paint event.
QImage rendered(QWidget& widget, const QRegion& area)
{
    QImage image = gradientBackdrop(Size);
    widget.render(&image, QPoint(), area, QWidget::RenderFlags());
    return image;
}

// A band along the edge, as the light repaints: more rows than Qt blends on one thread.
const QRegion Band = QRegion(0, 0, Size.width(), 14) + QRegion(0, 14, 12, Size.height() - 14);

struct Surface {
    Surface()
    {
        root.resize(Size);
        MacEnvironment::write<MacColourSchemeKey>(&root, ColourScheme::light);
        MacEnvironment::write<MacGlassKey>(&root, MacGlassLevel::glass(0.3));
        backdrop = new MacPanelBackdrop(nullptr, &root);
        backdrop->setLevel(MacGlassLevel::glass(0.3));
        backdrop->setCornerRadius(18);
        rim = new MacGlassRim(&root);
        rim->setCornerRadius(18);
        backdrop->setGeometry(root.rect());
        rim->setGeometry(root.rect());
        root.show();
    }

    QWidget root;
    MacPanelBackdrop* backdrop;
    MacGlassRim* rim;
};

}  // namespace

TEST(MacCachedLayer, theRimCopiedFromItsLayerMatchesTheRimStroked)
{
    Surface surface;
    QImage direct = gradientBackdrop(Size);
    {
        QPainter painter(&direct);
        MacGlassRim::paint(painter, QRectF(QPointF(), Size), 18, MacGlassTokens::resolve(surface.rim),
                           MacGlassLevel::glass(0.3), MacDrawingAppearance::of(surface.rim));
    }
    EXPECT_LE(largestChannelDifference(rendered(*surface.rim, Band), direct, Band), Tolerance);
    const QRegion whole(QRect(QPoint(), Size));
    EXPECT_LE(largestChannelDifference(rendered(*surface.rim, whole), direct, whole), Tolerance);
}

TEST(MacCachedLayer, theBackdropCopiedFromItsLayerMatchesTheBackdropDrawn)
{
    Surface surface;
    const MacPanelBackdrop::Look look = surface.backdrop->shownLook();
    std::optional<MacPanelEdgeMask::Image> mask = MacPanelEdgeMask::maskImage(18);
    ASSERT_TRUE(mask);
    {
        QPainter tint(&mask->image);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(QPointF(), mask->image.deviceIndependentSize()), look.tint);
    }
    QImage direct = gradientBackdrop(Size);
    {
        QPainter painter(&direct);
        painter.setOpacity(look.tintOpacity);
        MacPanelEdgeMask::drawNinePart(painter, QRectF(QPointF(), Size), *mask);
    }
    EXPECT_LT(look.tintOpacity, 1) << "a translucent body tells a blend apart from a copy";
    EXPECT_LE(largestChannelDifference(rendered(*surface.backdrop, Band), direct, Band), Tolerance);
    const QRegion whole(QRect(QPoint(), Size));
    EXPECT_LE(largestChannelDifference(rendered(*surface.backdrop, whole), direct, whole), Tolerance);
}

TEST(MacCachedLayer, repaintsReuseTheLayerUntilTheSizeOrTheSchemeChanges)
{
    Surface surface;
    rendered(*surface.rim, Band);
    rendered(*surface.backdrop, Band);
    const qint64 rim = surface.rim->layer().image().cacheKey();
    const qint64 backdrop = surface.backdrop->layer().image().cacheKey();
    ASSERT_FALSE(surface.rim->layer().image().isNull());
    ASSERT_FALSE(surface.backdrop->layer().image().isNull());
    rendered(*surface.rim, Band);
    rendered(*surface.backdrop, QRegion(40, 40, 20, 20));
    EXPECT_EQ(surface.rim->layer().image().cacheKey(), rim);
    EXPECT_EQ(surface.backdrop->layer().image().cacheKey(), backdrop);

    surface.rim->resize(200, 150);
    surface.backdrop->resize(200, 150);
    rendered(*surface.rim, Band);
    rendered(*surface.backdrop, Band);
    EXPECT_EQ(surface.rim->layer().image().size(), QSize(200, 150));
    EXPECT_EQ(surface.backdrop->layer().image().size(), QSize(200, 150));
    const qint64 resizedRim = surface.rim->layer().image().cacheKey();
    const qint64 resizedBackdrop = surface.backdrop->layer().image().cacheKey();

    const QImage lightRim = surface.rim->layer().image();
    const QImage lightBackdrop = surface.backdrop->layer().image();
    MacEnvironment::write<MacColourSchemeKey>(&surface.root, ColourScheme::dark);
    rendered(*surface.rim, Band);
    rendered(*surface.backdrop, Band);
    EXPECT_NE(surface.rim->layer().image().cacheKey(), resizedRim);
    EXPECT_NE(surface.backdrop->layer().image().cacheKey(), resizedBackdrop);
    EXPECT_NE(surface.rim->layer().image(), lightRim) << "the dark rim is drawn anew";
    EXPECT_NE(surface.backdrop->layer().image(), lightBackdrop) << "the dark body is drawn anew";
}

TEST(MacCachedLayer, aBlitDrawsOnlyTheAreaAsked)
{
    QImage layer(Size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(QColor(200, 20, 40));
    QImage target = gradientBackdrop(Size);
    {
        QPainter painter(&target);
        MacCachedLayer::blit(painter, Band, layer);
    }
    EXPECT_EQ(target.pixel(5, 170), QColor(200, 20, 40).rgb());
    EXPECT_EQ(target.pixel(230, 5), QColor(200, 20, 40).rgb());
    EXPECT_EQ(target.pixel(120, 90), gradientBackdrop(Size).pixel(120, 90));
    EXPECT_EQ(target.pixel(12, 170), gradientBackdrop(Size).pixel(12, 170));
}
