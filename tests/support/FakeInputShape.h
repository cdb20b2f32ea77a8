#pragma once

#include "platform/InputShape.h"

#include <QList>
#include <QRegion>

#include <optional>

// An input shape that records what it was given; none means the whole window.
class FakeInputShape final : public InputShape {
public:
    void setInputRegion(QWindow&, const std::optional<QRegion>& region) override { calls.append(region); }

    QList<std::optional<QRegion>> calls;
};
