#pragma once

#include <optional>

// How surfaces are drawn: translucent glass carrying the backdrop opacity (nominally 0 to 1; the
// surfaces clamp it where they use it), or solid.
class MacGlassLevel {
public:
    // Solid.
    constexpr MacGlassLevel() = default;
    static constexpr MacGlassLevel solid() { return MacGlassLevel(std::nullopt); }
    static constexpr MacGlassLevel glass(double opacity) { return MacGlassLevel(opacity); }

    constexpr bool isGlass() const { return m_opacity.has_value(); }
    // The glass opacity as given; nothing when solid.
    constexpr std::optional<double> glassOpacity() const { return m_opacity; }

    // Equal when both are solid, or both glass with equal opacities.
    friend constexpr bool operator==(const MacGlassLevel&, const MacGlassLevel&) = default;

private:
    constexpr explicit MacGlassLevel(std::optional<double> opacity) : m_opacity(opacity) {}

    std::optional<double> m_opacity;
};
