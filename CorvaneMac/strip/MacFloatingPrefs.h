#pragma once

#include "platform/SettingsKey.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

class UserDefaults;

// Whether the floating panel is shown and pinned, its size and its saved place. Each assignment
// writes its key at once. Main thread only; the defaults store must outlive the preferences.
class MacFloatingPrefs final : public QObject {
    Q_OBJECT

public:
    enum class Size { compact, large };
    Q_ENUM(Size)

    static constexpr SettingsKey ShownKey{u"cv.mac.floating.shown", u"MacFloatingPrefs", u"false"};
    static constexpr SettingsKey PinnedKey{u"cv.mac.floating.pinned", u"MacFloatingPrefs", u"false"};
    static constexpr SettingsKey SizeKey{u"cv.mac.floating.size", u"MacFloatingPrefs", u"compact"};
    static constexpr SettingsKey TopLeftKey{u"cv.mac.floating.topLeft", u"MacFloatingPrefs", u"none"};

    explicit MacFloatingPrefs(UserDefaults& defaults, QObject* parent = nullptr);

    UserDefaults& defaults() const { return m_defaults; }

    // Published fields; absent keys give not shown, not pinned and compact.
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool pinned() const { return m_pinned; }
    void setPinned(bool pinned);
    Size size() const { return m_size; }
    void setSize(Size size);

    // The saved top-left point (y-up), when it is two finite numbers.
    std::optional<QPointF> topLeft() const;
    void saveTopLeft(QPointF topLeft);

Q_SIGNALS:
    void shownChanged(bool shown);
    void pinnedChanged(bool pinned);
    void sizeChanged(MacFloatingPrefs::Size size);

private:
    UserDefaults& m_defaults;
    bool m_shown = false;
    bool m_pinned = false;
    Size m_size = Size::compact;
};
