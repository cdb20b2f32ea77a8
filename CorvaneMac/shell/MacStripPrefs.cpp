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
    // A saved size counts whole or not at all.
    const std::optional<QPointF> saved = pairAt(WindowSizeKey);
    const QSizeF size = saved ? QSizeF(saved->x(), saved->y()) : defaultPanelSize(scale);
    return clampedPanelSize(size.width(), size.height(), scale);
}

void MacStripPrefs::saveWindowSize(double width, double height, double scale)
{
    const QSizeF size = clampedPanelSize(width, height, scale);
    m_defaults.setNumberList(WindowSizeKey, {size.width(), size.height()});
}

std::optional<QPointF> MacStripPrefs::topLeft() const
{
    // The strip's own key is read only while the shared one holds no list at all: a list there
    // that is no point means no saved place.
    return pairAt(m_defaults.holdsList(WindowTopLeftKey) ? WindowTopLeftKey : StripTopLeftKey);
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
