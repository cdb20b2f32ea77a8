#pragma once

#include "platform/OutsideClickMonitor.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

// Raw button presses of the master pointers, selected with XInput 2 on the root window. Qt's own
// selection on the root window (device and hierarchy changes) is kept as it was. The top-level
// window under the pointer tells the shell apart: a dock by its window type (on the window or, where
// a manager framed it, on the window in the frame), or a window no manager frames.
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
    Target targetUnderPointer() const;
    bool isDock(std::uint32_t window, int depth) const;

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_typeAtom = 0;
    std::uint32_t m_dockAtom = 0;
    std::uint8_t m_opcode = 0;
    bool m_running = false;
};
