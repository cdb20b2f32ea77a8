#pragma once

#include "platform/BlurBehind.h"

#include <cstdint>

struct xcb_connection_t;

// Blur behind windows through the _KDE_NET_WM_BLUR_BEHIND_REGION window property, which a
// compositor that can blur announces on the root window. Off the X11 platform it is never
// available and does nothing.
class X11BlurBehind final : public BlurBehind {
public:
    X11BlurBehind();

    bool available() const override;
    void setRegion(QWindow& window, const QRegion& region) override;

private:
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_regionAtom = 0;
    std::uint32_t m_compositorAtom = 0;
};
