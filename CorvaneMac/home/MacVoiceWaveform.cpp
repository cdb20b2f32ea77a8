/*
 * Turns pool levels, a speaking flag and the time into two rippling bands and a centre line.
 * Changes of speech, glow or environment first settle the ramp, then a frame is computed at once
 * or left to the running ticker. rebuildShape makes the sample values and their half heights per
 * device column, and paintEvent fills those into an image and draws it. The ramp and the still
 * flag must be current before rebuild, since they decide whether the ticker runs, and the ticker
 * decides whether a frame takes the clock or time 0.
 */
#include "home/MacVoiceWaveform.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacMotion.h"
#include "design/MacThemeColour.h"
#include "home/detail/RibbonRaster.h"
#include "speaker/MacGlowEnvironmentKeys.h"
#include "speaker/MacGlowVisualModel.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr double Pi = std::numbers::pi;
// Serves both pools and the ramp: a value at or below it counts as dark, or as at rest.
constexpr double LitThreshold = 0.001;
constexpr double EnvelopePower = 0.85;
constexpr double EchoAmplitude = 1;
constexpr double FrontAmplitude = 0.78;
constexpr qreal CentreLineWidth = 1.2;
constexpr int DefaultWidth = 160;
// The ribbon's time counts from 2001-01-01, in seconds.
constexpr double ReferenceEpochSeconds = 978307200;

// Fixed ribbon colours without accent colours.
constexpr QRgb FrostedDarkColour = 0xD9BCFA;
constexpr QRgb FrostedLightColour = 0x73459C;
constexpr QRgb ClearGlassColour = 0xEDE6F8;

QColor colourOf(const QString& hex)
{
    const MacThemeColour::Rgb rgb = MacThemeColour::rgb(hex);
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));
}

QRgb fixedColour(MacGlassTheme glassTheme)
{
    switch (glassTheme) {
    case MacGlassTheme::frostedDark:
        return FrostedDarkColour;
    case MacGlassTheme::frostedLight:
        return FrostedLightColour;
    case MacGlassTheme::clearGlass:
        return ClearGlassColour;
    }
    Q_UNREACHABLE();
}

// The pools smoothed with their neighbours, read at x (0...1) along a cosine between neighbours.
double poolAt(std::span<const double> pools, double x)
{
    // Needs at least one pool. rippled calls this only when some pool is lit, which an empty span
    // never has.
    const auto m = qsizetype(pools.size());
    if (m == 1)
        return pools[0];
    // The end pools stand in for their missing neighbour: with pools 1, 0, 0 the smoothed values
    // are 0.75, 0.25 and 0.
    const auto smoothed = [&](qsizetype i) {
        return 0.25 * pools[std::max<qsizetype>(i - 1, 0)] + 0.5 * pools[i] + 0.25 * pools[std::min(i + 1, m - 1)];
    };
    // With sixteen pools, x = 0.5 gives q = 7.5, so k = 7 and w = 0.5, an even mix of pools 7 and
    // 8. At x = 1, k is already the last pool and its neighbour index is held there.
    const double q = std::clamp(x, 0.0, 1.0) * double(m - 1);
    const auto k = qsizetype(std::floor(q));
    const double w = (1 - std::cos(Pi * (q - double(k)))) / 2;
    return (1 - w) * smoothed(k) + w * smoothed(std::min(k + 1, m - 1));
}

// Where sample j of `samples` lies across the ribbon, 0...1.
double across(int j, int samples)
{
    // A lone sample sits in the middle, which also avoids dividing by zero.
    return samples == 1 ? 0.5 : double(j) / (samples - 1);
}

// The ribbon's taper towards its ends at each sample; the same at every frame, so made once.
const QList<double>& envelopeOf(int samples)
{
    // Holds the taper for one sample count per thread. A call with another count refills the same
    // list, so a returned reference must not be kept across such a call.
    thread_local QList<double> made;
    if (made.size() != samples) {
        made.clear();
        // The sine is held at 0 or above because rounding could take it below at the ends, and a
        // negative base with a fractional exponent gives NaN.
        for (int j = 0; j < samples; ++j)
            made.append(std::pow(std::max(std::sin(Pi * across(j, samples)), 0.0), EnvelopePower));
    }
    return made;
}

QList<double> rippled(int samples, std::span<const double> pools, double phase)
{
    const bool anyLit = std::any_of(pools.begin(), pools.end(), [](double pool) { return pool > LitThreshold; });
    const QList<double>& envelopes = envelopeOf(samples);
    // The time counts from 2001, so the phases are huge: brought within a turn once here rather
    // than by every sine below, which takes far longer over huge angles.
    const double front = std::remainder(2.3 * phase, 2 * Pi);
    const double back = std::remainder(1.55 * phase + 0.7, 2 * Pi);
    QList<double> values;
    values.reserve(samples);
    for (int j = 0; j < samples; ++j) {
        const double x = across(j, samples);
        const double envelope = envelopes[j];
        double level = MacVoiceWaveform::FixedLevel;
        // A pool level of 0.5 gives 0.88 * 0.675 = 0.594, and from about 0.74 upwards the level
        // stays at 0.88. With no pool lit the fixed level holds all along the ribbon.
        if (anyLit) {
            const double h = poolAt(pools, x);
            level = h >= 0 ? 0.88 * std::min(1.35 * h, 1.0) : 0;
        }
        // One wave subtracts its phase and the other adds it, so they run in opposite directions
        // and the ripple does not simply slide along.
        const double a = std::sin(2 * Pi * 1.15 * x - front);
        const double b = std::sin(2 * Pi * 1.9 * x + back);
        // The blend of sines lies in -1...1 and is mapped to 0.5...1, so a ripple takes away at
        // most half of the level.
        const double u = ((0.6 * a + 0.4 * b) * 0.5 + 0.5) * 0.5 + 0.5;
        // The highest level, 0.88, plus the rest level of 0.12 just reaches 1.
        values.append(std::clamp(u * envelope * level + MacVoiceWaveform::RestLevel, MacVoiceWaveform::RestLevel, 1.0));
    }
    return values;
}

// Lifts values out of the flat rest by ramp.
void lift(QList<double>& values, double ramp)
{
    // At ramp 0.5 a value of 0.62 becomes 0.12 + 0.5 * 0.5 = 0.37; at ramp 0 every value is the
    // rest level.
    const double share = std::clamp(ramp, 0.0, 1.0);
    for (double& value : values)
        value = MacVoiceWaveform::RestLevel + (value - MacVoiceWaveform::RestLevel) * share;
}

double referenceSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000 - ReferenceEpochSeconds;
}

}  // namespace

MacVoiceWaveform::MacVoiceWaveform(qreal height, int samples, QWidget* parent)
    : QWidget(parent)
    , m_height(height)
    , m_samples(samples)
{
    setObjectName(u"voiceWaveform"_s);
    registerAccessibleInterface<MacVoiceWaveform, HiddenAccessible>();
    setFixedHeight(int(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // MacMotion gives seconds, the animation takes milliseconds.
    m_rampAnimation.setDuration(int(std::lround(MacMotion::slow().duration * 1000)));
    m_rampAnimation.setEasingCurve(MacMotion::slow().curve);
    connect(&m_rampAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setRamp(value.toDouble()); });
    m_ticker.setInterval(FrameIntervalMs);
    connect(&m_ticker, &QTimer::timeout, this, &MacVoiceWaveform::tick);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

MacVoiceWaveform::WaveColours MacVoiceWaveform::colours(const MacTheme& theme, std::optional<MacGlassTheme> glassTheme,
                                                        ColourScheme scheme)
{
    const MacGlassTheme glass =
        glassTheme.value_or(scheme == ColourScheme::dark ? MacGlassTheme::frostedDark : MacGlassTheme::frostedLight);
    if (theme.accentColours) {
        const MacThemeColour::WaveformColours hex = MacThemeColour::waveformColours(theme.hex, glass);
        return {colourOf(hex.primary), colourOf(hex.secondary)};
    }
    // Padded with zeros to six hex digits, so that the number reads as a colour of the form
    // colourOf takes.
    const QColor fixed = colourOf(u"#%1"_s.arg(fixedColour(glass), 6, 16, QChar(u'0')).toUpper());
    return {fixed, fixed};
}

MacVoiceWaveform::Ribbon MacVoiceWaveform::ribbon(int samples, std::span<const double> pools, bool still, double ramp,
                                                  double t)
{
    // An empty ribbon is valid: paintEvent draws nothing for fewer than two samples.
    if (samples < 1)
        return {};
    if (ramp <= LitThreshold)
        return {QList<double>(samples, RestLevel), QList<double>(samples, RestLevel)};
    // The echo runs at 0.8 of the front's speed and 2.1 s ahead, so the bands drift apart. When
    // still, both use phase 0 and have equal values, and only their amplitudes differ.
    Ribbon result{rippled(samples, pools, still ? 0 : t), rippled(samples, pools, still ? 0 : 0.8 * t + 2.1)};
    lift(result.front, ramp);
    lift(result.echo, ramp);
    return result;
}

void MacVoiceWaveform::setSpeaking(bool speaking)
{
    if (m_speaking == speaking)
        return;
    m_speaking = speaking;
    rampToSpeaking();
    rebuild();
}

double MacVoiceWaveform::ramp() const
{
    // Until the first show there is no stored ramp, and the speaking state is taken directly.
    return m_ramp.value_or(speakingShown() ? 1 : 0);
}

bool MacVoiceWaveform::speakingShown() const
{
    return m_speaking || (m_visuals && m_visuals->hasActivePools());
}

void MacVoiceWaveform::refreshEnvironment()
{
    using namespace MacEnvironment;
    const bool still = value<MacLowResourceKey>(this) || value<MacReduceMotionKey>(this);
    m_colours = colours(value<MacThemeKey>(this), value<MacGlassThemeKey>(this), value<MacColourSchemeKey>(this));
    // The model is followed before rampToSpeaking below, which asks it for lit pools.
    follow(value<GlowVisualsKey>(this));
    if (still != m_still) {
        m_still = still;
        // A ramp caught midway must be finished here: its target has not changed, so
        // rampToSpeaking would return early and leave it between rest and lit.
        if (still && m_rampAnimation.state() == QAbstractAnimation::Running) {
            m_rampAnimation.stop();
            m_ramp = m_rampTarget ? 1 : 0;
        }
    }
    rampToSpeaking();
    rebuild();
}

void MacVoiceWaveform::follow(MacGlowVisualModel* visuals)
{
    if (m_visuals == visuals)
        return;
    if (m_visuals)
        disconnect(m_visuals, nullptr, this, nullptr);
    m_visuals = visuals;
    if (m_visuals) {
        connect(m_visuals, &MacGlowVisualModel::changed, this, &MacVoiceWaveform::glowStepped);
    }
}

void MacVoiceWaveform::rampToSpeaking()
{
    const bool target = speakingShown();
    // Before the first show the target is only noted, as showEvent sets the ramp itself.
    if (!m_ramp || target == m_rampTarget) {
        m_rampTarget = target;
        return;
    }
    m_rampTarget = target;
    m_rampAnimation.stop();
    if (m_still) {
        m_ramp = target ? 1 : 0;
        return;
    }
    // Starts from where the ramp stands, so speech that ends at 0.4 falls from 0.4 to 0 without a
    // jump.
    m_rampAnimation.setStartValue(*m_ramp);
    m_rampAnimation.setEndValue(target ? 1.0 : 0.0);
    m_rampAnimation.start();
}

void MacVoiceWaveform::setRamp(double ramp)
{
    m_ramp = ramp;
    rebuild();
}

void MacVoiceWaveform::rebuild()
{
    const bool lit = moves();
    const bool ticking = m_ticker.isActive();
    // The ticker starts before the shape is rebuilt, because rebuildShape reads the clock only
    // while it is active. A running ticker is not restarted, so frequent calls cannot keep putting
    // off its next frame.
    if (lit && !ticking)
        m_ticker.start(FrameIntervalMs);
    else if (!lit)
        m_ticker.stop();
    // While the ribbon moves, its next frame shows what changed since.
    if (!(lit && ticking))
        rebuildShape();
}

bool MacVoiceWaveform::moves() const
{
    return ramp() > LitThreshold && !m_still && isVisible();
}

void MacVoiceWaveform::glowStepped()
{
    rampToSpeaking();
    if (!(m_ticker.isActive() && moves())) {
        rebuild();
        return;
    }
    // The step draws the next frame when one is due, so that the ribbon and the light repaint
    // together and the ribbon wakes nothing of its own; its ticks wait for the steps to pause.
    if (m_sinceFrame.hasExpired(FrameIntervalMs - 1))
        rebuildShape();
    m_ticker.start(StepPauseMs);
}

void MacVoiceWaveform::tick()
{
    // Steps of the glow leave the interval at StepPauseMs; the first tick after they pause brings
    // back the frame rate.
    m_ticker.setInterval(FrameIntervalMs);
    rebuildShape();
}

void MacVoiceWaveform::rebuildShape()
{
    m_sinceFrame.start();
    // Without ticks the time is 0, so a frame at rest does not depend on when it was drawn.
    const double t = m_ticker.isActive() ? referenceSeconds() : 0;
    std::span<const double> pools;
    if (m_visuals)
        pools = m_visuals->pools();
    m_ribbon = ribbon(m_samples, pools, m_still, ramp(), t);
    const qreal ratio = devicePixelRatioF();
    // One column per device pixel, rounded up: a width of 161 at ratio 1.5 gives 242.
    const auto columns = qsizetype(std::ceil(width() * ratio));
    const qreal mid = m_height / 2;
    m_echoHeights.resize(columns);
    m_frontHeights.resize(columns);
    m_lineHeights.fill(float(CentreLineWidth / 2 * ratio), columns);
    RibbonRaster::halfHeights(m_ribbon.echo, EchoAmplitude, mid, width(), 1 / ratio, m_echoHeights);
    RibbonRaster::halfHeights(m_ribbon.front, FrontAmplitude, mid, width(), 1 / ratio, m_frontHeights);
    const QSize pixels(int(columns), int(std::ceil(m_height * ratio)));
    if (m_pixels.size() != pixels) {
        m_pixels = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_pixels.setDevicePixelRatio(ratio);
    }
    update();
}

QSize MacVoiceWaveform::sizeHint() const
{
    return {DefaultWidth, int(std::ceil(m_height))};
}

void MacVoiceWaveform::showEvent(QShowEvent*)
{
    // Coming on screen, the ribbon takes its state at once.
    m_rampAnimation.stop();
    m_rampTarget = speakingShown();
    m_ramp = m_rampTarget ? 1 : 0;
    rebuild();
}

void MacVoiceWaveform::hideEvent(QHideEvent*)
{
    // showEvent starts the ticks again through rebuild if the ribbon is lit.
    m_ticker.stop();
}

void MacVoiceWaveform::resizeEvent(QResizeEvent*)
{
    // The number of columns follows the width, so the half heights must be made anew.
    rebuildShape();
}

void MacVoiceWaveform::paintEvent(QPaintEvent*)
{
    if (m_ribbon.front.size() < 2 || width() <= 0 || m_height <= 0 || m_pixels.isNull())
        return;
    const qreal share = std::clamp(ramp(), 0.0, 1.0);
    const qreal middle = m_pixels.height() / 2.0;
    m_pixels.fill(Qt::transparent);
    // Drawn from back to front, each layer stronger as the ramp rises: the echo goes from 0.14 to
    // 0.28, the front from 0.3 to 0.62 and the line from 0.45 to 0.9.
    RibbonRaster::fill(m_pixels, m_echoHeights, middle, m_colours.secondary, 0.14 + 0.14 * share);
    RibbonRaster::fill(m_pixels, m_frontHeights, middle, m_colours.primary, 0.3 + 0.32 * share);
    RibbonRaster::fill(m_pixels, m_lineHeights, middle, m_colours.primary, 0.45 + 0.45 * share);
    QPainter painter(this);
    painter.drawImage(QPointF(0, (height() - m_pixels.deviceIndependentSize().height()) / 2), m_pixels);
}
