#pragma once

#include <QString>

#include <array>
#include <optional>

struct Device;

// The kind of machine a device or origin is, as the device icons show it.
enum class MacDeviceKind { ios, macos, windows, linux, other };

inline constexpr std::array<MacDeviceKind, 5> allDeviceKinds{
    MacDeviceKind::ios, MacDeviceKind::macos, MacDeviceKind::windows, MacDeviceKind::linux, MacDeviceKind::other};

// The texts a device kind is told from when the hub's device record lacks them (or there is none).
struct MacDeviceKindTexts {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> platform = std::nullopt;
    std::optional<QString> form = std::nullopt;
};

// The kind of a device: its platform decides first, then its form, then words in its id and name
// searched as one text ("macro-box" is `macos`). With a device there is always a kind; without
// one, none when every text is empty.
std::optional<MacDeviceKind> deviceKind(const Device* device, const MacDeviceKindTexts& fallback = {});
