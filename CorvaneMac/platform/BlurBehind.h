#pragma once

class QRegion;
class QWindow;

// Asks the compositor to blur what lies behind part of a window. The window must be translucent
// for the blur to show.
class BlurBehind {
public:
    virtual ~BlurBehind() = default;

    // Whether the running compositor offers a blur behind windows.
    virtual bool available() const = 0;
    // region in the window's logical coordinates; an empty region removes the blur.
    virtual void setRegion(QWindow& window, const QRegion& region) = 0;
};
