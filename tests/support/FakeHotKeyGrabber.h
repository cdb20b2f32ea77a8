#pragma once

#include "platform/HotKeyGrabber.h"

#include <QList>

// A hot-key grabber that records what it was asked, refuses when told to, and lets tests press
// the chord.
class FakeHotKeyGrabber final : public HotKeyGrabber {
    Q_OBJECT

public:
    using HotKeyGrabber::HotKeyGrabber;

    bool grab(HotKeyChord chord) override
    {
        grabs.append(chord);
        m_grabbed = !refuses;
        return m_grabbed;
    }
    void release() override
    {
        ++releases;
        m_grabbed = false;
    }
    bool grabbed() const override { return m_grabbed; }

    // Presses and releases the chord, as the desktop would report it while grabbed.
    void tap()
    {
        if (!m_grabbed)
            return;
        Q_EMIT activated(true);
        Q_EMIT activated(false);
    }

    // Escape goes down, as the desktop would report it while the chord is held.
    void pressEscape()
    {
        if (m_grabbed)
            Q_EMIT escapePressed();
    }

    bool refuses = false;
    QList<HotKeyChord> grabs;
    int releases = 0;

private:
    bool m_grabbed = false;
};
