#pragma once

#include "platform/SettingsKey.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class UserDefaults;

// The remembered place and size of the panel window, kept beside the strip's in the user defaults.
// A saved point or size counts only as a list of exactly two finite numbers; anything else counts as
// nothing saved. Points are y-up top-left corners: the left edge and the top edge.
class MacStripPrefs final {
public:
    static constexpr SettingsKey WindowSizeKey{u"cv.mac.window.size", u"MacStripPrefs", u"the default size for the scale"};
    static constexpr SettingsKey WindowTopLeftKey{u"cv.mac.window.topLeft", u"MacStripPrefs", u"the strip's place"};
    static constexpr SettingsKey WindowPinnedKey{u"cv.mac.window.pinned", u"MacStripPrefs", u"false"};
    static constexpr SettingsKey StripTopLeftKey{u"cv.mac.strip.topLeft", u"MacStripPrefs", u"none"};
    // The panel was collapsed into the strip when the application last ran.
    static constexpr SettingsKey StripCollapsedKey{u"cv.mac.strip.collapsed", u"MacStripPrefs", u"false"};

    // `defaults` must outlive this object.
    explicit MacStripPrefs(UserDefaults& defaults) : m_defaults(defaults) {}

    UserDefaults& defaults() const { return m_defaults; }

    // The saved size, else the default size for the scale; clamped for the scale either way.
    QSizeF windowSize(double scale) const;
    // Clamped for the scale before it is written.
    void saveWindowSize(double width, double height, double scale);
    // The panel's saved point; only while that key holds no list, the strip's older one.
    std::optional<QPointF> topLeft() const;
    void saveTopLeft(QPointF topLeft);
    // Absent means false.
    bool pinned() const;
    void savePinned(bool pinned);

private:
    std::optional<QPointF> pairAt(const QString& key) const;

    UserDefaults& m_defaults;
};
