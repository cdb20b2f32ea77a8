/*
 * Paints a line of text and a shrinking bar from the time left until a deadline. readingAt() turns
 * the deadline and a clock instant into numbers and text, and both the painting and the accessible
 * name get theirs through reading(). A timer that runs while the widget is shown asks for the
 * repaints. The time left is computed afresh from the clock and not counted down in a field, so
 * late ticks cause no drift.
 */
#include "talkviews/MacCooldownProgressBar.h"

#include "design/MacEnvironment.h"
#include "design/MacSymbol.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// These sizes are unscaled; the environment's scale is applied where they are used.
constexpr qreal Spacing = 5;
constexpr qreal TrackHeight = 4;
constexpr qreal SymbolPoints = 11;
constexpr qreal LinePoints = 11.5;

}  // namespace

MacCooldownProgressBar::MacCooldownProgressBar(std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent)
    , m_now(std::move(now))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The accessible name is refreshed along with the picture; otherwise it would keep the seconds
    // from the last setCountdown().
    connect(&m_redraw, &QTimer::timeout, this, [this] {
        update();
        setAccessibleName(reading().line);
    });
    // The font, the redraw interval and the height all depend on the environment, so they are
    // renewed together; updateGeometry() makes the layout ask sizeHint() again.
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        m_lineFont = MacMonospacedDigits(m_environment.font(LinePoints, QFont::Medium));
        m_redraw.setInterval(m_environment.lowResource ? LowResourceRedrawMilliseconds : RedrawMilliseconds);
        updateGeometry();
    });
}

void MacCooldownProgressBar::setCountdown(const QDateTime& deadline, double totalDuration, bool showEscapeHint)
{
    m_deadline = deadline;
    m_totalDuration = totalDuration;
    m_showEscapeHint = showEscapeHint;
    // Set at once, because the timer does not run while the widget is hidden.
    setAccessibleName(reading().line);
    update();
}

MacCooldownProgressBar::Reading MacCooldownProgressBar::readingAt(const QDateTime& deadline, double totalDuration,
                                                                  bool showEscapeHint, const QDateTime& now)
{
    Reading reading;
    const double remaining = now.msecsTo(deadline) / 1000.0;
    // A passed deadline gives a negative difference, shown as 0. Before the first setCountdown()
    // the deadline is invalid, msecsTo() answers 0 and the line reads 0.0s.
    reading.remaining = remaining > 0 ? remaining : 0;
    // With 2.3 s left of 5 s the fraction is 0.46. A total of zero or less would make the division
    // meaningless, so the fraction stays 0; the clamp covers a deadline further off than the
    // total.
    if (totalDuration > 0)
        reading.fraction = std::clamp(reading.remaining / totalDuration, 0.0, 1.0);
    // Formatted without a locale: the decimal separator is always a point.
    const QString label = QString::asprintf("%.1fs", reading.remaining);
    reading.line = u"Sending in "_s + label + (showEscapeHint ? u" · Esc to cancel"_s : u"…"_s);
    return reading;
}

MacCooldownProgressBar::Reading MacCooldownProgressBar::reading() const
{
    return readingAt(m_deadline, m_totalDuration, m_showEscapeHint, m_now());
}

QSize MacCooldownProgressBar::sizeHint() const
{
    const qreal height = m_lineFont.height() + m_environment.scaled(Spacing + TrackHeight);
    // Rounded up so that a fractional height does not cut into the track.
    return {200, int(std::ceil(height))};
}

void MacCooldownProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_redraw.start();
}

void MacCooldownProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_redraw.stop();
}

void MacCooldownProgressBar::paintEvent(QPaintEvent*)
{
    // One reading serves the whole paint, so the text and the track show the same instant.
    const Reading now = reading();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_environment.theme.accentColours ? m_environment.colour(m_environment.theme.swatches.accent)
                                                            : m_environment.colour(MacPalette::ink);
    const QColor symbolColour = m_environment.theme.accentColours
        ? m_environment.colour(m_environment.theme.swatches.accentInk)
        : m_environment.colour(MacPalette::ink);

    const qreal symbol = m_environment.scaled(SymbolPoints);
    const qreal lineHeight = m_lineFont.height();
    const QPixmap timer = macTintedSymbol(u"timer"_s, symbolColour, symbol, devicePixelRatioF());
    painter.drawPixmap(QRectF(0, (lineHeight - symbol) / 2, symbol, symbol), timer, QRectF(timer.rect()));
    painter.setPen(m_environment.colour(MacPalette::inkSecondary));
    const qreal textLeft = symbol + m_environment.scaled(Spacing);
    // The seconds keep their width as they count down, so the hint after them stays put.
    m_lineFont.draw(painter, QRectF(textLeft, 0, width() - textLeft, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    m_lineFont.elided(now.line, width() - textLeft));

    const qreal track = m_environment.scaled(TrackHeight);
    const QRectF trackShape(0, height() - track, width(), track);
    QPainterPath empty;
    empty.addRoundedRect(trackShape, track / 2, track / 2);
    painter.fillPath(empty, m_environment.ink(0.12));
    const qreal filled = std::max(0.0, now.fraction * trackShape.width());
    if (filled > 0) {
        QPainterPath fill;
        // The horizontal radius shrinks with the fill: 2 wide on a track 4 high gives 1 instead of
        // 2, so the rounded ends still fit into the last sliver.
        fill.addRoundedRect(QRectF(trackShape.topLeft(), QSizeF(filled, track)), std::min(filled, track) / 2,
                            track / 2);
        painter.fillPath(fill, accent);
    }
}
