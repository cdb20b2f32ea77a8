#pragma once

#include "platform/ActiveDesktopWatcher.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

// Follows the window manager's current-desktop property on the root window. Off the X11 platform
// it never reports.
class X11ActiveDesktopWatcher final : public ActiveDesktopWatcher, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11ActiveDesktopWatcher(QObject* parent = nullptr);
    ~X11ActiveDesktopWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void selectPropertyChanges();

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_currentDesktop = 0;
};
