#pragma once

#include "platform/PointerMotionMonitor.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

// Raw motion of the master pointers, selected with XInput 2 on the root window beside the
// application's other raw events.
class X11PointerMotionMonitor final : public PointerMotionMonitor, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11PointerMotionMonitor(QObject* parent = nullptr);
    ~X11PointerMotionMonitor() override;

    bool start() override;
    void stop() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_connection_t* m_connection = nullptr;
    std::uint8_t m_opcode = 0;
    int m_starts = 0;
};
