/*
 * Paints the leaf widgets of thread rows: symbols, text, dots, hairlines and the surfaces behind
 * them. Colours and fonts travel as rules, RowInk and RowFont, which a widget evaluates against
 * its MacControlEnvironment and caches; paintEvent then draws from the cache. Constructors
 * register that evaluation with MacEnvironment::observe, and setters repeat it for the value they
 * change. SurfaceBox and RowButton share PaintedSurface for their backgrounds, and the
 * accessibility classes read their widget's current state instead of keeping a copy.
 */
#include "threaddetail/detail/RowLeaves.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/LayoutMetrics.h"
#include "design/MacEnvironment.h"
#include "design/MacSymbol.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// The closure copies the palette colour, so the ink may outlive the argument it was made from.
RowInk paletteInk(const MacPaletteColour& colour, qreal opacity)
{
    return [colour, opacity](const MacControlEnvironment& environment) {
        return withOpacity(environment.colour(colour), opacity);
    };
}

// A callable default, since calling an empty std::function throws. Its zero alpha is what the ring
// and border code tests to skip drawing.
RowInk noInk()
{
    return [](const MacControlEnvironment&) { return QColor(Qt::transparent); };
}

RowInk surfaceInk(const MacPaletteColour& solid, qreal solidOpacity, const MacPaletteColour& glass, qreal glassOpacity)
{
    // Glass or solid is decided at each evaluation, so the same ink follows a change of the
    // environment at the next refresh.
    return [solid, solidOpacity, glass, glassOpacity](const MacControlEnvironment& environment) {
        return environment.glass.isGlass() ? withOpacity(environment.colour(glass), glassOpacity)
                                           : withOpacity(environment.colour(solid), solidOpacity);
    };
}

QFont RowFont::resolve(const MacControlEnvironment& environment) const
{
    const qreal size = environment.scaled(points);
    return monospaced ? macMonospacedFont(size, weight) : macFont(size, weight);
}

namespace {

// A row that does not act reads as a group of its parts.
class RowButtonAccessible final : public QAccessibleWidget {
public:
    explicit RowButtonAccessible(QWidget* widget)
        : QAccessibleWidget(widget, static_cast<RowButton*>(widget)->acts() ? QAccessible::Button : QAccessible::Grouping)
    {
    }

    // Asked anew each time, because setActs() can change the answer after the base class was given
    // its role.
    QAccessible::Role role() const override
    {
        return static_cast<RowButton*>(widget())->acts() ? QAccessible::Button : QAccessible::Grouping;
    }
};

// A symbol is decoration unless it is given a name to be read by.
class SymbolAccessible final : public QAccessibleWidget {
public:
    explicit SymbolAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Adds to the base state, so a symbol that is already invisible stays so even with a name.
        state.invisible = state.invisible || widget()->accessibleName().isEmpty();
        return state;
    }
};

class StaticTextAccessible final : public QAccessibleWidget {
public:
    explicit StaticTextAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    // The name is the view's current text; other kinds of text come from the base class.
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<TextView*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

}  // namespace

SymbolView::SymbolView(const QString& name, qreal points, RowInk ink, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_points(points)
    , m_ink(std::move(ink))
{
    registerAccessibleInterface<SymbolView, SymbolAccessible>();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] { refresh(); });
}

// The symbol's size depends on points and scale, not on its name, so a new name needs a new pixmap
// but no new geometry.
void SymbolView::setSymbol(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    refresh();
    update();
}

void SymbolView::setInk(RowInk ink)
{
    // Two std::function objects cannot be compared, so the resolved colours decide whether a
    // repaint is needed.
    m_ink = std::move(ink);
    const QColor before = m_colour;
    refresh();
    if (m_colour != before)
        update();
}

void SymbolView::setRotation(qreal degrees)
{
    if (degrees == m_rotation)
        return;
    m_rotation = degrees;
    refresh();
    update();
}

// Rebuilds the tinted pixmap and the widget's size. An unturned symbol comes ready tinted; a
// turned one is rendered in device pixels, so a side of 14 at a ratio of 2 asks for 28, and is
// tinted afterwards.
void SymbolView::refresh()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    const qreal side = environment.scaled(m_points);
    const QColor colour = m_ink(environment);
    const qreal ratio = devicePixelRatioF();
    m_colour = colour;
    m_side = side;
    m_pixmap = m_rotation == 0 ? macTintedSymbol(m_name, colour, side, ratio)
                               : macSymbolRotated(m_name, m_rotation).pixmap(QSizeF(side, side).toSize() * ratio);
    if (m_rotation != 0) {
        // The turned icon comes in its own colours: tint it like the others.
        QPainter tint(&m_pixmap);
        // SourceIn keeps the alpha of the pixels already there and replaces their colour, so the
        // fill takes the symbol's outline.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(m_pixmap.rect(), colour);
        m_pixmap.setDevicePixelRatio(ratio);
    }
    // Rounded up so that a fractional side is not cut: 12.2 gives 13.
    const int pixels = int(std::ceil(side));
    // setFixedSize() also sets the minimum size, which thus tells the size applied last; an
    // unchanged one causes no new layout pass.
    if (sizeHint() != QSize(pixels, pixels) || minimumSize() != QSize(pixels, pixels)) {
        setFixedSize(pixels, pixels);
        updateGeometry();
    }
}

QSize SymbolView::sizeHint() const
{
    const int pixels = int(std::ceil(m_side));
    return {pixels, pixels};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    // The size in widget units, not device pixels: 28 pixels at a ratio of 2 count as 14 when
    // centring.
    const QSizeF size = m_pixmap.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), m_pixmap);
}

TextView::TextView(RowFont font, RowInk ink, QWidget* parent)
    : QWidget(parent)
    , m_rowFont(font)
    , m_ink(std::move(ink))
{
    registerAccessibleInterface<TextView, StaticTextAccessible>();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] { refresh(); });
}

// The size hints measure the text, so a new text asks for a new layout as well as a repaint.
void TextView::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextView::setInk(RowInk ink)
{
    m_ink = std::move(ink);
    // Ink has no effect on size, so only the colour is resolved here, without a full refresh().
    const QColor colour = m_ink(MacControlEnvironment::of(this));
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void TextView::setRowFont(RowFont font)
{
    if (font == m_rowFont)
        return;
    m_rowFont = font;
    // Must come before updateGeometry(): the size hints measure m_font, which refresh() resolves
    // from the row font.
    refresh();
    updateGeometry();
    update();
}

void TextView::setLines(int lines, Qt::TextElideMode elide)
{
    if (lines == m_lines && elide == m_elide)
        return;
    m_lines = lines;
    m_elide = elide;
    // sizePolicy() returns a copy, so the changed policy has to be set again. Its flag is kept in
    // step with hasHeightForWidth(), which is true for every line count but 1.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(lines != 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void TextView::refresh()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    const QFont font = m_rowFont.resolve(environment);
    // An environment change that leaves the font alone, such as one of colour, does not disturb
    // the layout.
    if (font != m_font) {
        m_font = font;
        updateGeometry();
    }
    m_colour = m_ink(environment);
}

// With a line spacing of 15 and a limit of 2 lines, a wrapped height of 75 becomes 30 and one of
// 15 stays. Zero or fewer lines means no limit.
int TextView::lineCap(int height) const
{
    if (m_lines <= 0)
        return height;
    return std::min(height, QFontMetrics(m_font).lineSpacing() * m_lines);
}

int TextView::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    const QFontMetrics metrics(m_font);
    if (m_lines == 1)
        return metrics.height();
    // The width is at least 1, so a zero or negative one still gives a valid rectangle to wrap in;
    // the large height leaves room for long text.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, m_text);
    return lineCap(bounds.height());
}

QSize TextView::sizeHint() const
{
    if (m_text.isEmpty())
        return {0, 0};
    const QFontMetrics metrics(m_font);
    // Measured without word wrap, so the longest line between explicit breaks sets the width, with
    // one unit of slack added.
    const int natural = metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, m_text).width() + 1;
    return {natural, m_lines == 1 ? metrics.height() : heightForWidth(natural)};
}

QSize TextView::minimumSizeHint() const
{
    if (m_text.isEmpty())
        return {0, 0};
    const QFontMetrics metrics(m_font);
    // Lets a layout squeeze the text to about three wide letters, though a shorter text asks for
    // no more than its own width. The height is that of one line even when the text wraps.
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(u'M') * 3), metrics.height()};
}

void TextView::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_colour);
    const QFontMetrics metrics(m_font);
    // Elided at paint time, so a resize needs no stored string to be brought up to date.
    if (m_lines == 1) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_text, m_elide, width()));
        return;
    }
    // The whole text is drawn and the clip hides the lines past the limit; wrapped text therefore
    // ends without an ellipsis.
    painter.setClipRect(QRect(0, 0, width(), lineCap(height())));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

DotView::DotView(Look look, QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look))
{
    registerAccessibleInterface<DotView, HiddenAccessible>();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] { refresh(); });
}

// A look holds ink functions, which cannot be compared, so each call refreshes and repaints.
void DotView::setLook(Look look)
{
    m_look = std::move(look);
    refresh();
    updateGeometry();
    update();
}

void DotView::refresh()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    // Set before the setFixedSize() call below, because sizeHint() multiplies by it.
    m_scale = environment.scale;
    m_fill = m_look.fill(environment);
    m_ring = m_look.ring(environment);
    m_halo = m_look.halo(environment);
    setFixedSize(sizeHint());
}

QSize DotView::sizeHint() const
{
    // The wider of dot and halo decides: a dot of 6 with a halo of 12 at scale 1.25 needs a side
    // of 15.
    const int side = int(std::ceil(std::max(m_look.diameter, m_look.haloDiameter) * m_scale));
    return {side, side};
}

// Painted from back to front: halo, dot, ring. All three share one centre, so a dot without a halo
// fills its widget.
void DotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    if (m_look.haloDiameter > 0) {
        const qreal r = m_look.haloDiameter * m_scale / 2;
        painter.setBrush(m_halo);
        painter.drawEllipse(centre, r, r);
    }
    const qreal r = m_look.diameter * m_scale / 2;
    painter.setBrush(m_fill);
    painter.drawEllipse(centre, r, r);
    if (m_ring.alpha() == 0)
        return;
    const qreal stroke = 0.8 * m_scale;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_ring, stroke));
    // A pen straddles its path, so the radius shrinks by half the stroke to keep the ring inside
    // the dot. At scale 1 a dot of 6 has a radius of 3, the path runs at 2.6 and the ring covers
    // 2.2 to 3.
    painter.drawEllipse(centre, r - stroke / 2, r - stroke / 2);
}

HairlineView::HairlineView(RowInk ink, qreal leadingInset, qreal trailingInset, QWidget* parent)
    : QWidget(parent)
    , m_ink(std::move(ink))
    , m_leading(leadingInset)
    , m_trailing(trailingInset)
{
    registerAccessibleInterface<HairlineView, HiddenAccessible>();
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] {
        const MacControlEnvironment environment = MacControlEnvironment::of(this);
        m_scale = environment.scale;
        m_colour = m_ink(environment);
    });
}

void HairlineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // For a width of 300, insets of 12 and 8 and a scale of 1.5, the line starts at 18 and is 270
    // long. The thickness is not scaled.
    painter.fillRect(QRectF(m_leading * m_scale, 0, width() - (m_leading + m_trailing) * m_scale, 1), m_colour);
}

QPainterPath RowShape::path(const QRectF& rect) const
{
    QPainterPath path;
    switch (kind) {
    case Kind::capsule: {
        // Half the shorter side rounds the ends fully: 80 by 24 gives 12. The radius field plays
        // no part for a capsule.
        const qreal r = std::min(rect.width(), rect.height()) / 2;
        path.addRoundedRect(rect, r, r);
        return path;
    }
    case Kind::rounded:
        path.addRoundedRect(rect, radius, radius);
        return path;
    case Kind::bubble:
        break;
    }
    // Limited to half of each side so that opposite corners cannot overlap: a radius of 16 in a
    // rectangle of 200 by 20 becomes 10. The sender's corner is then held to at most that.
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    const qreal small = std::min(senderRadius, r);
    const qreal bottomRight = senderOnRight ? small : r;
    const qreal bottomLeft = senderOnRight ? r : small;
    path.moveTo(rect.left() + r, rect.top());
    path.lineTo(rect.right() - r, rect.top());
    // Qt measures arc angles counter-clockwise from three o'clock, so each sweep of -90 turns a
    // corner clockwise, matching the order of the lines.
    path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - bottomRight);
    path.arcTo(QRectF(rect.right() - 2 * bottomRight, rect.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0,
               -90);
    path.lineTo(rect.left() + bottomLeft, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(rect.left(), rect.top() + r);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

// The shape is stored unscaled beside the scale; paint() multiplies its own copy, so repeated
// painting does not compound the scale.
void PaintedSurface::resolve(const RowSurface& surface, const MacControlEnvironment& environment)
{
    shape = surface.shape;
    scale = environment.scale;
    fill = surface.fill(environment);
    border = surface.border(environment);
    hoverFill = surface.hoverFill(environment);
}

void PaintedSurface::paint(QPainter& painter, const QRectF& rect, bool hovering) const
{
    RowShape scaled = shape;
    scaled.radius *= scale;
    scaled.senderRadius *= scale;
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outer = scaled.path(rect);
    painter.fillPath(outer, fill);
    // Laid over the normal fill, not in place of it, so a translucent hover colour tints what is
    // beneath.
    if (hovering)
        painter.fillPath(outer, hoverFill);
    if (border.alpha() == 0)
        return;
    // A 1-point line inside the shape: the shape minus the shape inset by a point.
    RowShape inner = scaled;
    // Reducing the radii with the inset keeps the line even around corners: an outer radius of 8
    // gets an inner one of 7. The floor of 0 serves square corners.
    inner.radius = std::max<qreal>(0, inner.radius - 1);
    inner.senderRadius = std::max<qreal>(0, inner.senderRadius - 1);
    painter.fillPath(outer.subtracted(inner.path(rect.adjusted(1, 1, -1, -1))), border);
}

SurfaceBox::SurfaceBox(RowSurface surface, QWidget* parent)
    : QWidget(parent)
    , m_surface(std::move(surface))
{
    MacEnvironment::observe(this, [this] { refresh(); });
}

void SurfaceBox::setSurface(RowSurface surface)
{
    m_surface = std::move(surface);
    const PaintedSurface before = m_painted;
    refresh();
    // The hover fill is left out of the comparison because a box paints with hovering off.
    if (m_painted.fill != before.fill || m_painted.border != before.border || !(m_painted.shape == before.shape))
        update();
}

void SurfaceBox::refresh()
{
    m_painted.resolve(m_surface, MacControlEnvironment::of(this));
}

void SurfaceBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_painted.paint(painter, QRectF(rect()), false);
}

RowButton::RowButton(RowSurface surface, QWidget* parent)
    : QAbstractButton(parent)
    , m_surface(std::move(surface))
{
    registerAccessibleInterface<RowButton, RowButtonAccessible>();
    // Tab reaches the button, while a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    MacEnvironment::observe(this, [this] { refresh(); });
}

void RowButton::setSurface(RowSurface surface)
{
    m_surface = std::move(surface);
    refresh();
    update();
}

// A row that stops acting also leaves the tab order and loses its hover at once, without waiting
// for the pointer to leave. When it acts again, the hover returns with the next enter event.
void RowButton::setActs(bool acts)
{
    if (acts == m_acts)
        return;
    m_acts = acts;
    setFocusPolicy(acts ? Qt::TabFocus : Qt::NoFocus);
    if (!acts)
        setHovering(false);
    // Tells accessibility clients of the change, since role() now answers differently.
    QAccessibleEvent changed(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}

void RowButton::refresh()
{
    m_painted.resolve(m_surface, MacControlEnvironment::of(this));
}

// The label lives in the layout, so the layout supplies the size; without one the invalid QSize
// states no preference.
QSize RowButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize();
}

QSize RowButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

void RowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_painted.paint(painter, QRectF(rect()), m_hovering);
}

void RowButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Decided on entry: a pointer that arrives while the row is disabled or does not act shows no
    // hover.
    setHovering(m_acts && isEnabled());
}

void RowButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

// QAbstractButton ignores a mouse press that fails this test, so a row that does not act leaves
// the press to its parent.
bool RowButton::hitButton(const QPoint& position) const
{
    return m_acts && rect().contains(position);
}

void RowButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    // Stored before the signal, so a slot that asks isHovering() gets the new value.
    m_hovering = hovering;
    update();
    Q_EMIT hoveringChanged(hovering);
}

// Values are scaled first and converted to whole pixels after, each on its own. Left and right
// share one margin, top and bottom the other.
void setRowMetrics(QLayout* layout, const MacControlEnvironment& environment, qreal horizontal, qreal vertical,
                   qreal spacing)
{
    const int h = LayoutMetrics::pixels(environment.scaled(horizontal));
    const int v = LayoutMetrics::pixels(environment.scaled(vertical));
    layout->setContentsMargins(h, v, h, v);
    layout->setSpacing(LayoutMetrics::pixels(environment.scaled(spacing)));
}
