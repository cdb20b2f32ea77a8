/*
 * Turns sixteen or more levels into a ring of light stops and keeps the finished image, so that a
 * paint mostly just blits it. New levels, a resize, a show or an environment change all lead to
 * refresh, which has makeLight compose the image and then draws or schedules only the region that
 * changed. The layers, the last stops and the image together form the cache that makeLight
 * compares against.
 */
#include "speaker/PerimeterLight.h"

#include "design/AccessibleFactory.h"
#include "design/MacCachedLayer.h"
#include "design/MacEnvironment.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr int PoolCount = 16;
constexpr int StopsPerPool = 3;
constexpr qreal BaseShare = 0.29;
constexpr qreal OpeningStrength = 0.75;
constexpr qreal DipDepth = 0.33;

}  // namespace

PerimeterLight::PerimeterLight(qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
    registerAccessibleInterface<PerimeterLight, HiddenAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] {
        // The environment is stored before refresh, since currentShape takes the perimeter colour
        // from it.
        m_environment = MacControlEnvironment::of(this);
        refresh();
    });
}

void PerimeterLight::setLevels(QList<double> levels, bool isOpening)
{
    if (levels == m_levels && isOpening == m_isOpening)
        return;
    m_levels = std::move(levels);
    m_isOpening = isOpening;
    refresh();
}

// Three stops lead from one pool centre to the next: f is the way between them, a smoothstep
// blends their levels and the squared sine thins the light midway. Stop 1 has f = 1/3, so blend is
// 7/27, about 0.26, and dip is 1 - 0.33 * 0.75, about 0.75. Only the first sixteen levels count.
QList<qreal> PerimeterLight::strengths(std::span<const double> levels, bool isOpening)
{
    if (levels.size() < PoolCount)
        return {};
    const qreal base = BaseShare * *std::max_element(levels.begin(), levels.begin() + PoolCount);
    const qreal scale = isOpening ? OpeningStrength : 1;
    QList<qreal> result;
    result.reserve(StopCount);
    for (int k = 0; k < StopCount; ++k) {
        const qreal position = qreal(k) / StopsPerPool;
        // The last stop, 48, lies at position 16, which wraps to pool 0 with f = 0 and so equals
        // stop 0.
        const int pool = int(std::floor(position)) % PoolCount;
        const qreal f = position - std::floor(position);
        const qreal blend = f * f * (3 - 2 * f);
        const qreal level = (1 - blend) * levels[pool] + blend * levels[(pool + 1) % PoolCount];
        const qreal sine = std::sin(std::numbers::pi * f);
        const qreal dip = 1 - DipDepth * sine * sine;
        result.append(std::min<qreal>(1, scale * (base + (1 - base) * level * dip)));
    }
    return result;
}

PerimeterLightLayers::Shape PerimeterLight::currentShape() const
{
    return {size(), devicePixelRatioF(), m_cornerRadius, m_environment.colour(m_environment.theme.swatches.perimeter),
            StopCount};
}

void PerimeterLight::refresh()
{
    // Hidden, the light waits to show; going dark drops it at once.
    if (!isVisible() && !m_levels.isEmpty())
        return;
    const QRegion changed = makeLight();
    if (changed.isEmpty())
        return;
    // Qt would repaint every widget under the changed band; a step of the light alone draws it
    // over what lies beneath as kept.
    const QRegion rest = m_beneath.drawOver(*this, changed, m_light);
    if (!rest.isEmpty())
        update(rest);
}

QRegion PerimeterLight::makeLight()
{
    QList<qreal> stops = strengths(m_levels, m_isOpening);
    if (stops.isEmpty()) {
        if (m_light.isNull())
            return {};
        m_light = QImage();
        m_stops.clear();
        return rect();
    }
    const PerimeterLightLayers::Shape shape = currentShape();
    const bool reshaped = shape != m_layers.shape();
    if (!reshaped && stops == m_stops && !m_light.isNull())
        return {};
    // A new shape makes the old image useless: compose starts from a null one and the whole widget
    // counts as changed.
    if (reshaped) {
        m_layers = PerimeterLightLayers(shape);
        m_light = QImage();
    }
    const QRegion changed = m_layers.compose(stops, m_light);
    m_stops = std::move(stops);
    return reshaped ? QRegion(rect()) : changed;
}

void PerimeterLight::paintEvent(QPaintEvent* event)
{
    // Made before the paint wherever the change came first; a paint of its own (a new screen, a
    // render elsewhere) makes it here.
    makeLight();
    QPainter painter(this);
    // Kept before the light is drawn, so that what is kept does not include it.
    m_beneath.keep(*this, painter, event->region());
    if (!m_light.isNull())
        MacCachedLayer::blit(painter, event->region(), m_light);
}

void PerimeterLight::resizeEvent(QResizeEvent*)
{
    refresh();
}

void PerimeterLight::showEvent(QShowEvent*)
{
    refresh();
}
