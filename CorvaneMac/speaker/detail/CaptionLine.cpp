/*
 * Draws one caption text, wrapped to the widget's width, with an optional blurred shadow beneath
 * and an ink colour that can fade. Text and style changes forget the cached layout, measured
 * height and shadow; opacity, ink and shadow settings only repaint. Heights and paints both go
 * through layoutFor, which lays out on demand and caches a single width. The shadow is an image of
 * just the part in view and its surroundings, remade when a paint reaches beyond it.
 */
#include "speaker/detail/CaptionLine.h"

#include "design/AccessibleFactory.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacMotion.h"

#include <QFontInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The narrowest a character is drawn, as a fraction of the font's size; a run of more characters
// than a row fits at this width cannot fit on one row.
constexpr qreal NarrowestCharacter = 0.15;
constexpr QChar ZeroWidthSpace(u'\u200B');

class CaptionLineAccessible final : public QAccessibleWidget {
public:
    explicit CaptionLineAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const CaptionLine*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

}  // namespace

CaptionLine::CaptionLine(QWidget* parent)
    : QWidget(parent)
    , m_inkFade(this)
{
    registerAccessibleInterface<CaptionLine, CaptionLineAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const MacTimedAnimation& timing = MacMotion::standard();
    m_inkFade.setEasingCurve(timing.curve);
    m_inkFade.setDuration(int(std::lround(timing.duration * 1000)));
    connect(&m_inkFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_ink = value.value<QColor>();
        update();
    });
}

void CaptionLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    forgetDrawing();
    updateGeometry();
    update();
}

void CaptionLine::setStyle(const Style& style)
{
    if (style == m_style)
        return;
    m_style = style;
    forgetDrawing();
    updateGeometry();
    update();
}

void CaptionLine::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void CaptionLine::setShadow(qreal opacity, const QColor& colour)
{
    if (opacity == m_shadowOpacity && colour == m_shadowColour)
        return;
    m_shadowOpacity = opacity;
    m_shadowColour = colour;
    update();
}

// A running fade is judged by where it is heading, so asking again for the same ink does not
// restart it. A different ink fades from the colour shown at that moment, as stopping leaves m_ink
// there; the first ink has nothing to fade from and is set at once.
void CaptionLine::setInk(const QColor& ink, bool animated)
{
    const QColor target = m_inkFade.state() == QAbstractAnimation::Running ? m_inkFade.endValue().value<QColor>() : m_ink;
    if (ink == target)
        return;
    m_inkFade.stop();
    if (!animated || !m_ink.isValid()) {
        m_ink = ink;
        update();
        return;
    }
    m_inkFade.setStartValue(m_ink);
    m_inkFade.setEndValue(ink);
    m_inkFade.start();
}

// Frees the layout and shadow but keeps the measured height, so heightForWidth still answers for
// that width without a new layout; the next paint makes again what it needs.
void CaptionLine::releaseDrawing()
{
    m_layout.reset();
    m_layoutWidth = -1;
    m_shadow = {};
}

void CaptionLine::forgetDrawing()
{
    releaseDrawing();
    m_measuredWidth = -1;
}

// Puts a zero-width space between the characters of each run, from one line-break opportunity to
// the next, that has more than longestRun characters. With longestRun 5, "ab abcdefgh" keeps "ab "
// whole and gets seven spaces inside the eight letters. Characters are grapheme clusters, so a
// combined one is not split.
QString CaptionLine::breakableText(const QString& text, qsizetype longestRun)
{
    // No run has more characters than it has code units: most texts are done here, and most
    // runs below.
    if (text.size() <= longestRun)
        return text;
    QTextBoundaryFinder rows(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    // Each cut lies between two code units, so there are fewer cuts than units and twice the size
    // is enough.
    QString breakable(2 * text.size(), Qt::Uninitialized);
    QChar* written = breakable.data();
    const QChar* const from = text.constData();
    qsizetype copied = 0;  // the text before it is written
    std::vector<qsizetype> cuts;
    qsizetype runStart = 0;
    for (qsizetype runEnd = rows.toNextBoundary(); runEnd > 0; runStart = runEnd, runEnd = rows.toNextBoundary()) {
        if (runEnd - runStart <= longestRun)
            continue;
        cuts.clear();
        characters.setPosition(runStart);
        for (qsizetype at = characters.toNextBoundary(); at > 0 && at < runEnd; at = characters.toNextBoundary())
            cuts.push_back(at);
        // Cuts lie inside the run, so n cuts mean n + 1 characters: four two-unit emoji are 8
        // units but only 3 cuts and 4 characters, within a longestRun of 5.
        if (qsizetype(cuts.size()) + 1 <= longestRun)
            continue;
        for (const qsizetype cut : cuts) {
            written = std::copy(from + copied, from + cut, written);
            *written++ = ZeroWidthSpace;
            copied = cut;
        }
    }
    if (copied == 0)
        return text;
    written = std::copy(from + copied, from + text.size(), written);
    breakable.truncate(written - breakable.constData());
    return breakable;
}

const QTextLayout& CaptionLine::layoutFor(int width) const
{
    if (m_layout && width == m_layoutWidth)
        return *m_layout;
    const qreal textWidth = std::max<qreal>(1, width - m_style.padding.left() - m_style.padding.right());
    // A run that could not fit on a row whatever its characters wraps anywhere anyway.
    const qreal narrowest = NarrowestCharacter * QFontInfo(m_style.font).pixelSize();
    // With a 20-pixel font and a text width of 300, the narrowest character is 3 wide and the
    // longest run is 100.
    const auto longestRun = qsizetype(std::ceil(textWidth / std::max<qreal>(1, narrowest)));
    // A space stands in for empty text, so an empty line still has the height of one row.
    m_layout = std::make_unique<QTextLayout>(m_text.isEmpty() ? u" "_s : breakableText(m_text, longestRun),
                                             m_style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    m_layout->setTextOption(option);
    qreal y = 0;
    m_layout->beginLayout();
    for (QTextLine row = m_layout->createLine(); row.isValid(); row = m_layout->createLine()) {
        row.setLineWidth(textWidth);
        if (y > 0)
            y += m_style.leading;
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    m_layout->endLayout();
    m_layoutWidth = width;
    m_measuredWidth = width;
    m_measuredHeight = y;
    return *m_layout;
}

// Asking for another width replaces the one cached layout, and the next paint lays out again for
// the real width.
int CaptionLine::heightForWidth(int width) const
{
    if (width != m_measuredWidth)
        layoutFor(width);
    return int(std::ceil(m_measuredHeight + m_style.padding.top() + m_style.padding.bottom()));
}

QSize CaptionLine::sizeHint() const
{
    const int width = std::max(1, this->width());
    return {width, heightForWidth(width)};
}

int CaptionLine::shadowReach() const
{
    return int(MacGlassTextShadow::reach());
}

void CaptionLine::makeShadow(const QRect& exposed)
{
    const qreal ratio = devicePixelRatioF();
    // Size and text are not compared, since resizeEvent and forgetDrawing already drop the shadow
    // when they change.
    if (!m_shadow.image.isNull() && m_shadow.ratio == ratio && m_shadow.colour == m_shadowColour
        && m_shadow.exact.contains(exposed))
        return;
    // What is in view, and beyond it twice the blur's reach: a shadow pixel needs the text
    // within one reach, so the shadow is whole one reach inside, and a little scrolling keeps it.
    const int reach = shadowReach();
    const QRect seen = exposed | visibleRegion().boundingRect();
    const QRect area = seen.adjusted(-2 * reach, -2 * reach, 2 * reach, 2 * reach) & rect();
    QImage text((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    text.setDevicePixelRatio(ratio);
    text.fill(Qt::transparent);
    {
        QPainter painter(&text);
        painter.translate(-area.topLeft());
        painter.setPen(Qt::black);
        layoutFor(width()).draw(&painter, QPointF(m_style.padding.left(), m_style.padding.top()), {}, area);
    }
    const QRect whole = rect();
    // The blur lacks the text beyond a cut side of area, so exact leaves out one reach there, but
    // not at the widget's own edges. With a reach of 10 and rows 300 to 399 seen well inside the
    // line, area covers 280 to 419 and exact 290 to 409.
    const QRect exact = area.adjusted(area.left() > whole.left() ? reach : 0, area.top() > whole.top() ? reach : 0,
                                      area.right() < whole.right() ? -reach : 0,
                                      area.bottom() < whole.bottom() ? -reach : 0);
    m_shadow = {area, exact, ratio, m_shadowColour, MacGlassTextShadow::shadowImage(text, m_shadowColour)};
}

void CaptionLine::resizeEvent(QResizeEvent*)
{
    // The shadow was made for the part of the line it had.
    m_shadow = {};
}

void CaptionLine::paintEvent(QPaintEvent* event)
{
    if (m_opacity <= 0 || size().isEmpty())
        return;
    const QRect exposed = event->rect();
    QPainter painter(this);
    // Thin glass: the text over a soft glow of the surface, as strong as the ink is opaque.
    if (m_shadowOpacity > 0 && m_ink.alpha() > 0) {
        makeShadow(exposed);
        // The ink's alpha is applied here and not in the image, so an ink fade reuses the same
        // shadow. Opacity 0.5, shadow 0.8 and ink alpha 0.5 draw it at 0.2.
        painter.setOpacity(m_opacity * m_shadowOpacity * m_ink.alphaF());
        painter.drawImage(m_shadow.area.topLeft(), m_shadow.image);
    }
    painter.setOpacity(m_opacity);
    painter.setPen(m_ink);
    layoutFor(width()).draw(&painter, QPointF(m_style.padding.left(), m_style.padding.top()), {}, exposed);
}
