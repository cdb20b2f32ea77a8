/*
 * Paints a copy button from a look set by its owner and switches between a "Copy" and a "Copied"
 * state, each with its own symbol, text and label colour. The setters change the members first and
 * then refresh the face, which faceFor() builds from them. sizeHint() and paintEvent() measure
 * symbol, spacing and text in the same way, so the hint has room for what is painted.
 */
#include "contentviews/MacCopyButton.h"

#include "design/ControlPainting.h"
#include "design/MacFocusRing.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

MacCopyButton::MacCopyButton(QWidget* parent)
    : MacButton(localized("Copy"), [](const MacButtonState&, const MacControlEnvironment&) { return MacButtonFace{}; },
                parent)
{
    // The look is this button's own, so its face is made once its members exist.
    setButtonStyle([this](const MacButtonState&, const MacControlEnvironment&) { return faceFor(); });
}

MacButtonFace MacCopyButton::faceFor() const
{
    MacButtonFace face;
    face.font = m_look.font;
    face.label = m_copied ? m_look.copiedLabel : m_look.label;
    face.horizontalPadding = m_look.horizontalPadding;
    face.verticalPadding = m_look.verticalPadding;
    face.minimumHeight = m_look.minimumHeight;
    face.cornerRadius = m_look.cornerRadius;
    face.fill = m_look.fill;
    return face;
}

void MacCopyButton::setLook(const Look& look)
{
    m_look = look;
    refreshFace();
    updateGeometry();
}

void MacCopyButton::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    // Set before the refresh, because faceFor() picks the label colour by it.
    m_copied = copied;
    setText(copied ? localized("Copied") : localized("Copy"));
    refreshFace();
    updateGeometry();
}

QString MacCopyButton::symbolName() const
{
    return m_copied ? u"checkmark"_s : u"doc.on.doc"_s;
}

qreal MacCopyButton::symbolSide() const
{
    // The side follows the ascent of a semi-bold font, so the symbol scales with symbolPoints and
    // not with the label's font.
    return QFontMetricsF(macFont(m_look.symbolPoints, QFont::DemiBold)).ascent();
}

// Keeps one pixmap and makes it again when the name, colour, side or screen ratio differs. The
// reference is to that member, so a later call may change what it shows.
const QPixmap& MacCopyButton::tintedSymbol(const QColor& colour, qreal side) const
{
    const qreal ratio = devicePixelRatioF();
    if (m_symbol.isNull() || m_symbolName != symbolName() || m_symbolColour != colour
        || m_symbol.devicePixelRatio() != ratio || m_symbolSide != side) {
        m_symbol = macTintedSymbol(symbolName(), colour, side, ratio);
        m_symbolName = symbolName();
        m_symbolColour = colour;
        m_symbolSide = side;
    }
    return m_symbol;
}

QSize MacCopyButton::sizeHint() const
{
    const QFontMetricsF metrics(m_look.font);
    const qreal width = symbolSide() + m_look.spacing + metrics.horizontalAdvance(text()) + 2 * m_look.horizontalPadding;
    const qreal height = std::max(m_look.minimumHeight, metrics.height() + 2 * m_look.verticalPadding);
    // Rounded up, so a fraction of a pixel never cuts the label: 61.2 becomes 62.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void MacCopyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacButtonFace& look = face();
    ControlPainting::fillRounded(painter, rect(), look.cornerRadius, look.fill);
    const QFontMetricsF metrics(look.font);
    const qreal side = symbolSide();
    const qreal labelWidth = side + m_look.spacing + metrics.horizontalAdvance(text());
    // Centres symbol and text as one group.
    const qreal left = (width() - labelWidth) / 2;
    const QRectF symbol(left, (height() - side) / 2, side, side);
    painter.drawPixmap(symbol, tintedSymbol(look.label, side), QRectF());
    painter.setFont(look.font);
    painter.setPen(look.label);
    // The rectangle is as wide as the whole button and so runs past its right edge; with left
    // alignment only its start matters, and its full height centres the text.
    painter.drawText(QRectF(symbol.right() + m_look.spacing, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (MacFocusRing::shows(*this))
        paintFocusRing(painter, rect(), look.cornerRadius);
}
