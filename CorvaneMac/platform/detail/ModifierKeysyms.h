#pragma once

#include "platform/ModifierKeyMonitor.h"

#include <cstdint>

// What the keyboard's symbols say about modifier keys, for the layers that follow them.
namespace keysyms {

inline constexpr std::uint32_t ShiftL = 0xffe1;
inline constexpr std::uint32_t ShiftR = 0xffe2;
inline constexpr std::uint32_t ControlL = 0xffe3;
inline constexpr std::uint32_t ControlR = 0xffe4;
inline constexpr std::uint32_t MetaL = 0xffe7;
inline constexpr std::uint32_t MetaR = 0xffe8;
inline constexpr std::uint32_t AltL = 0xffe9;
inline constexpr std::uint32_t AltR = 0xffea;
inline constexpr std::uint32_t SuperL = 0xffeb;
inline constexpr std::uint32_t SuperR = 0xffec;
// AltGr.
inline constexpr std::uint32_t Level3Shift = 0xfe03;
// Not a modifier: the key that cancels whatever the modifiers are held for.
inline constexpr std::uint32_t Escape = 0xff1b;

// The modifier key a keysym stands for, as the first symbol of a key; none for the others.
ModifierKeys modifiersOf(std::uint32_t keysym);

// Every keysym that changes modifiers or locks rather than typing: Shift_L to Hyper_R, the ISO
// level and group keys, Mode_switch and Num_Lock.
bool isModifier(std::uint32_t keysym);

}  // namespace keysyms
