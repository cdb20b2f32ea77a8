/*
 * Paints an optional symbol beside an optional text, centred as a group on an optional fill. A new
 * symbol, ink or fill runs the whole refresh(), while a new text needs only measureText(), since
 * fonts and colours do not depend on it. sizeHint() and paintEvent() work from the same cached
 * sides and widths, and the fixed size policy holds the tag to its hint.
 */
#include "attentionviews/detail/SymbolTag.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacSymbol.h"

#include <QPainter>

#include <cmath>

namespace {

// A symbol of n points stands about as tall as the capitals and descenders of n-point text.
constexpr qreal SymbolSidePerPoint = 1.2;

// Presents the tag as static text named by what it shows, and as invisible while the text is
// empty, even if a symbol is drawn. The casts hold because the interface is registered for
// SymbolTag.
class TagAccessible final : public QAccessibleWidget {
public:
    explicit TagAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const SymbolTag*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State shown = QAccessibleWidget::state();
        shown.invisible = shown.invisible || static_cast<const SymbolTag*>(widget())->text().isEmpty();
        return shown;
    }
};

}  // namespace

SymbolTag::SymbolTag(SymbolTagLook look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{
    registerAccessibleInterface<SymbolTag, TagAccessible>();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The tag is for display only; the pointer reaches the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] { refresh(); });
}

void SymbolTag::setSymbol(const QString& name)
{
    if (name == m_symbol)
        return;
    m_symbol = name;
    refresh();
}

void SymbolTag::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // TagAccessible reads the text by itself, but setting the name also makes QWidget announce the
    // change.
    setAccessibleName(text);
    measureText();
}

void SymbolTag::setInk(PaletteTint ink)
{
    if (ink == m_ink)
        return;
    m_ink = ink;
    refresh();
}

void SymbolTag::setFill(std::optional<PaletteTint> fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    refresh();
}

QSize SymbolTag::sizeHint() const
{
    const qreal spacing = m_symbolSide > 0 && m_textWidth > 0 ? m_look.spacing : 0;
    const qreal textHeight = m_text.isEmpty() ? 0 : QFontMetricsF(m_font).height();
    // Rounded up so the content is not clipped: a symbol of 12, a spacing of 4, a text of 30.5 and
    // a padding of 6 on both sides make 58.5, so the tag is 59 wide.
    return {int(std::ceil(m_symbolSide + spacing + m_textWidth + 2 * m_padding.width())),
            int(std::ceil(std::max(m_symbolSide, textHeight) + 2 * m_padding.height()))};
}

void SymbolTag::refresh()
{
    m_environment = MacControlEnvironment::of(this);
    const auto size = [this](qreal points) { return m_look.scaled ? m_environment.scaled(points) : points; };
    if (m_look.textPoints > 0) {
        m_font = m_look.monospacedFont ? macMonospacedFont(size(m_look.textPoints), m_look.weight)
                                       : macFont(size(m_look.textPoints), m_look.weight);
    }
    // The digits object is built from a font, so it is made anew whenever m_font may have changed.
    m_digits.reset();
    if (m_look.monospacedDigits)
        m_digits.emplace(m_font);
    m_padding = QSizeF(size(m_look.horizontalPadding), size(m_look.verticalPadding));
    // Rounded to a whole number: a symbol of 11 points gives 13.2 and so a side of 13.
    m_symbolSide = m_symbol.isEmpty() ? 0 : std::round(size(m_look.symbolPoints) * SymbolSidePerPoint);
    m_inkColour = withOpacity(m_environment.colour(m_ink.colour), m_ink.opacity);
    m_fillColour = m_fill ? withOpacity(m_environment.colour(m_fill->colour), m_fill->opacity) : QColor(Qt::transparent);
    m_symbolPixmap = m_symbol.isEmpty() ? QPixmap()
                                        : macTintedSymbol(m_symbol, m_inkColour, m_symbolSide, devicePixelRatioF());
    // Comes last because the width depends on the font and the digits set above; it also requests
    // the new geometry and the repaint.
    measureText();
}

void SymbolTag::measureText()
{
    // The width must come from whatever draws the text later, the digits object or the plain font,
    // or the text would sit off centre.
    if (m_text.isEmpty())
        m_textWidth = 0;
    else
        m_textWidth = m_digits ? m_digits->width(m_text) : QFontMetricsF(m_font).horizontalAdvance(m_text);
    updateGeometry();
    update();
}

void SymbolTag::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect();
    if (m_fill) {
        if (m_look.cornerRadius)
            ControlPainting::fillRounded(painter, shape, *m_look.cornerRadius, m_fillColour);
        else
            ControlPainting::fillCapsule(painter, shape, m_fillColour);
    }
    // Same rule as in sizeHint(): the gap exists only between a symbol and a text.
    const qreal spacing = m_symbolSide > 0 && m_textWidth > 0 ? m_look.spacing : 0;
    // In a tag 60 wide, a symbol of 12, a gap of 4 and a text of 30 start at (60 - 46) / 2 = 7.
    qreal left = (shape.width() - m_symbolSide - spacing - m_textWidth) / 2;
    if (m_symbolSide > 0) {
        const QRectF symbol(left, (shape.height() - m_symbolSide) / 2, m_symbolSide, m_symbolSide);
        painter.drawPixmap(symbol, m_symbolPixmap, QRectF());
        left += m_symbolSide + spacing;
    }
    if (m_textWidth <= 0)
        return;
    painter.setPen(m_inkColour);
    // Reaches to the tag's right edge instead of stopping at the measured width, which leaves the
    // last character some room.
    const QRectF area(left, 0, shape.width() - left, shape.height());
    if (m_digits) {
        m_digits->draw(painter, area, Qt::AlignLeft, m_text);
        return;
    }
    painter.setFont(m_font);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
