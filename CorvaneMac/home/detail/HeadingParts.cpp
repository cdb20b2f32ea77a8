/*
 * Small widgets for a heading: an icon row, a dot, a muted-speaker symbol and a line of text that
 * can cross-fade to new content. The row, the dot and the symbol set how they appear to screen
 * readers, and the last two paint themselves. The text line keeps its full text apart from the
 * shown one, which elide cuts again after each change of text, width or font. While a fade runs,
 * its paintEvent draws old and new text over each other; otherwise QLabel paints.
 */
#include "home/detail/HeadingParts.h"

#include "design/AccessibleFactory.h"
#include "design/MacControlState.h"
#include "design/MacCrossFade.h"
#include "design/MacMotion.h"
#include "design/MacSymbol.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

HeadingIconRow::HeadingIconRow(QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<HeadingIconRow, CombinedAccessible>();
}

HeadingIconDot::HeadingIconDot(QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<HeadingIconDot, HiddenAccessible>();
    setFixedSize(int(std::ceil(Side)), int(std::ceil(Side)));
}

void HeadingIconDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Read at each paint, so no colour is stored that could go stale.
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    painter.setBrush(withOpacity(environment.colour(MacPalette::inkTertiary), Opacity));
    painter.drawEllipse(QRectF(0, 0, Side, Side));
}

HeadingMutedSymbol::HeadingMutedSymbol(QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<HeadingMutedSymbol, HiddenAccessible>();
}

void HeadingMutedSymbol::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void HeadingMutedSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The largest square that fits, at the left edge and centred in height. The empty source
    // rectangle makes QPainter take the whole pixmap.
    const qreal side = std::min(width(), height());
    painter.drawPixmap(QRectF(0, (height() - side) / 2, side, side),
                       macTintedSymbol(u"speaker.slash"_s, m_colour, side, devicePixelRatioF()), QRectF());
}

HeadingLine::HeadingLine(bool elides, QWidget* parent) : QLabel(parent), m_elides(elides)
{
    setTextFormat(Qt::PlainText);
    // An eliding line ignores its size hint, so a layout may make it narrower than its text;
    // otherwise the text's own width would hold it open.
    setSizePolicy(elides ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
    const MacTimedAnimation& timing = MacMotion::standard();
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(int(timing.duration * 1000));
    m_fade.setEasingCurve(timing.curve);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void HeadingLine::present(const QString& text, const QColor& colour, bool animated)
{
    const QColor shownColour = palette().color(QPalette::WindowText);
    // Compared with the full text, since the label's own text may be cut.
    if (text == m_full && colour == shownColour)
        return;
    m_fade.stop();
    if (animated && isVisible()) {
        // The old text is kept as it was shown, cut included, and must be taken before elide below
        // replaces it. A hidden line changes without a fade.
        m_oldShown = QLabel::text();
        m_oldColour = shownColour;
        m_fade.start();
    }
    m_full = text;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
    // Screen readers get the full text even where the shown one is cut.
    setAccessibleName(text);
    elide();
}

qreal HeadingLine::crossFade() const
{
    // Outside a fade this is 1, the new text alone.
    return m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toReal() : 1.0;
}

void HeadingLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void HeadingLine::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void HeadingLine::elide()
{
    // Before its first layout the line has no width to cut to.
    if (!m_elides || width() <= 1) {
        setText(m_full);
        return;
    }
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
}

void HeadingLine::paintEvent(QPaintEvent* event)
{
    if (m_fade.state() != QAbstractAnimation::Running) {
        QLabel::paintEvent(event);
        return;
    }
    const MacCrossFade fade = MacCrossFade::at(crossFade());
    // The text is drawn here with the label's alignment, so that it does not shift when QLabel
    // takes over again at the end of the fade.
    const int flags = int(alignment()) | Qt::TextSingleLine;
    QPainter painter(this);
    if (fade.outgoing > 0) {
        painter.setOpacity(fade.outgoing);
        painter.setPen(m_oldColour);
        painter.drawText(contentsRect(), flags, m_oldShown);
    }
    if (fade.incoming > 0) {
        painter.setOpacity(fade.incoming);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(contentsRect(), flags, text());
    }
}
