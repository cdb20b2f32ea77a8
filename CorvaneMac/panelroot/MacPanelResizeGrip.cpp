/*
 * Paints two parallel diagonal strokes on a small mouse-transparent widget, in an ink that the
 * environment observer resolves outside of painting.
 */
#include "panelroot/MacPanelResizeGrip.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacPalette.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal Opacity = 0.45;
constexpr qreal LineWidth = 1.25;

}  // namespace

MacPanelResizeGrip::MacPanelResizeGrip(QWidget* parent)
    : QWidget(parent)
{
    registerAccessibleInterface<MacPanelResizeGrip, HiddenAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    MacEnvironment::observe(this, [this] { m_ink = withOpacity(MacPalette::inkTertiary.resolve(this), Opacity); });
}

void MacPanelResizeGrip::paintEvent(QPaintEvent*)
{
    // Both strokes run at 45 degrees inside the 12-point square. The widget is 17 on a side (12 +
    // 5), so the last 5 on the right and at the bottom stay blank and form the inset.
    QPainterPath strokes;
    strokes.moveTo(3, 11);
    strokes.lineTo(11, 3);
    strokes.moveTo(7.5, 11);
    strokes.lineTo(11, 7.5);
    QPen pen(m_ink, LineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.drawPath(strokes);
}
