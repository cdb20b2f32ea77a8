#pragma once

#include <optional>

class QRegion;
class QWindow;

// Gives a window an outline other than its rectangle: outside the region nothing of it is drawn or
// takes the pointer, so a rounded window shows its corners without a compositor.
class BoundingShape {
public:
    virtual ~BoundingShape() = default;

    // `region` in the window's logical coordinates; none makes the whole rectangle the window again.
    virtual void setBoundingRegion(QWindow& window, const std::optional<QRegion>& region) = 0;
};
