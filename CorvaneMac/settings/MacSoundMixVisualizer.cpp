/*
 * Paints a framed picture of bars under a filter curve and animates it in two independent ways.
 * setValues() sets the targets, and the ease moves the shown values towards them; the frame timer
 * advances the time that makes the bars ripple. Both go through rebuild(), which computes the
 * heights and asks for a repaint, so painting itself only draws stored results. Whether the timer
 * runs is also the record of whether the picture moves, so refreshMotion() must start or stop it
 * before it calls rebuild().
 */
#include "settings/MacSoundMixVisualizer.h"

#include "design/AccessibleFactory.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTokens.h"
#include "design/MacMotion.h"
#include "design/MacUIScale.h"
#include "platform/StringTable.h"
#include "settings/MacSoundSettingsSection.h"

#include <QDateTime>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr double Pi = std::numbers::pi;
// Frame times count from 2001-01-01, in seconds.
constexpr double ReferenceEpochSeconds = 978307200;
constexpr int EaseMs = 200;
constexpr qreal DrawingHeight = 64;
constexpr qreal Padding = 8;
constexpr qreal CornerRadius = 10;
constexpr qreal DefaultWidth = 240;
// Keeps a bar visible even at level 0: in a drawing 64 high, this is a bar of 2.56.
constexpr double LeastBar = 0.04;
// The curve's height at the filter's corner (1/√2 of its flat level 0.94), from the top.
constexpr double CornerDepth = 0.33542;
constexpr int CurveSegments = 60;
constexpr qreal BarOpacity = 0.85;

double referenceSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000 - ReferenceEpochSeconds;
}

// Where the muffle filter's corner lies across the picture (0...1), before its lower limit.
double rawCorner(double muffle)
{
    // Falls in a straight line from 1 at muffle 0 through 0.59 at 50 to 0.18 at 100, and stays
    // there for greater amounts.
    return 1 - 0.82 * std::min(muffle, 100.0) / 100;
}

double corner(double muffle)
{
    // Keeps the divisor in response() above zero.
    return std::max(rawCorner(muffle), 0.01);
}

// The filter's response at x (0...1 across) for a corner c.
double response(double x, double c)
{
    // Gives 1 at the left edge, about 0.71 at x = c and about 0.24 at x = 2c. A negative x counts
    // as 0.
    return 1 / std::sqrt(std::pow(std::max(x, 0.0) / c, 4) + 1);
}

QColor opaque(QRgb rgb)
{
    // fromRgb() ignores any alpha in the token, so callers add opacity themselves.
    return QColor::fromRgb(rgb);
}

// The bars are drawn opaque on a layer of their own, then laid down at 0.85: Qt fills translucent
// antialiased shapes many times slower than it blends an image at an opacity. They never overlap,
// so the picture is the same.
void drawBars(QPainter& painter, const QSizeF& size, const QList<double>& heights, const QColor& colour)
{
    const auto n = heights.size();
    if (n == 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // The layer is sized in device pixels and rounded up, so that a fractional ratio doesn't cut
    // off the last column or row.
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    if (pixels.isEmpty())
        return;
    // Kept between calls, so moving bars don't allocate an image for every frame. Visualizers
    // painted on the same thread share it, which is why it is cleared before each use.
    thread_local QImage layer;
    if (layer.size() != pixels || layer.devicePixelRatio() != ratio) {
        layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
    }
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn from below.
        QPainter bars(&layer);
        bars.setRenderHint(QPainter::Antialiasing);
        bars.setPen(Qt::NoPen);
        bars.setBrush(colour);
        // With 24 bars across 240, a slot is 10 wide, its bar 5.6, and 2.2 stays free on either
        // side.
        const qreal slot = size.width() / qreal(n);
        const qreal barWidth = std::max(0.56 * slot, 2.0);
        const qreal inset = (slot - barWidth) / 2;
        for (qsizetype i = 0; i < n; ++i) {
            const qreal barHeight = std::max(heights[i] * size.height(), 2.0);
            bars.drawRoundedRect(QRectF(qreal(i) * slot + inset, size.height() - barHeight, barWidth, barHeight),
                                 barWidth / 2, barWidth / 2);
        }
    }
    painter.save();
    // Multiplies rather than replaces, so the dimming set in paintEvent() still counts: 0.5
    // becomes 0.425.
    painter.setOpacity(painter.opacity() * BarOpacity);
    painter.drawImage(QPointF(), layer);
    painter.restore();
}

class MixAccessible final : public CombinedAccessible {
public:
    explicit MixAccessible(QWidget* widget) : CombinedAccessible(widget, QAccessible::Graphic) {}

    QString text(QAccessible::Text kind) const override
    {
        // Only the value is computed here, on each request, so it follows the settings without
        // being stored. The name and other texts come from the base class.
        if (kind == QAccessible::Value)
            return static_cast<const MacSoundMixVisualizer*>(widget())->accessibleValue();
        return CombinedAccessible::text(kind);
    }
};

}  // namespace

MacSoundMixVisualizer::MacSoundMixVisualizer(int barCount, QWidget* parent)
    : QWidget(parent)
    , m_barCount(barCount)
{
    setObjectName(u"sound-mix"_s);
    registerAccessibleInterface<MacSoundMixVisualizer, MixAccessible>();
    setAccessibleName(localized("Sound mix", "MacSound"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The animation runs over progress from 0 to 1 instead of a value, so one animation carries
    // both numbers. From 40 to 80, progress 0.5 shows 60.
    m_ease.setStartValue(0.0);
    m_ease.setEndValue(1.0);
    m_ease.setDuration(EaseMs);
    m_ease.setEasingCurve(MacMotion::easeOut());
    connect(&m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double progress = value.toDouble();
        m_shown[0] = m_from[0] + (m_background - m_from[0]) * progress;
        m_shown[1] = m_from[1] + (m_muffle - m_from[1]) * progress;
        rebuild();
    });
    m_frames.setInterval(FrameIntervalMs);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        // Read from the clock instead of counted in ticks, so late frames don't slow the movement.
        m_time = referenceSeconds();
        rebuild();
    });
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

// Each height is a gentle arch, times a ripple, times the level, times the filter's response. For
// level 100, no muffle and still, the first bar is (0.55 + 0.4 · sin(0.85π)) · 0.9, about 0.66.
QList<double> MacSoundMixVisualizer::barHeights(double background, double muffle, int barCount, double t, bool still)
{
    QList<double> heights;
    if (barCount <= 0)
        return heights;
    heights.reserve(barCount);
    const double c = corner(muffle);
    const double level = std::clamp(background, 0.0, 100.0) / 100;
    // The time is large, so its phases are brought within a turn once here rather than by every
    // sine below, which takes far longer over huge angles.
    const double fast = std::remainder(5.1 * t, 2 * Pi);
    const double slow = std::remainder(2.3 * t, 2 * Pi);
    for (int i = 0; i < barCount; ++i) {
        // Position from 0 at the left to 1 at the right. A single bar would divide by zero, so it
        // counts as leftmost.
        const double g = barCount == 1 ? 0 : double(i) / (barCount - 1);
        double h = 0.55 + 0.4 * std::sin(Pi * (0.15 + 0.7 * (1 - g))) - 0.18 * g;
        // The moving factor stays between 0.56 and 1; the still one is fixed at 0.9.
        h *= still ? 0.9 : 0.78 + 0.22 * std::sin(0.9 * i + fast) * std::cos(0.37 * i + slow);
        h *= level;
        // Skipped without muffle, because even a corner at 1 would lower the rightmost bar to
        // about 0.71 of its height.
        if (muffle > 0)
            h *= response(g, c);
        // NaN needs its own test: it is not less than the floor, and std::min would pass it on.
        heights.append(std::isnan(h) || h < LeastBar ? LeastBar : std::min(h, 1.0));
    }
    return heights;
}

void MacSoundMixVisualizer::draw(QPainter& painter, const QSizeF& size, const QList<double>& heights, double muffle,
                                 const Colours& colours)
{
    const qreal w = size.width();
    const qreal height = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawBars(painter, size, heights, colours.bar);

    const double c = corner(muffle);
    std::array<QPointF, CurveSegments + 1> curve;
    for (int k = 0; k <= CurveSegments; ++k) {
        const double x = double(k) / CurveSegments;
        const double y = muffle > 0 ? 0.94 * response(x, c) : 0.94;
        // Heights count from the bottom but Qt's y from the top. The flat level 0.94 in a height
        // of 64 lies at 4.84, including the 1 added for half the line's width.
        curve[k] = QPointF(x * w, (1 - y) * height + 1);
    }
    QPen line(colours.line, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    line.setMiterLimit(10);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(curve.data(), int(curve.size()));

    if (muffle > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.line);
        // Centres a dot 6 wide on the corner: for muffle 50 and a width of 224, at x = 132.16.
        // Without muffle the line is flat and has no corner to mark.
        painter.drawEllipse(QRectF(w * rawCorner(muffle) - 3, height * CornerDepth + 1 - 3, 6, 6));
    }
    painter.restore();
}

void MacSoundMixVisualizer::setValues(int background, int muffle)
{
    // m_hasValues lets a first call with 0 and 0 through, though it equals the initial members.
    if (m_hasValues && background == m_background && muffle == m_muffle)
        return;
    const bool eases = m_hasValues && !m_lowResource;
    m_hasValues = true;
    m_background = background;
    m_muffle = muffle;
    m_ease.stop();
    if (eases) {
        // Starts from what is shown, not from the old target, so a change in the middle of an ease
        // doesn't jump. The new targets are already set, as the animation's handler reads them.
        m_from[0] = m_shown[0];
        m_from[1] = m_shown[1];
        m_ease.start();
        return;
    }
    m_shown[0] = background;
    m_shown[1] = muffle;
    rebuild();
}

void MacSoundMixVisualizer::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    refreshMotion();
}

void MacSoundMixVisualizer::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    refreshMotion();
}

void MacSoundMixVisualizer::setOpacity(qreal opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    // Opacity doesn't affect the heights, so a repaint is enough.
    update();
}

QString MacSoundMixVisualizer::accessibleValue() const
{
    // Uses the targets, so a screen reader doesn't hear values from the middle of an ease.
    return MacSoundSettingsSection::percentText(m_background) + u", "_s + MacSoundSettingsSection::muffleText(m_muffle);
}

QSize MacSoundMixVisualizer::sizeHint() const
{
    return {int(std::ceil(DefaultWidth * m_scale)), height()};
}

void MacSoundMixVisualizer::refreshEnvironment()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    const MacGlassTokens& tokens = MacGlassTokens::resolve(this);
    m_scale = environment.scale;
    m_colours = {opaque(tokens.waveform), opaque(tokens.highlight)};
    m_fill = withOpacity(opaque(tokens.ink), 0.05);
    m_rim = withOpacity(opaque(tokens.hairlineInk), tokens.hairlineOpacity);
    // The cached frame was drawn with the old fill and rim, so it must be drawn again.
    m_backdrop.forget();
    // At scale 1 this is 64 + 2 · 8 = 80. sizeHint() returns this height.
    setFixedHeight(int(std::ceil(environment.scaled(DrawingHeight) + 2 * environment.scaled(Padding))));
    if (m_lowResource != environment.lowResource) {
        m_lowResource = environment.lowResource;
        if (m_lowResource && m_ease.state() == QAbstractAnimation::Running) {
            m_ease.stop();
            m_shown[0] = m_background;
            m_shown[1] = m_muffle;
        }
        refreshMotion();
    }
    updateGeometry();
}

void MacSoundMixVisualizer::refreshMotion()
{
    const bool moves = m_live && m_active && !m_lowResource;
    if (moves == m_frames.isActive())
        return;
    if (moves) {
        // The timer changes state before rebuild(), which reads it to choose the still or the
        // moving form. The time is set here too, so the first moving frame needn't wait for a
        // tick.
        m_frames.start();
        m_time = referenceSeconds();
    } else {
        m_frames.stop();
        m_time = 0;
    }
    rebuild();
}

void MacSoundMixVisualizer::rebuild()
{
    m_heights = barHeights(m_shown[0], m_shown[1], m_barCount, m_time, !m_frames.isActive());
    update();
}

void MacSoundMixVisualizer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    // The frame holds still while the bars move, so it is kept as an image.
    m_backdrop.paint(painter, event->region(), size(), devicePixelRatioF(), [this](QPainter& frame) {
        frame.setRenderHint(QPainter::Antialiasing);
        frame.setPen(QPen(m_rim, 1));
        frame.setBrush(m_fill);
        // The half-unit inset keeps the rim, 1 wide and centred on its path, inside the widget.
        frame.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius, CornerRadius);
    });
    const qreal padding = scaledSize(Padding, m_scale);
    // draw() expects its canvas to start at the origin, so the painter is moved by the padding
    // after the frame is painted.
    painter.translate(padding, padding);
    draw(painter, QSizeF(width() - 2 * padding, scaledSize(DrawingHeight, m_scale)), m_heights, m_shown[1], m_colours);
}
