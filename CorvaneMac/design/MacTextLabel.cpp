#include "design/MacTextLabel.h"

#include "design/MacControlState.h"
#include "design/MacEnvironment.h"

MacTextLabel::MacTextLabel(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour,
                           Sizing sizing, QWidget* parent)
    : QLabel(parent)
    , m_points(points)
    , m_weight(weight)
    , m_colour(colour)
    , m_sizing(sizing)
{
    setTextFormat(Qt::PlainText);
    QLabel::setText(text);
    setAccessibleName(text);
    MacEnvironment::observe(this, [this] { refresh(); });
}

void MacTextLabel::setText(const QString& text)
{
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    setAccessibleName(text);
}

QFont MacTextLabel::fontFor(qreal points) const
{
    return macFont(points, m_weight);
}

void MacTextLabel::refresh()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    setFont(fontFor(m_sizing == Sizing::scaled ? environment.scaled(m_points) : m_points));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, environment.colour(m_colour));
    colours.setColor(QPalette::Text, environment.colour(m_colour));
    setPalette(colours);
}
