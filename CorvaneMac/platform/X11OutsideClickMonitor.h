#pragma once

#include "platform/OutsideClickMonitor.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

// Raw button presses of the master pointers, selected with XInput 2 on the root window. Qt's own
// selection on the root window (device and hierarchy changes) is kept as it was.
class X11OutsideClickMonitor final : public OutsideClickMonitor, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11OutsideClickMonitor(QObject* parent = nullptr);
    ~X11OutsideClickMonitor() override;

    bool start() override;
    void stop() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool selectRawPresses(bool on);

    xcb_connection_t* m_connection = nullptr;
    std::uint8_t m_opcode = 0;
    bool m_running = false;
};
