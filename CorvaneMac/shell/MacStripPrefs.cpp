#include "shell/MacStripPrefs.h"

#include "platform/UserDefaults.h"
#include "shell/MacPanelGeometry.h"

std::optional<QPointF> MacStripPrefs::pairAt(const QString& key) const
{
    const auto list = m_defaults.numberListValue(key);
    if (!list.isValid() || list.value().size() != 2)
        return std::nullopt;
    return QPointF(list.value()[0], list.value()[1]);
}

QSizeF MacStripPrefs::windowSize(double scale) const
{
    // Each dimension counts on its own: one that is not finite takes the default's.
    const auto saved = m_defaults.numberListWithGapsValue(WindowSizeKey);
    if (!saved.isValid() || saved.value().size() != 2)
        return defaultPanelSize(scale);
    return clampedPanelSize(saved.value()[0], saved.value()[1], scale);
}

void MacStripPrefs::saveWindowSize(double width, double height, double scale)
{
    const QSizeF size = clampedPanelSize(width, height, scale);
    m_defaults.setNumberList(WindowSizeKey, {size.width(), size.height()});
}

std::optional<QPointF> MacStripPrefs::topLeft() const
{
    if (const auto panel = pairAt(WindowTopLeftKey))
        return panel;
    return pairAt(StripTopLeftKey);
}

void MacStripPrefs::saveTopLeft(QPointF topLeft)
{
    m_defaults.setNumberList(WindowTopLeftKey, {topLeft.x(), topLeft.y()});
}

bool MacStripPrefs::pinned() const
{
    return m_defaults.boolValue(WindowPinnedKey).valueOr(false);
}

void MacStripPrefs::savePinned(bool pinned)
{
    m_defaults.setBool(WindowPinnedKey, pinned);
}
