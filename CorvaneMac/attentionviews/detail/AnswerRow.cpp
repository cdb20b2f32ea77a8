/*
 * Draws an answer button from cached state. The setters store an input and call refresh(), which
 * rebuilds the face, fonts, symbol pixmaps and rectangles together, and paintEvent() only draws
 * what is stored. A hover change and the environment observer lead to refresh() too. Measuring and
 * painting both rest on layoutFor(), so the height reported to a parent layout matches the
 * rectangles that are drawn. Those rectangles also depend on the width, so a resize recomputes
 * them without restyling.
 */
#include "attentionviews/detail/AnswerRow.h"

#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacFocusRing.h"
#include "design/MacPaletteAliases.h"
#include "design/MacSymbol.h"
#include "design/PlainText.h"
#include "platform/StringTable.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal CornerRadius = 8;
constexpr qreal DetailPoints = 10.5;
constexpr qreal DetailSpacing = 2;
// Side of a symbol's square for each point of its size: 12 points give 14.4.
constexpr qreal SymbolSidePerPoint = 1.2;
constexpr qreal DisabledOpacity = 0.5;
// Measuring and drawing must share these flags, or the text could wrap into more lines than its
// rectangle has room for.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

AnswerRow::AnswerRow(const QString& answer, qsizetype position, const std::optional<QString>& detail,
                     AnswerRowMetrics metrics, AnswerRowStyle style, QWidget* parent)
    : HoverButton(parent)
    , m_metrics(metrics)
    , m_style(std::move(style))
{
    // The metrics and the style must be set by now: setAnswer() can refresh, and refresh() calls
    // the style.
    setAnswer(answer, position);
    setDetail(detail);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    MacEnvironment::observe(this, [this] { refresh(); });
}

void AnswerRow::setAnswer(const QString& answer, qsizetype position)
{
    // An answer cleaned down to nothing is still a control a screen reader can name.
    const QString name = answer.trimmed().isEmpty() ? localized("Option %1").arg(position + 1) : QString();
    // The name is compared too, because a blank answer that moves from position 0 to 1 keeps its
    // text while its name goes from "Option 1" to "Option 2".
    if (answer == m_answer && name == accessibleName())
        return;
    m_answer = answer;
    // QAbstractButton makes a shortcut of a single "&" in its text, so only the button's own text
    // is converted; measuring and painting use the raw m_answer.
    setText(literalAmpersands(answer));
    // An empty name clears an earlier positional one once the answer has text again.
    setAccessibleName(name);
    refresh();
}

void AnswerRow::setDetail(const std::optional<QString>& detail)
{
    // No detail and an empty detail are the same from here on: neither gets a rectangle or any
    // spacing.
    const QString text = detail.value_or(QString());
    if (text == m_detail)
        return;
    m_detail = text;
    setAccessibleDescription(m_detail);
    refresh();
}

void AnswerRow::setLeadingSymbol(const QString& name)
{
    if (name == m_leadingName)
        return;
    m_leadingName = name;
    refresh();
}

void AnswerRow::setTrailingSymbol(const QString& name)
{
    if (name == m_trailingName)
        return;
    m_trailingName = name;
    refresh();
}

void AnswerRow::setChosen(bool chosen)
{
    // A new row is unchosen, so setChosen(false) on it returns here and leaves it not checkable.
    // It becomes checkable with its first choice and stays so.
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    // Accessibility reads a chosen answer as checked; a press never checks it by itself.
    setCheckable(true);
    // QAbstractButton ignores setChecked() while it is not checkable, so this has to come second.
    setChecked(chosen);
    refresh();
}

// Rebuilds derived state in order of dependency: the environment feeds the style, the face gives
// the symbol tints and the title font, and the layout needs both fonts.
void AnswerRow::refresh()
{
    m_environment = MacControlEnvironment::of(this);
    m_face = m_style(AnswerRowState{isHovering(), m_chosen}, m_environment);
    m_detailFont = macFont(DetailPoints, QFont::Normal);
    const qreal ratio = devicePixelRatioF();
    m_leading = m_leadingName.isEmpty() ? QPixmap()
        : macTintedSymbol(m_leadingName, m_face.leadingSymbol, m_metrics.leadingPoints * SymbolSidePerPoint, ratio);
    m_trailing = m_trailingName.isEmpty() ? QPixmap()
        : macTintedSymbol(m_trailingName, m_face.trailingSymbol, m_metrics.trailingPoints * SymbolSidePerPoint, ratio);
    // The stored heights were measured with the old texts, fonts and symbols, so they must go
    // before updateGeometry() makes a parent layout ask again.
    m_heightForWidth.clear();
    m_layout = layoutFor(width());
    updateGeometry();
    update();
}

void AnswerRow::resizeEvent(QResizeEvent* event)
{
    m_layout = layoutFor(width());
    HoverButton::resizeEvent(event);
}

// Works from the sides inwards: each symbol takes its square and one spacing, and the text gets
// the rest. With the default metrics and both symbols, a row 200 wide starts with edges at 10 and
// 190; the leading side of 14.4 moves the left edge to 32.4, the trailing side of 12 moves the
// right edge to 170, and 137.6 remains for text.
AnswerRow::Layout AnswerRow::layoutFor(qreal width) const
{
    Layout layout;
    qreal left = m_metrics.horizontalPadding;
    qreal right = width - m_metrics.horizontalPadding;
    const qreal leadingSide = m_leadingName.isEmpty() ? 0 : m_metrics.leadingPoints * SymbolSidePerPoint;
    const qreal trailingSide = m_trailingName.isEmpty() ? 0 : m_metrics.trailingPoints * SymbolSidePerPoint;
    if (leadingSide > 0) {
        // The top stays 0 until the row's height is known; moveTop() sets it at the end.
        layout.leading = QRectF(left, 0, leadingSide, leadingSide);
        left += leadingSide + m_metrics.spacing;
    }
    if (trailingSide > 0) {
        layout.trailing = QRectF(right - trailingSide, 0, trailingSide, trailingSide);
        right -= trailingSide + m_metrics.spacing;
    }
    // In a very narrow row the edges can cross; a width of at least 1 keeps the text rectangle
    // valid.
    const qreal textWidth = std::max<qreal>(1, right - left);
    const qreal top = m_metrics.verticalPadding;
    // The huge height leaves the width as the only limit, so the result is the full wrapped
    // height.
    const QRectF title = QFontMetricsF(m_face.titleFont).boundingRect(QRectF(0, 0, textWidth, 1e6), TextFlags, m_answer);
    layout.title = QRectF(left, top, textWidth, title.height());
    qreal textBottom = layout.title.bottom();
    if (!m_detail.isEmpty()) {
        const QRectF detail = QFontMetricsF(m_detailFont).boundingRect(QRectF(0, 0, textWidth, 1e6), TextFlags, m_detail);
        layout.detail = QRectF(left, textBottom + DetailSpacing, textWidth, detail.height());
        textBottom = layout.detail.bottom();
    }
    const qreal content = std::max({textBottom - top, leadingSide, trailingSide});
    // With a padding of 6.5, a text block 20 high gives a row of 33. If the minimum is 44, the row
    // is 44, the spare height is 44 - 13 - 20 = 11, and the texts move down by 5.5.
    layout.height = std::max(m_metrics.minimumHeight, content + 2 * m_metrics.verticalPadding);
    // Texts and a trailing symbol sit in the middle of a row taller than they are.
    const qreal spare = layout.height - 2 * m_metrics.verticalPadding - (textBottom - top);
    layout.title.translate(0, spare / 2);
    layout.detail.translate(0, spare / 2);
    layout.trailing.moveTop((layout.height - trailingSide) / 2);
    layout.leading.moveTop(m_metrics.leadingAtTop ? top + 1 : (layout.height - leadingSide) / 2);
    return layout;
}

int AnswerRow::heightForWidth(int width) const
{
    const auto known = m_heightForWidth.constFind(width);
    if (known != m_heightForWidth.cend())
        return *known;
    // Rounded up so that a fraction of a point never cuts into the last line: 33.2 becomes 34.
    const int height = int(std::ceil(layoutFor(width).height));
    m_heightForWidth.insert(width, height);
    return height;
}

QSize AnswerRow::sizeHint() const
{
    const QFontMetricsF metrics(m_face.titleFont);
    const qreal symbols = (m_leadingName.isEmpty() ? 0 : m_metrics.leadingPoints * SymbolSidePerPoint + m_metrics.spacing)
        + (m_trailingName.isEmpty() ? 0 : m_metrics.trailingPoints * SymbolSidePerPoint + m_metrics.spacing);
    // Only the answer on a single line sets the preferred width; a longer detail wraps within it.
    // Each symbol brings its own spacing, as in layoutFor().
    const qreal width = metrics.horizontalAdvance(m_answer) + symbols + 2 * m_metrics.horizontalPadding;
    return {int(std::ceil(width)), heightForWidth(int(std::ceil(width)))};
}

QSize AnswerRow::minimumSizeHint() const
{
    // The height of one line: layouts ask heightForWidth for the height at the width they give.
    return {int(2 * m_metrics.horizontalPadding), heightForWidth(QWIDGETSIZE_MAX)};
}

void AnswerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the fill, outline, symbols and texts are dimmed alike.
    if (!isEnabled())
        painter.setOpacity(DisabledOpacity);
    const QRectF shape = rect();
    ControlPainting::fillRounded(painter, shape, CornerRadius, m_face.fill);
    ControlPainting::strokeInside(painter, shape, CornerRadius, m_face.border, 1);
    const Layout& layout = m_layout;
    // An empty source rectangle makes QPainter draw the whole pixmap, scaled into the target.
    if (!m_leading.isNull())
        painter.drawPixmap(layout.leading, m_leading, QRectF());
    if (!m_trailing.isNull())
        painter.drawPixmap(layout.trailing, m_trailing, QRectF());
    painter.setPen(m_face.title);
    painter.setFont(m_face.titleFont);
    painter.drawText(layout.title, TextFlags, m_answer);
    if (!m_detail.isEmpty()) {
        painter.setPen(m_environment.colour(MacContentPalette::muted));
        painter.setFont(m_detailFont);
        painter.drawText(layout.detail, TextFlags, m_detail);
    }
    // Drawn last, so the focus ring lies over the ordinary border along the same edge.
    if (MacFocusRing::shows(*this))
        ControlPainting::strokeInside(painter, shape, CornerRadius,
                                      m_environment.colour(m_environment.theme.swatches.focus),
                                      ControlPainting::FocusRingWidth);
}
