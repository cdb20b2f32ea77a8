#pragma once

#include <optional>

class QRegion;
class QWindow;

// Lets pointer input fall through parts of a window to whatever lies underneath, while the window
// still draws all of it.
class InputShape {
public:
    virtual ~InputShape() = default;

    // Only `region` (the window's logical coordinates) takes the pointer; an empty region lets every
    // click through. None makes the whole window take the pointer again.
    virtual void setInputRegion(QWindow& window, const std::optional<QRegion>& region) = 0;
};
