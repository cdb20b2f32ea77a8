/*
 * Draws the face by reducing the moment to three values, hair frame, eye pose and eye level, and
 * packing them into one key. setMoment() and theme changes lead to refresh(), which stops when the
 * key is already shown; otherwise fit() takes the scaled image from the cache, or asks the artwork
 * for the frame and scales it. Painting only draws that stored image. The key leaves out theme,
 * size and pixel ratio, so a change of any of these must empty the cache.
 */
#include "speaker/MacPortraitFace.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPortraitPreview.h"
#include "speaker/MacPortraitArtwork.h"

#include <QPainter>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// Two blinks of 0.204 s in every 12.45 s; the lids are shut in the middle of each.
constexpr double BlinkCycle = 12.45;
constexpr double BlinkStarts[] = {3.95, 10.6};
constexpr double BlinkLength = 0.204;
constexpr double ShutFrom = 0.064;
constexpr double ShutUntil = 0.14;
// While the microphone is open the eyes pulse between levels 3 and 7 every 1.9 s.
constexpr double PulsePeriod = 1.9;
constexpr int PulseBase = 3;
constexpr int StillMicLevel = 5;
constexpr int HighestLevel = 12;
constexpr int DefaultSide = 80;
// Room for a whole turn of the hair at every eye level at the default size.
constexpr int FittedCacheKiB = 16 * 1024;

// Rounded to the nearest whole number, halves away from zero.
int rounded(double value)
{
    return int(std::round(value));
}

// Where the blink running at `elapsed` is, compared with its start as given (not as a difference),
// so that the lids move at the times written above; none between blinks.
struct Blink {
    double start;
    double at;

    bool between(double from, double until) const { return at >= start + from && at < start + until; }
};

std::optional<Blink> blinkAt(double elapsed)
{
    // Wraps time into the cycle: 16.5 s becomes 4.05, which is inside the blink starting at 3.95.
    const double at = std::fmod(elapsed, BlinkCycle);
    for (const double start : BlinkStarts) {
        const Blink blink{start, at};
        if (blink.between(0, BlinkLength))
            return blink;
    }
    return std::nullopt;
}

}  // namespace

MacPortraitFace::MacPortraitFace(MacPortraitArtwork* artwork, QWidget* parent)
    : QWidget(parent)
    , m_artwork(artwork)
    , m_fitted(FittedCacheKiB)
{
    setObjectName(u"portraitFace"_s);
    registerAccessibleInterface<MacPortraitFace, HiddenAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] {
        const MacTheme theme = MacEnvironment::value<MacThemeKey>(this);
        if (theme.hex == m_hex && theme.greyscaleFace == m_greyscale && theme.hairGlowOnSpeak == m_hairAmp)
            return;
        m_hex = theme.hex;
        m_greyscale = theme.greyscaleFace;
        m_hairAmp = theme.hairGlowOnSpeak;
        m_fitted.clear();
        // No drawn key is negative, so refresh() cannot take the old picture for the current one.
        m_shownKey = -1;
        refresh();
    });
}

std::optional<int> MacPortraitFace::hairFrame(const Moment& moment, double fps, int frameCount)
{
    if (!moment.moving)
        return std::nullopt;
    // Written as a negation so that a NaN rate is caught too.
    if (!(fps > 0) || frameCount <= 0)
        return 0;
    // The remainder is taken in doubles, before the cast, so a long run does not overflow int.
    // With 36 frames at 50/3 fps, 10 s gives 166, then frame 22.
    const double frames = std::floor(fps * std::max(moment.elapsed, 0.0));
    return int(std::fmod(frames, frameCount));
}

MacPortraitEyePose MacPortraitFace::eyePose(const Moment& moment)
{
    const MacPortraitCue& cue = moment.cue;
    if (cue.micOpen || cue.attending)
        return MacPortraitEyePose::attentive;
    if (cue.pending)
        return MacPortraitEyePose::waiting;
    // A confirmation at 100 s settles the eyes from 100 up to, but not including, 100.65; one
    // still ahead of now has no effect.
    if (cue.confirmedAt && moment.now >= *cue.confirmedAt && moment.now < *cue.confirmedAt + SettleSeconds)
        return MacPortraitEyePose::settled;
    if (!moment.moving)
        return MacPortraitEyePose::open;
    // At 4.05 s the blink is 0.1 s old and the lids are shut; at 4.0 or 4.1 s they are half
    // closed.
    if (const std::optional<Blink> blink = blinkAt(moment.elapsed))
        return blink->between(ShutFrom, ShutUntil) ? MacPortraitEyePose::closed : MacPortraitEyePose::half;
    return MacPortraitEyePose::open;
}

int MacPortraitFace::eyeLevel(const Moment& moment)
{
    if (moment.cue.micOpen) {
        if (!moment.moving)
            return StillMicLevel;
        // The cosine term runs from 0 to 4: level 3 at 0 s, 5 at 0.475 s, 7 at 0.95 s.
        return PulseBase + rounded(2 * (1 - std::cos(2 * std::numbers::pi * moment.elapsed / PulsePeriod)));
    }
    // NaN must be caught here, since converting it to int is undefined.
    if (std::isnan(moment.playbackEyes) || moment.playbackEyes < 0)
        return 0;
    return rounded(std::min(moment.playbackEyes, 1.0) * HighestLevel);
}

void MacPortraitFace::setMoment(const Moment& moment)
{
    if (m_moment == moment)
        return;
    m_moment = moment;
    refresh();
}

void MacPortraitFace::refresh()
{
    const qint64 key = drawnKey();
    if (key == m_shownKey && !m_shown.isNull())
        return;
    m_shownKey = key;
    fit();
}

qint64 MacPortraitFace::drawnKey() const
{
    if (!m_artwork)
        return 0;
    const MacPortraitManifest& manifest = m_artwork->manifest();
    const std::optional<int> hair = hairFrame(m_moment, manifest.fps, manifest.frameCount);
    // The level fits the low 8 bits and the pose the next 8. Adding 1 keeps a still face (0) apart
    // from hair frame 0 (1).
    return (qint64(hair.value_or(-1) + 1) << 16) | (qint64(eyePose(m_moment)) << 8) | eyeLevel(m_moment);
}

QImage MacPortraitFace::frame() const
{
    if (!m_artwork)
        return {};
    const MacPortraitManifest& manifest = m_artwork->manifest();
    return m_artwork->image(hairFrame(m_moment, manifest.fps, manifest.frameCount), eyePose(m_moment),
                            eyeLevel(m_moment), MacPortraitPigment{m_hex, m_greyscale, false, false}, m_hairAmp);
}

QRectF MacPortraitFace::fittedRect(QSizeF size) const
{
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(rect()).center());
    return target;
}

void MacPortraitFace::fit()
{
    const qreal ratio = devicePixelRatioF();
    // Images scaled for the old size or ratio would otherwise be found under the same keys.
    if (size() != m_fittedSize || ratio != m_fittedRatio) {
        m_fitted.clear();
        m_fittedSize = size();
        m_fittedRatio = ratio;
    }
    if (const QImage* fitted = m_fitted.object(m_shownKey)) {
        m_shown = *fitted;
        update();
        return;
    }
    const QImage art = frame();
    const QImage& source = art.isNull() ? MacPortraitPreview::artwork() : art;
    const QSize pixels = (fittedRect(source.size()).size() * ratio).toSize();
    // With no room to draw, the null image makes refresh() try again even for the same key.
    if (pixels.isEmpty()) {
        m_shown = QImage();
        return;
    }
    m_shown = source.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_shown.setDevicePixelRatio(ratio);
    // The cache owns the new image and may drop it; m_shown keeps its own reference. At side 80
    // and ratio 2 a square 32-bit frame costs 101 KiB, so about 160 fit.
    m_fitted.insert(m_shownKey, new QImage(m_shown), int(m_shown.sizeInBytes() / 1024) + 1);
    update();
}

QSize MacPortraitFace::sizeHint() const
{
    return {DefaultSide, DefaultSide};
}

void MacPortraitFace::resizeEvent(QResizeEvent*)
{
    // The key has not changed, so refresh() would return early and leave the old size.
    fit();
}

void MacPortraitFace::paintEvent(QPaintEvent*)
{
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter.drawImage(fittedRect(m_shown.deviceIndependentSize()), m_shown);
}
