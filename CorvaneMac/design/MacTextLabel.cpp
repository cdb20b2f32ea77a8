#include "design/MacTextLabel.h"

#include "design/MacControlState.h"
#include "design/MacEnvironment.h"

#include <QEvent>
#include <QPainter>

namespace {

struct FontSpec {
    qreal points;
    QFont::Weight weight;
};

FontSpec spec(MacTextLabel::Font font)
{
    switch (font) {
    case MacTextLabel::Font::callout:
        return {12, QFont::Normal};
    case MacTextLabel::Font::calloutSemibold:
        return {12, QFont::DemiBold};
    case MacTextLabel::Font::headline:
        return {13, QFont::Normal};
    case MacTextLabel::Font::headlineSemibold:
        return {13, QFont::DemiBold};
    case MacTextLabel::Font::cardLabel:
        return {11, QFont::DemiBold};
    }
    return {12, QFont::Normal};
}

}  // namespace

MacTextLabel::MacTextLabel(const QString& text, Font font, const MacPaletteColour& colour, QWidget* parent)
    : QLabel(parent)
    , m_points(spec(font).points)
    , m_weight(spec(font).weight)
    , m_colour(colour)
{
    setTextFormat(Qt::PlainText);
    QLabel::setText(text);
    setAccessibleName(text);
    MacEnvironment::observe(this, [this] { refresh(); });
}

MacTextLabel& MacTextLabel::selectable()
{
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    return wrapping();
}

MacTextLabel& MacTextLabel::wrapping(int lines)
{
    m_lines = lines;
    m_heightForWidth.clear();
    setWordWrap(true);
    // Its height follows the width it is given, also inside scroll areas.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
    return *this;
}

MacTextLabel& MacTextLabel::elided(Qt::TextElideMode mode)
{
    m_elide = mode;
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return *this;
}

MacTextLabel& MacTextLabel::sized(qreal points, QFont::Weight weight)
{
    m_points = points;
    m_weight = weight;
    refresh();
    return *this;
}

MacTextLabel& MacTextLabel::unscaled()
{
    m_unscaled = true;
    refresh();
    return *this;
}

MacTextLabel& MacTextLabel::tracked(qreal points)
{
    m_tracking = points;
    refresh();
    return *this;
}

void MacTextLabel::setColour(const MacPaletteColour& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    refresh();
}

void MacTextLabel::setText(const QString& text)
{
    if (text == QLabel::text())
        return;
    m_heightForWidth.clear();
    QLabel::setText(text);
    setAccessibleName(text);
}

int MacTextLabel::heightForWidth(int width) const
{
    const auto known = m_heightForWidth.constFind(width);
    if (known != m_heightForWidth.cend())
        return *known;
    const int height = QLabel::heightForWidth(width);
    m_heightForWidth.insert(width, height);
    return height;
}

QSize MacTextLabel::minimumSizeHint() const
{
    if (!m_elide)
        return QLabel::minimumSizeHint();
    return {0, QLabel::minimumSizeHint().height()};
}

void MacTextLabel::refresh()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    QFont font = m_unscaled ? macFont(m_points, m_weight) : environment.font(m_points, m_weight);
    if (m_tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, m_tracking);
    setFont(font);
    setMaximumHeight(m_lines > 0 ? QFontMetrics(font).lineSpacing() * m_lines : QWIDGETSIZE_MAX);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, environment.colour(m_colour));
    colours.setColor(QPalette::Text, environment.colour(m_colour));
    setPalette(colours);
}

void MacTextLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        m_heightForWidth.clear();
    QLabel::changeEvent(event);
}

void MacTextLabel::paintEvent(QPaintEvent* event)
{
    if (!m_elide) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), *m_elide, contentsRect().width());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
}
