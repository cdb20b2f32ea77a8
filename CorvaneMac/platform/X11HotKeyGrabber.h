#pragma once

#include "platform/HotKeyGrabber.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

// Takes the chord with a passive key grab on the root window, once for each state of Caps Lock
// and Num Lock so that neither stops it. The grab is refused when any of them fails (another
// client holds the key) or off the X11 platform.
class X11HotKeyGrabber final : public HotKeyGrabber, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11HotKeyGrabber(QObject* parent = nullptr);
    ~X11HotKeyGrabber() override;

    bool grab(HotKeyChord chord) override;
    void release() override;
    bool grabbed() const override { return !m_grabs.empty(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
    };

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_keycode = 0;
    std::uint16_t m_modifiers = 0;
    std::uint16_t m_ignoredModifiers = 0;
    std::vector<Grab> m_grabs;
};
