/*
 * Lays out a settings row whose spacing, padding, minimum height and font follow the interface
 * scale. The constructor registers refresh with the environment, and refresh derives a new set of
 * metrics from the current scale and applies all of them together.
 */
#include "voices/MacVoiceSettingsRow.h"

#include "design/LayoutMetrics.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacUIScale.h"
#include "voices/VoiceTextStyles.h"

#include <QHBoxLayout>

#include <cmath>

MacVoiceSettingsRow::Metrics MacVoiceSettingsRow::Metrics::at(double scale)
{
    // A tolerance rather than equality: 1.00005 still takes the standard callout font, while 1.01
    // gets a font built from the scaled size 12.
    const bool unscaled = std::abs(scale - 1) <= 0.0001;
    const auto scaled = [scale](qreal base) { return scaledSize(base, scale); };
    // Filled by position, so the order must match the fields of Metrics.
    return {scaled(6), scaled(11), scaled(6), scaled(36),
            unscaled ? VoiceTextStyles::callout() : macFont(scaled(12), QFont::Normal)};
}

MacVoiceSettingsRow::MacVoiceSettingsRow(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    MacEnvironment::observe(this, [this] { refresh(); });
}

void MacVoiceSettingsRow::refresh()
{
    m_metrics = Metrics::at(MacEnvironment::value<MacUIScaleKey>(this));
    using LayoutMetrics::pixels;
    m_layout->setSpacing(pixels(m_metrics.spacing));
    m_layout->setContentsMargins(pixels(m_metrics.horizontalPadding), pixels(m_metrics.verticalPadding),
                                 pixels(m_metrics.horizontalPadding), pixels(m_metrics.verticalPadding));
    setMinimumHeight(pixels(m_metrics.minimumHeight));
    setFont(m_metrics.font);
}
