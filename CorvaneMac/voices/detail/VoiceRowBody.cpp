/*
 * Draws a voice row as a button whose face comes from its style and whose texts, badge and
 * checkmark are painted on top. setTexts stores what to draw, textHeight adds up the same lines
 * that paintEvent lays out, and sizeHint derives the fixed height from it. setInteractive switches
 * the same widget between a pressable row and plain text. A line added to the painting needs its
 * height added to textHeight as well.
 */
#include "voices/detail/VoiceRowBody.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacFocusRing.h"
#include "design/MacSurfaceFill.h"
#include "design/MacSymbol.h"
#include "voices/VoiceSelectionPointer.h"
#include "voices/VoiceTextStyles.h"
#include "voices/detail/VoiceButtonAccessible.h"
#include "voices/detail/VoiceRowStyles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal HorizontalPadding = 11;
constexpr qreal VerticalPadding = 7;
constexpr qreal LineSpacing = 2;
constexpr qreal CheckSpacing = 7;
constexpr qreal CheckPoints = 11;
constexpr qreal BadgePoints = 11;
constexpr qreal BadgeHorizontalPadding = 6;
constexpr qreal BadgeVerticalPadding = 2;
constexpr int LeastWidth = 120;

// The fonts are built on first use and then shared by all rows, so measuring and painting use the
// same metrics.
const QFont& nameFont()
{
    static const QFont font = VoiceTextStyles::bodySemibold();
    return font;
}

const QFont& captionFont()
{
    static const QFont font = VoiceTextStyles::caption();
    return font;
}

const QFont& badgeFont()
{
    static const QFont font = macFont(BadgePoints, QFont::Medium);
    return font;
}

qreal lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

qreal badgeHeight()
{
    return lineHeight(badgeFont()) + 2 * BadgeVerticalPadding;
}

}  // namespace

// The button's own title stays empty because paintEvent draws the texts. The row style matches the
// initial m_interactive, which lets a first setInteractive(true, ...) skip the switch.
VoiceRowBody::VoiceRowBody(QWidget* parent)
    : MacButton(QString(), VoiceRowStyles::row(), parent)
{
    registerAccessibleInterface<VoiceRowBody, VoiceButtonAccessible>();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VoiceRowBody::setTexts(const Texts& texts)
{
    if (texts == m_texts)
        return;
    // Each text takes one elided line, so the height depends only on which optional texts are
    // present. A changed wording or checkmark needs a repaint but no new layout.
    const bool resized = texts.accent.has_value() != m_texts.accent.has_value()
                         || texts.badge.has_value() != m_texts.badge.has_value()
                         || texts.failure.has_value() != m_texts.failure.has_value();
    m_texts = texts;
    if (resized)
        updateGeometry();
    update();
}

void VoiceRowBody::setInteractive(bool interactive, bool enabled)
{
    if (interactive != m_interactive) {
        m_interactive = interactive;
        setButtonStyle(interactive ? VoiceRowStyles::row() : VoiceRowStyles::still());
        setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
        setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
        VoiceButtonAccessible::setStatic(this, !interactive);
    }
    // A still row stays enabled whatever the flag says: setInteractive(false, false) leaves the
    // widget enabled with the arrow cursor, while setInteractive(true, false) disables it.
    setEnabled(!interactive || enabled);
    VoiceSelectionPointer::apply(this, interactive && enabled);
}

// Spacing is added before each optional line, so none trails the last one. With an accent and a
// badge the sum is name + 2 + caption + 2 + badge.
qreal VoiceRowBody::textHeight() const
{
    qreal height = lineHeight(nameFont());
    if (m_texts.accent)
        height += LineSpacing + lineHeight(captionFont());
    if (m_texts.badge)
        height += LineSpacing + badgeHeight();
    if (m_texts.failure)
        height += LineSpacing + lineHeight(captionFont());
    return height;
}

QSize VoiceRowBody::sizeHint() const
{
    // Rounding up keeps a fractional text height from being cut: 15.4 points of text plus 14 of
    // padding gives 30, not 29.
    return {LeastWidth, int(std::ceil(textHeight() + 2 * VerticalPadding))};
}

QSize VoiceRowBody::minimumSizeHint() const
{
    return sizeHint();
}

void VoiceRowBody::paintEvent(QPaintEvent* event)
{
    // The base class paints the face first, so that the texts lie over it.
    MacButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacControlEnvironment& env = environment();
    // The checkmark takes its room from the texts. In a row 200 wide they get 200 - 22 - 18 = 160
    // with it and 178 without; a row too narrow for its padding gets 0 instead of a negative
    // width.
    const qreal checkWidth = m_texts.checkmark ? CheckPoints + CheckSpacing : 0;
    const qreal width = std::max<qreal>(0, this->width() - 2 * HorizontalPadding - checkWidth);
    // The block of texts is centred vertically, which splits any height beyond the hint evenly
    // above and below.
    qreal top = (height() - textHeight()) / 2;

    // Draws one elided line and moves top past it. Since top is captured by reference, the order
    // of the calls is the order on screen.
    const auto line = [&](const QFont& font, const QColor& colour, const QString& text) {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(HorizontalPadding, top, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, width));
        top += metrics.height() + LineSpacing;
    };
    const QColor secondary = env.colour(MacPalette::inkSecondary);
    line(nameFont(), env.colour(MacPalette::ink), m_texts.name);
    if (m_texts.accent)
        line(captionFont(), secondary, *m_texts.accent);
    if (m_texts.badge) {
        const QFontMetricsF metrics(badgeFont());
        // The capsule hugs its text plus 6 points at each side, but never exceeds the text width;
        // a longer badge is elided inside it.
        const QRectF capsule(HorizontalPadding, top,
                             std::min(width, metrics.horizontalAdvance(*m_texts.badge) + 2 * BadgeHorizontalPadding),
                             badgeHeight());
        QPainterPath shape;
        shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        // The canvas colour is the palette's "surface".
        MacSurfaceFill{env.glass, MacSurfaceRole::control, env.colour(MacPalette::surface)}.paint(painter, shape,
                                                                                                env.appearance);
        ControlPainting::strokeCapsuleInside(painter, capsule, env.colour(MacPalette::separator), 1);
        painter.setFont(badgeFont());
        painter.setPen(secondary);
        painter.drawText(capsule.adjusted(BadgeHorizontalPadding, 0, -BadgeHorizontalPadding, 0), Qt::AlignCenter,
                         metrics.elidedText(*m_texts.badge, Qt::ElideRight, capsule.width() - 2 * BadgeHorizontalPadding));
        top += capsule.height() + LineSpacing;
    }
    if (m_texts.failure)
        line(captionFont(), secondary, *m_texts.failure);
    if (m_texts.checkmark) {
        const QColor mark = env.theme.accentColours ? env.colour(env.theme.swatches.accentInk)
                                                    : env.colour(MacPalette::ink);
        const QRectF target(this->width() - HorizontalPadding - CheckPoints, (height() - CheckPoints) / 2, CheckPoints,
                            CheckPoints);
        // The symbol is rendered for the screen's pixel ratio to stay sharp. An empty source
        // rectangle stands for the whole pixmap.
        painter.drawPixmap(target, macTintedSymbol(u"checkmark"_s, mark, CheckPoints, devicePixelRatioF()), QRectF());
    }
}
