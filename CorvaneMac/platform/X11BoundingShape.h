#pragma once

#include "platform/BoundingShape.h"

struct xcb_connection_t;

// The bounding shape of the X shape extension. Off the X11 platform, or without the extension, it
// does nothing.
class X11BoundingShape final : public BoundingShape {
public:
    X11BoundingShape();

    bool available() const { return m_available; }
    void setBoundingRegion(QWindow& window, const std::optional<QRegion>& region) override;

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_available = false;
};
