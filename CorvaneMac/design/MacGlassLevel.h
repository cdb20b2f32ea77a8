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

// How opaque a surface of the views is drawn on `level`: fully on solid surfaces; on glass `floor`
// plus the rest of the way in proportion to the glass opacity (capped at 1), and just `floor` for
// a negative or undefined opacity.
constexpr double glassFillOpacity(const MacGlassLevel& level, double floor)
{
    const std::optional<double> opacity = level.glassOpacity();
    if (!opacity)
        return 1;
    if (!(*opacity >= 0))
        return floor;
    return floor + (1 - floor) * (*opacity < 1 ? *opacity : 1);
}
