#pragma once

#include "platform/CompositingWatcher.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <cstdint>

struct xcb_connection_t;

// A compositing manager on X11 owns the selection _NET_WM_CM_S<screen>; the XFixes extension tells
// when its owner changes or goes away, so nothing is polled. Off the X11 platform, or without
// XFixes, it answers once at start and never changes. `selection` names another selection in tests.
class X11CompositingWatcher final : public CompositingWatcher, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11CompositingWatcher(QByteArray selection = QByteArrayLiteral("_NET_WM_CM_S0"), QObject* parent = nullptr);
    ~X11CompositingWatcher() override;

    bool active() const override { return m_active; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool ownerExists() const;

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_selection = 0;
    // An input-only window of our own receives the selection's notifications.
    std::uint32_t m_listener = 0;
    std::uint8_t m_firstXFixesEvent = 0;
    bool m_watching = false;
    bool m_active = false;
};
