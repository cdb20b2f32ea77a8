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

MacTextLabel& MacTextLabel::wrapping()
{
    setWordWrap(true);
    // Its height follows the width it is given, also inside scroll areas.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    return *this;
}

void MacTextLabel::setText(const QString& text)
{
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    setAccessibleName(text);
}

void MacTextLabel::setColour(const MacPaletteColour& colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    refresh();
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
