#include "design/MacSymbolLabel.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacSymbol.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

class SymbolLabelAccessible final : public QAccessibleWidget {
public:
    explicit SymbolLabelAccessible(MacSymbolLabel* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<MacSymbolLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

}  // namespace

MacSymbolLabel::MacSymbolLabel(const QString& symbol, const QString& text, Look look, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_text(text)
    , m_look(look)
{
    registerAccessibleInterface<MacSymbolLabel, SymbolLabelAccessible>();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] { refresh(); });
}

void MacSymbolLabel::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    refresh();
    update();
}

void MacSymbolLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    updateGeometry();
    update();
}

void MacSymbolLabel::setColour(const MacPaletteColour& colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    refresh();
    update();
}

void MacSymbolLabel::setAccentInk()
{
    if (!m_colour)
        return;
    m_colour.reset();
    refresh();
    update();
}

void MacSymbolLabel::refresh()
{
    m_environment = MacControlEnvironment::of(this);
    m_font = m_look.scaled ? m_environment.font(m_look.points, m_look.weight) : macFont(m_look.points, m_look.weight);
    if (m_colour)
        m_shown = m_environment.colour(*m_colour);
    else
        m_shown = m_environment.theme.accentColours ? m_environment.colour(m_environment.theme.swatches.accentInk)
                                                    : m_environment.colour(MacPalette::ink);
    m_image = macTintedSymbol(m_symbol, m_shown, symbolSide(), devicePixelRatioF());
    updateGeometry();
}

qreal MacSymbolLabel::symbolSide() const
{
    return m_look.scaled ? m_environment.scaled(m_look.points) : m_look.points;
}

qreal MacSymbolLabel::spacing() const
{
    return m_look.scaled ? m_environment.scaled(m_look.spacing) : m_look.spacing;
}

QSize MacSymbolLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const qreal width = symbolSide() + spacing() + metrics.horizontalAdvance(m_text);
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(metrics.height(), symbolSide()))))
        .grownBy(margins);
}

QSize MacSymbolLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {int(std::ceil(symbolSide())) + margins.left() + margins.right(), sizeHint().height()};
}

void MacSymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF area = contentsRect();
    const qreal side = symbolSide();
    const QRectF symbol(area.left(), area.center().y() - side / 2, side, side);
    if (!m_image.isNull())
        painter.drawPixmap(symbol, m_image, QRectF(m_image.rect()));
    const QRectF textArea = area.adjusted(side + spacing(), 0, 0, 0);
    painter.setFont(m_font);
    painter.setPen(m_shown);
    const QString shown = QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, std::max<qreal>(0, textArea.width()));
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
