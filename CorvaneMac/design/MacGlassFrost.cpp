#include "design/MacGlassFrost.h"

#include "design/MacPanelEdgeMask.h"
#include "platform/BlurBehind.h"

#include <QPainterPath>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

constexpr double AlphaTolerance = 0.001;

}  // namespace

MacGlassFrost::MacGlassFrost(BlurBehind& blurBehind, QWidget& host)
    : m_blurBehind(blurBehind)
    , m_host(host)
{
}

MacGlassFrost::~MacGlassFrost()
{
    hide();
}

void MacGlassFrost::show(double alpha, qreal cornerRadius)
{
    if (!m_shown || std::abs(alpha - m_alpha) > AlphaTolerance)
        m_alpha = alpha;
    m_shown = true;
    m_cornerRadius = cornerRadius;
    const QRect area(m_host.mapTo(m_host.window(), QPoint(0, 0)), m_host.size());
    const QPainterPath shape = MacPanelEdgeMask::roundedRect(area, cornerRadius);
    applyRegion(m_blurBehind.available() ? QRegion(shape.toFillPolygon().toPolygon()) : QRegion());
}

void MacGlassFrost::hide()
{
    m_shown = false;
    applyRegion(QRegion());
}

void MacGlassFrost::applyRegion(const QRegion& region)
{
    QWindow* window = m_host.window()->windowHandle();
    if (region == m_region || !window)
        return;
    m_region = region;
    m_blurBehind.setRegion(*window, region);
}
