#pragma once

#include "design/MacPalette.h"

// The palette under the names the thread views and the message views give its colours. They were
// named apart from the palette, so the same name can stand for another colour here ("surface",
// "canvas"): every alias is the palette colour of the same light and dark values, and views of
// threads and messages name colours through these tables only.

// The names of the thread views: the thread list, its filters and the new-thread page, and one open
// thread (bubbles, history, composer, cards of a thread).
namespace MacThreadPalette {

inline constexpr const MacPaletteColour& canvas = MacPalette::surface;
inline constexpr const MacPaletteColour& surface = MacPalette::canvas;
inline constexpr const MacPaletteColour& raisedCanvas = MacPalette::elevated;
inline constexpr const MacPaletteColour& ink = MacPalette::ink;
inline constexpr const MacPaletteColour& secondaryInk = MacPalette::inkSecondary;
inline constexpr const MacPaletteColour& tertiaryInk = MacPalette::inkTertiary;
inline constexpr const MacPaletteColour& separator = MacPalette::separator;
inline constexpr const MacPaletteColour& success = MacPalette::success;
inline constexpr const MacPaletteColour& warning = MacPalette::warning;
inline constexpr const MacPaletteColour& warningWash = MacPalette::warningWash;
inline constexpr const MacPaletteColour& danger = MacPalette::danger;
inline constexpr const MacPaletteColour& dangerWash = MacPalette::dangerWash;

}  // namespace MacThreadPalette

// The names of the message content and attention views (markdown, images, approvals, questions,
// what needs you).
namespace MacContentPalette {

inline constexpr const MacPaletteColour& base = MacPalette::surface;
inline constexpr const MacPaletteColour& surface = MacPalette::canvas;
inline constexpr const MacPaletteColour& card = MacPalette::elevated;
inline constexpr const MacPaletteColour& hover = MacPalette::surfaceHover;
inline constexpr const MacPaletteColour& ink = MacPalette::ink;
inline constexpr const MacPaletteColour& muted = MacPalette::inkSecondary;
inline constexpr const MacPaletteColour& faint = MacPalette::inkTertiary;
inline constexpr const MacPaletteColour& separator = MacPalette::separator;
inline constexpr const MacPaletteColour& positive = MacPalette::success;
inline constexpr const MacPaletteColour& warning = MacPalette::warning;
inline constexpr const MacPaletteColour& warningWash = MacPalette::warningWash;
inline constexpr const MacPaletteColour& negative = MacPalette::danger;

}  // namespace MacContentPalette
