/*
 * Shows either a portrait child widget or a glyph painted on a circle, and switches between them
 * as the environment changes. The environment observer and both setters store their value and then
 * call refresh, which makes or deletes the portrait, tints the glyph, places the portrait and asks
 * for new layout and painting. paintEvent draws the pixmap that refresh made, and draws nothing
 * while portraits are on.
 */
#include "home/MacTalkLabel.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacSymbol.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

MacTalkLabel::MacTalkLabel(qreal portraitSide, Portrait portrait, QWidget* parent)
    : QWidget(parent)
    , m_makePortrait(std::move(portrait))
    , m_portraitSide(portraitSide)
{
    setObjectName(u"talkLabel"_s);
    // Mouse events pass through the label and its children, so the widget beneath them takes the
    // press.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        m_showPortrait = MacEnvironment::value<MacShowPortraitKey>(this);
        refresh();
    });
}

void MacTalkLabel::setPortraitSide(qreal side)
{
    if (side == m_portraitSide)
        return;
    m_portraitSide = side;
    refresh();
}

void MacTalkLabel::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    refresh();
}

QString MacTalkLabel::glyph() const
{
    return m_recording ? u"stop.fill"_s : u"mic.fill"_s;
}

QColor MacTalkLabel::glyphColour() const
{
    const MacTheme& theme = m_environment.theme;
    return theme.accentColours ? m_environment.colour(theme.swatches.accentInk) : m_environment.colour(MacPalette::ink);
}

QColor MacTalkLabel::circleColour() const
{
    const MacTheme& theme = m_environment.theme;
    return theme.accentColours ? m_environment.colour(theme.swatches.accentWash)
                               : m_environment.colour(MacPalette::canvas);
}

void MacTalkLabel::refresh()
{
    // The portrait needs its own show, because a child added to a parent already on screen starts
    // hidden. Deleting it clears the QPointer, so the next switch back makes a new one.
    if (m_showPortrait && !m_portrait) {
        m_portrait = m_makePortrait(this);
        m_portrait->show();
    } else if (!m_showPortrait && m_portrait) {
        delete m_portrait;
    }
    m_glyph = m_showPortrait ? QPixmap()
                             : macTintedSymbol(glyph(), glyphColour(), m_environment.scaled(GlyphPoints),
                                               devicePixelRatioF());
    placePortrait();
    updateGeometry();
    update();
}

void MacTalkLabel::placePortrait()
{
    if (!m_portrait)
        return;
    QRectF square(QPointF(), QSizeF(m_portraitSide, m_portraitSide));
    // Centred on the label: a side of 80 in a label of 100 by 90 lands at (10, 5).
    square.moveCenter(QRectF(rect()).center());
    m_portrait->setGeometry(square.toRect());
}

QSize MacTalkLabel::sizeHint() const
{
    const qreal side = m_showPortrait ? m_portraitSide : m_environment.scaled(GlyphFrame);
    // Rounded up so that a fractional side is not cut: 80.5 asks for 81.
    const int whole = int(std::ceil(side));
    return {whole, whole};
}

void MacTalkLabel::resizeEvent(QResizeEvent*)
{
    placePortrait();
}

void MacTalkLabel::paintEvent(QPaintEvent*)
{
    if (m_showPortrait)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // In a label smaller than the frame the circle shrinks to fit.
    const qreal frame = std::min<qreal>(m_environment.scaled(GlyphFrame), std::min(width(), height()));
    QRectF circle(QPointF(), QSizeF(frame, frame));
    circle.moveCenter(QRectF(rect()).center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(circleColour());
    painter.drawEllipse(circle);
    const qreal side = m_environment.scaled(GlyphPoints);
    QRectF symbol(QPointF(), QSizeF(side, side));
    symbol.moveCenter(circle.center());
    painter.drawPixmap(symbol, m_glyph, QRectF(m_glyph.rect()));
}
