/*
 * Filters glow states down to the changes worth a redraw. Pools, eyes and the opening flag are
 * judged separately, then stored together before one signal goes out, so a listener reads a
 * matching set.
 */
#include "speaker/MacGlowVisualModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double PublishThreshold = 0.008;

bool visiblyDifferent(double before, double after)
{
    if ((before == 0) != (after == 0))
        return true;
    return before != 0 && std::fabs(after - before) > PublishThreshold;
}

bool anyLit(const MacGlowState::Pools& pools)
{
    return std::any_of(pools.begin(), pools.end(), [](double pool) { return pool > 0; });
}

}  // namespace

MacGlowVisualModel::MacGlowVisualModel(QObject* parent)
    : QObject(parent)
{
}

void MacGlowVisualModel::apply(const MacGlowState& state)
{
    const bool opening = state.metadata && state.metadata->isOpening;
    const bool active = anyLit(state.pools);
    const bool eyesChanged = visiblyDifferent(m_eyes, state.eyes);
    bool poolsChanged = active != m_hasActivePools;
    // The comparison is with the stored pools, not the previous state, so slow drift adds up: from
    // 0.500 in steps of 0.003, the change is taken at 0.509. One visible pool makes the whole
    // array be copied.
    for (int i = 0; i < MacGlowState::PoolCount && !poolsChanged; ++i)
        poolsChanged = visiblyDifferent(m_pools[i], state.pools[i]);
    const bool openingChanged = opening != m_isOpening;
    if (!eyesChanged && !poolsChanged && !openingChanged)
        return;
    if (poolsChanged) {
        m_pools = state.pools;
        m_hasActivePools = active;
    }
    if (eyesChanged)
        m_eyes = state.eyes;
    m_isOpening = opening;
    Q_EMIT changed();
}

void MacGlowVisualModel::reset()
{
    if (!m_hasActivePools && m_eyes == 0 && !m_isOpening && !anyLit(m_pools))
        return;
    m_pools.fill(0);
    m_eyes = 0;
    m_isOpening = false;
    m_hasActivePools = false;
    Q_EMIT changed();
}
