#pragma once

#include "platform/InputShape.h"

struct xcb_connection_t;

// The input shape of the X shape extension: the server itself sends pointer events outside the
// shape to the windows below. Off the X11 platform, or without the extension, it does nothing.
class X11InputShape final : public InputShape {
public:
    X11InputShape();

    bool available() const { return m_connection && m_hasShape; }
    void setInputRegion(QWindow& window, const std::optional<QRegion>& region) override;

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_hasShape = false;
};
