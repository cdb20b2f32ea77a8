#pragma once

#include "platform/BlurBehind.h"

#include <QList>
#include <QRegion>

// A compositor blur that records the regions it was given.
class FakeBlurBehind final : public BlurBehind {
public:
    explicit FakeBlurBehind(bool available = true) : m_available(available) {}

    bool available() const override { return m_available; }
    void setRegion(QWindow&, const QRegion& region) override { regions.append(region); }

    QList<QRegion> regions;

private:
    bool m_available;
};
