/*
 * Binds the glow model to one child light that fills the overlay. Each change signal, and the
 * constructor once, runs refresh, which copies the pools over or clears them and sets the child's
 * visibility to match.
 */
#include "speaker/PerimeterLightOverlay.h"

#include "design/AccessibleFactory.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/PerimeterLight.h"

using namespace Qt::StringLiterals;

PerimeterLightOverlay::PerimeterLightOverlay(MacGlowVisualModel* visuals, bool enabled, qreal cornerRadius,
                                             QWidget* parent)
    : QWidget(parent)
    , m_visuals(visuals)
    , m_enabled(enabled)
    , m_light(new PerimeterLight(cornerRadius, this))
{
    setObjectName(u"perimeterLight"_s);
    registerAccessibleInterface<PerimeterLightOverlay, HiddenAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (visuals)
        connect(visuals, &MacGlowVisualModel::changed, this, &PerimeterLightOverlay::refresh);
    refresh();
}

bool PerimeterLightOverlay::isLit() const
{
    return m_enabled && m_visuals && m_visuals->hasActivePools();
}

const QImage& PerimeterLightOverlay::light() const
{
    return m_light->light();
}

void PerimeterLightOverlay::refresh()
{
    const bool lit = isLit();
    if (lit) {
        const MacGlowState::Pools& pools = m_visuals->pools();
        // A hidden light only stores these levels; its show event, which follows from setVisible
        // below, makes the image.
        m_light->setLevels(QList<double>(pools.begin(), pools.end()), m_visuals->isOpening());
    } else {
        // Empty levels make the light drop its image even while hidden, so light() is null when
        // unlit.
        m_light->setLevels({}, false);
    }
    m_light->setVisible(lit);
}

void PerimeterLightOverlay::resizeEvent(QResizeEvent*)
{
    m_light->setGeometry(rect());
}
