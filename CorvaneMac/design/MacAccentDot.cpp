#include "design/MacAccentDot.h"

#include "design/MacEnvironment.h"

#include <QPainter>

MacAccentDot::MacAccentDot(int side, QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        update();
    });
}

void MacAccentDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_environment.colour(m_environment.theme.swatches.accentInk));
    painter.drawEllipse(QRectF(rect()));
}
