/*
 * Small parts for design rows: a container exposed to assistive technologies under one name, and a
 * painted text hint hidden from them that follows the environment's colours.
 */
#include "settings/detail/DesignRowParts.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacPalette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

CombinedRow::CombinedRow(const QString& name, QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<CombinedRow, CombinedAccessible>();
    setAccessibleName(name);
}

KeyHint::KeyHint(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    registerAccessibleInterface<KeyHint, HiddenAccessible>();
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        update();
    });
}

void KeyHint::setPoints(qreal points)
{
    // An unchanged size skips the relayout and repaint.
    if (m_points == points)
        return;
    m_points = points;
    updateGeometry();
    update();
}

QSize KeyHint::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up so the text is not cut off: an advance of 40.2 needs 41 pixels, where rounding to
    // the nearest would give 40.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

void KeyHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_environment.colour(MacPalette::inkTertiary));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
