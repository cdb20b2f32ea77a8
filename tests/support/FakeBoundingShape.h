#pragma once

#include "platform/BoundingShape.h"

#include <QList>
#include <QRegion>

#include <optional>

// A bounding shape that records what it was given; none means the whole rectangle.
class FakeBoundingShape final : public BoundingShape {
public:
    void setBoundingRegion(QWindow&, const std::optional<QRegion>& region) override { calls.append(region); }

    QList<std::optional<QRegion>> calls;
};
