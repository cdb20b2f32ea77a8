#pragma once

#include "platform/AppearanceSource.h"

// An appearance source that says what the test tells it.
class FakeAppearanceSource final : public AppearanceSource {
    Q_OBJECT

public:
    explicit FakeAppearanceSource(SystemAppearance appearance = {}) : m_appearance(appearance) {}

    SystemAppearance current() const override { return m_appearance; }

    void set(const SystemAppearance& appearance)
    {
        m_appearance = appearance;
        Q_EMIT changed();
    }

private:
    SystemAppearance m_appearance;
};
