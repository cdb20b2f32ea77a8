#pragma once

#include "platform/AppearanceSource.h"

#include <QImage>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>

// A busy desktop for glass to sit on in offscreen renders: a gradient sky, a disc and a bar, all
// placed relative to the widget's size.
class RenderDesktop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The window rendered over a RenderDesktop of its size, children and all.
QImage renderedOnDesktop(QWidget& window);

// How many colours a render holds, sampled every `step` pixels; blank means one, or none drawn.
int distinctColours(const QImage& image, int step = 2);

// The first and last columns within area that hold a pixel other than background, or (-1, -1).
std::pair<int, int> inkColumns(const QImage& image, const QRect& area, QRgb background = 0);

// An opaque diagonal gradient of `size` points at `ratio`, for translucent drawings to blend over.
QImage gradientBackdrop(QSize size, qreal ratio = 1);

// The largest difference of any one channel between two images of one size, over `area` (all of
// them when empty).
int largestChannelDifference(const QImage& a, const QImage& b, const QRegion& area = {});

// The folder under the build tree's renders/ where a suite writes its PNGs for review; made on use.
QString renderFolder(const QString& suite);

// The scheme other than `scheme`: views are built in one and switched to the other before they are
// drawn, as a desktop does when it changes its appearance under a running panel.
ColourScheme otherScheme(ColourScheme scheme);

// Whether a view switched to a scheme after it was built looks exactly as one built in that scheme,
// that is, no view kept colours of the scheme it was made in. When they differ, both pictures and
// a map of the differing pixels go to renders/<suite>/<name>-{switched,fresh,difference}.png.
::testing::AssertionResult sameAsBuiltInScheme(const QImage& switched, const QImage& fresh, const QString& suite,
                                               const QString& name);
