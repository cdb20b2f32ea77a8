#pragma once

#include "platform/InputShape.h"
#include "platform/detail/XcbShape.h"

#include <QAbstractNativeEventFilter>

#include <map>

struct xcb_shape_notify_event_t;

// The input shape of the X shape extension: the server itself sends pointer events outside the
// shape to the windows below. A window manager that puts the window in a frame of its own keeps
// the frame's input shape as it likes (some copy the window's, others leave the whole frame taking
// the pointer), so the frame gets the window's shape too: each time the window is put in a frame,
// and again whenever the manager changes the frame's shape. Off the X11 platform, or without the
// extension, it does nothing. Main thread only.
class X11InputShape final : public InputShape, public QAbstractNativeEventFilter {
public:
    X11InputShape();
    ~X11InputShape() override;
    X11InputShape(const X11InputShape&) = delete;
    X11InputShape& operator=(const X11InputShape&) = delete;

    bool available() const { return m_connection && m_hasShape; }
    void setInputRegion(QWindow& window, const std::optional<QRegion>& region) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Shaped {
        xcb::ShapeRectangles shape;
        // The manager's frame around the window; none while it has none.
        xcb_window_t frame = XCB_WINDOW_NONE;
        xcb_point_t offset{0, 0};
    };

    void shapeFrame(xcb_window_t window, Shaped& shaped);
    void frameShapeChanged(const xcb_shape_notify_event_t& event);

    xcb_connection_t* m_connection = nullptr;
    bool m_hasShape = false;
    std::uint8_t m_shapeNotify = 0;
    std::map<xcb_window_t, Shaped> m_windows;
};
