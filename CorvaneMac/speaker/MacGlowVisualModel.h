#pragma once

#include "speaker/MacGlowState.h"

#include <QObject>

// The glow as the views draw it: the light of the sixteen pools, the eye level and whether the
// opening of a line plays. It takes a glow state's light only when the change is visible, so that
// views redraw rarely. Main thread only.
class MacGlowVisualModel final : public QObject {
    Q_OBJECT

public:
    explicit MacGlowVisualModel(QObject* parent = nullptr);

    const MacGlowState::Pools& pools() const { return m_pools; }
    double eyes() const { return m_eyes; }
    bool isOpening() const { return m_isOpening; }
    // Some pool is lit.
    bool hasActivePools() const { return m_hasActivePools; }

    // Takes the state's light where it changed visibly: by more than the threshold, or between
    // dark and lit.
    void apply(const MacGlowState& state);
    // Darkens everything.
    void reset();

Q_SIGNALS:
    // Sent once per apply or reset that changed anything, after all fields changed.
    void changed();

private:
    MacGlowState::Pools m_pools{};
    double m_eyes = 0;
    bool m_isOpening = false;
    bool m_hasActivePools = false;
};
