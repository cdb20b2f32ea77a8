#pragma once

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassLevel.h"
#include "design/MacPalette.h"
#include "support/RenderScene.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

// Renders of the thread views in every look a reviewer looks at: light and dark, UI scale 1 and
// 1.35, on solid and glass surfaces. `host` provides the looks to the view it holds.
namespace ThreadViewLooks {

inline void provide(QWidget& host, ColourScheme scheme, double scale, bool glass)
{
    MacEnvironment::writeSystemAppearance(&host, SystemAppearance{scheme});
    MacEnvironment::write<MacUIScaleKey>(&host, scale);
    MacEnvironment::write<MacGlassKey>(&host, glass ? MacGlassLevel::glass(0.6) : MacGlassLevel::solid());
    // A field that grew or shrank lays out its row, the row its column, and so on up: deep views
    // (the settings page's voice rows) take a dozen turns.
    for (int turn = 0; turn < 16; ++turn)
        QCoreApplication::processEvents();
}

// The host over a busy desktop on glass; on solid, over the surface the panel puts behind it.
inline QImage picture(QWidget& host, bool glass, const MacPaletteColour& solidGround)
{
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    RenderDesktop desktop;
    desktop.resize(host.size());
    desktop.render(&image);
    if (!glass)
        QPainter(&image).fillRect(image.rect(), solidGround.resolve(&host));
    host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Checks that the view follows a scheme switch, then saves it in every look as
// renders/<suite>/<name>-<scheme>-<100|135>-<solid|glass>.png; only the part of the host that
// `area` gives in each look, when it is given.
inline void renderEveryLook(QWidget& host, const QString& suite, const QString& name,
                            const MacPaletteColour& solidGround, const std::function<QRect()>& area = {})
{
    provide(host, ColourScheme::dark, 1, false);
    // Late replies and chained layout passes settle first: the picture must hold still.
    QImage built = picture(host, false, solidGround);
    for (int turn = 0; turn < 50; ++turn) {
        QTest::qWait(20);
        QImage again = picture(host, false, solidGround);
        if (again == built)
            break;
        built = std::move(again);
    }
    provide(host, ColourScheme::light, 1, false);
    provide(host, ColourScheme::dark, 1, false);
    EXPECT_TRUE(sameAsBuiltInScheme(picture(host, false, solidGround), built, suite, name));

    const QString folder = renderFolder(suite);
    for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
        for (const double scale : {1.0, 1.35}) {
            for (const bool glass : {false, true}) {
                provide(host, scheme, scale, glass);
                const QImage whole = picture(host, glass, solidGround);
                const QImage image = area ? whole.copy(area()) : whole;
                const QString file = folder
                    + QStringLiteral("/%1-%2-%3-%4.png")
                          .arg(name, scheme == ColourScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                               scale == 1.0 ? QStringLiteral("100") : QStringLiteral("135"),
                               glass ? QStringLiteral("glass") : QStringLiteral("solid"));
                EXPECT_TRUE(image.save(file)) << qPrintable(file);
                EXPECT_GT(distinctColours(image), 20);
            }
        }
    }
}

}  // namespace ThreadViewLooks
