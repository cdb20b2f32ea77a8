#include "speaker/PerimeterLight.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacSoftBlur.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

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
constexpr qreal PathInset = 1.4;

struct Pass {
    qreal blurRadius;
    qreal opacity;
    qreal lineWidth;
};

constexpr Pass Wide{6, 0.52, 14};
constexpr Pass Narrow{2.4, 0.64, 5};

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

PerimeterLight::PerimeterLight(qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
    registerAccessibleInterface<PerimeterLight, HiddenAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] {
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

PerimeterLight::LightInputs PerimeterLight::currentInputs() const
{
    QList<qreal> stops = strengths(m_levels, m_isOpening);
    if (stops.isEmpty())
        return {};
    return {std::move(stops), m_environment.colour(m_environment.theme.swatches.perimeter), size(),
            devicePixelRatioF()};
}

void PerimeterLight::refresh()
{
    // Hidden, the light waits to show; going dark drops it at once.
    if ((isVisible() || m_levels.isEmpty()) && makeLight())
        update();
}

bool PerimeterLight::makeLight()
{
    LightInputs inputs = currentInputs();
    if (inputs == m_lightInputs)
        return false;
    m_light = inputs.stops.isEmpty() ? QImage() : drawnLight(inputs);
    m_lightInputs = std::move(inputs);
    return true;
}

QImage PerimeterLight::drawnLight(const LightInputs& inputs) const
{
    QImage light(inputs.size * inputs.ratio, QImage::Format_ARGB32_Premultiplied);
    if (light.isNull())
        return light;
    light.setDevicePixelRatio(inputs.ratio);
    light.fill(Qt::transparent);
    const QRectF bounds(QPointF(), QSizeF(inputs.size));
    // Qt's conical gradient runs counter-clockwise on screen; the ring runs clockwise.
    QConicalGradient shading(bounds.center(), 0);
    for (int k = 0; k < inputs.stops.size(); ++k)
        shading.setColorAt(1 - qreal(k) / (inputs.stops.size() - 1), withOpacity(inputs.colour, inputs.stops[k]));
    const QPainterPath path = roundedRect(bounds.adjusted(PathInset, PathInset, -PathInset, -PathInset),
                                          std::max<qreal>(m_cornerRadius - 1, 0));

    QPainter painter(&light);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(roundedRect(bounds, m_cornerRadius));
    for (const Pass& pass : {Wide, Narrow}) {
        painter.setOpacity(pass.opacity);
        MacSoftBlur::drawBlurred(painter, bounds, pass.blurRadius, [&](QPainter& layer) {
            layer.setRenderHint(QPainter::Antialiasing);
            layer.strokePath(path, QPen(QBrush(shading), pass.lineWidth));
        });
    }
    return light;
}

void PerimeterLight::paintEvent(QPaintEvent*)
{
    // Made before the paint wherever the change came first; a paint of its own (a new screen, a
    // render elsewhere) makes it here.
    makeLight();
    if (m_light.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(), m_light);
}

void PerimeterLight::resizeEvent(QResizeEvent*)
{
    refresh();
}

void PerimeterLight::showEvent(QShowEvent*)
{
    refresh();
}
