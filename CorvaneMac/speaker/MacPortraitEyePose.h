#pragma once

#include <QString>

#include <array>
#include <optional>

// How the persona's eyes look in one frame of the portrait, each a frame of the eye atlases. The
// raw value is the case name, as the portrait manifest keys its eye frames.
enum class MacPortraitEyePose { open, attentive, waiting, settled, half, closed };

// Every pose, in order.
inline constexpr std::array<MacPortraitEyePose, 6> AllPortraitEyePoses{
    MacPortraitEyePose::open,    MacPortraitEyePose::attentive, MacPortraitEyePose::waiting,
    MacPortraitEyePose::settled, MacPortraitEyePose::half,      MacPortraitEyePose::closed,
};

QString rawValue(MacPortraitEyePose pose);
// The pose whose raw value is exactly `raw`; none for any other text.
std::optional<MacPortraitEyePose> parsePortraitEyePose(const QString& raw);
