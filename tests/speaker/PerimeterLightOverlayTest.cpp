/*
 * Two tests drive an overlay widget through a shared MacGlowVisualModel: they apply a MacGlowState
 * to the model, then look at the light image the overlay holds or at what it paints into a
 * transparent QImage. The overlay is never told of a change directly, so each result also shows
 * that it follows its model.
 */
#include "speaker/PerimeterLightOverlay.h"

#include "speaker/MacGlowVisualModel.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(PerimeterLightOverlay, drawsOnlyWhileEnabledAndLit)
{
    MacGlowVisualModel visuals;
    // Counts pixels with non-zero alpha. Passing DrawChildren alone leaves out
    // DrawWindowBackground, so a filled background can't be counted as light.
    const auto litPixels = [](PerimeterLightOverlay& overlay) {
        overlay.resize(120, 80);
        QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qAlpha(image.pixel(x, y)) > 0;
        return lit;
    };
    PerimeterLightOverlay enabled(&visuals, true, 15);
    PerimeterLightOverlay disabled(&visuals, false, 15);
    EXPECT_FALSE(enabled.isLit());
    EXPECT_EQ(litPixels(enabled), 0);

    MacGlowState state;
    state.pools.fill(0.8);
    visuals.apply(state);
    EXPECT_TRUE(enabled.isLit());
    EXPECT_FALSE(disabled.isLit());
    EXPECT_GT(litPixels(enabled), 0);
    EXPECT_EQ(litPixels(disabled), 0);
    EXPECT_TRUE(enabled.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(PerimeterLightOverlay, makesItsLightWhenTheModelChangesAndPaintsOnlyThat)
{
    MacGlowVisualModel visuals;
    PerimeterLightOverlay overlay(&visuals, true, 15);
    overlay.resize(120, 80);
    overlay.show();
    EXPECT_TRUE(overlay.light().isNull());

    MacGlowState state;
    state.pools.fill(0.8);
    visuals.apply(state);
    ASSERT_FALSE(overlay.light().isNull()) << "made before any paint";
    EXPECT_EQ(overlay.light().size(), overlay.size() * overlay.devicePixelRatioF());
    // QImage gives altered or newly made pixels another cache key, so an unchanged key shows that
    // the paint below reused this image.
    const qint64 made = overlay.light().cacheKey();
    QImage painted(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    overlay.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(overlay.light().cacheKey(), made) << "a paint of the same light makes nothing anew";
    EXPECT_EQ(painted, overlay.light().convertedTo(painted.format()));

    // One pool out of step with the rest is enough to need a new light.
    state.pools[3] = 0.2;
    visuals.apply(state);
    EXPECT_NE(overlay.light().cacheKey(), made);
    // No state is applied after the resize, so the overlay must remake its light from the levels
    // it already has.
    overlay.resize(140, 80);
    EXPECT_EQ(overlay.light().size(), QSize(140, 80) * overlay.devicePixelRatioF());

    visuals.apply(MacGlowState{});
    EXPECT_TRUE(overlay.light().isNull()) << "dark pools, no light";
}
