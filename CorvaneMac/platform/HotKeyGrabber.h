#pragma once

#include <QObject>

// One key with its modifiers, taken for the whole desktop.
struct HotKeyChord {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;

    friend bool operator==(const HotKeyChord&, const HotKeyChord&) = default;
};

// Takes a key chord for this application wherever the focus is, for example Escape while the panel
// is shown without the focus. A chord that cannot be taken (another client holds it, or the desktop
// allows no grabs) is refused and leaves nothing taken. Main thread only.
class HotKeyGrabber : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Takes the chord, letting go of any chord taken before; false when refused.
    virtual bool grab(HotKeyChord chord) = 0;
    virtual void release() = 0;
    virtual bool grabbed() const = 0;

Q_SIGNALS:
    // The chord's key went down (true) or up (false) while taken.
    void activated(bool pressed);
    // Escape went down while the chord was held. The held chord takes every key from the other
    // windows, the application's own included, so this is the only place Escape is seen then.
    void escapePressed();
};
