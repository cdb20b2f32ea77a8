#include "design/MacPanelFooter.h"

#include "design/LayoutMetrics.h"
#include "design/MacEnvironment.h"
#include "design/MacRowDivider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal Spacing = 8;
constexpr qreal VerticalPadding = 6;
constexpr qreal HorizontalPadding = 16;
constexpr qreal MinimumRowHeight = 47;
constexpr int DividerHeight = 1;

}  // namespace

MacPanelFooter::MacPanelFooter(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new MacRowDivider(this));
    stack->addLayout(m_row);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        const int horizontal = LayoutMetrics::pixels(m_environment.scaled(HorizontalPadding));
        const int vertical = LayoutMetrics::pixels(m_environment.scaled(VerticalPadding));
        m_row->setContentsMargins(horizontal, vertical, horizontal, vertical);
        m_row->setSpacing(LayoutMetrics::pixels(m_environment.scaled(Spacing)));
        setMinimumHeight(DividerHeight + int(std::ceil(m_environment.scaled(MinimumRowHeight))));
    });
}

void MacPanelFooter::addWidget(QWidget* content)
{
    m_row->addWidget(content);
}

void MacPanelFooter::paintEvent(QPaintEvent*)
{
    if (!m_environment.glass.isGlass())
        QPainter(this).fillRect(rect(), m_environment.colour(MacPalette::canvas));
}
