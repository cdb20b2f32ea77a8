#include "design/MacCard.h"

#include "design/ControlPainting.h"
#include "design/LayoutMetrics.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacSurfaceFill.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal Spacing = 8;
constexpr qreal GlassVerticalPadding = 4;
constexpr qreal GlassHorizontalPadding = 2;
constexpr qreal SolidPadding = 12;
constexpr qreal CornerRadius = 12;

}  // namespace

MacCard::MacCard(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setAlignment(Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        const bool glass = m_environment.glass.isGlass();
        const int horizontal
            = LayoutMetrics::pixels(m_environment.scaled(glass ? GlassHorizontalPadding : SolidPadding));
        const int vertical = LayoutMetrics::pixels(m_environment.scaled(glass ? GlassVerticalPadding : SolidPadding));
        m_layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
        m_layout->setSpacing(LayoutMetrics::pixels(m_environment.scaled(Spacing)));
    });
}

void MacCard::addWidget(QWidget* content)
{
    m_layout->addWidget(content);
}

void MacCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect();
    MacSurfaceFill{m_environment.glass, MacSurfaceRole::card, m_environment.colour(MacPalette::canvas)}.paint(
        painter, MacPanelEdgeMask::roundedRect(shape, CornerRadius), m_environment.appearance);
    if (!m_environment.glass.isGlass())
        ControlPainting::strokeInside(painter, shape, CornerRadius, m_environment.colour(MacPalette::separator),
                                      m_environment.appearance.increasedContrast ? 2 : 1);
}
