#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A busy desktop for glass to sit on in offscreen renders: a gradient sky, a disc and a bar, all
// placed relative to the widget's size.
class RenderDesktop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// How many colours a render holds, sampled every `step` pixels; blank means one, or none drawn.
int distinctColours(const QImage& image, int step = 2);

// The folder under the build tree's renders/ where a suite writes its PNGs for review; made on use.
QString renderFolder(const QString& suite);
