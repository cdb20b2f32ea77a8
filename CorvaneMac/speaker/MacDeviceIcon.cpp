/*
 * Maps a device kind and a size to the artwork that the base class asks for, tinted the same for
 * each kind.
 */
#include "speaker/MacDeviceIcon.h"

#include "design/MacUIScale.h"

using namespace Qt::StringLiterals;

MacDeviceIcon::MacDeviceIcon(MacDeviceKind kind, double size, QWidget* parent)
    : MacArtIcon(parent)
    , m_kind(kind)
    , m_size(size)
{
    observeEnvironment();
}

MacIconArt MacDeviceIcon::art(MacDeviceKind kind, double size, double scale)
{
    using Source = MacIconArt::Source;
    // The extra point is added before the scaling, so it takes part in the UI scale as the size
    // does.
    const qreal fitted = scaledSize(size, scale);
    const qreal roomy = scaledSize(size + 1, scale);
    const MacPaletteColour tint = MacPalette::inkSecondary;
    switch (kind) {
    case MacDeviceKind::ios:
        return {Source::symbol, u"iphone"_s, roomy, fitted, tint};
    case MacDeviceKind::macos:
        return {Source::asset, u"DeviceApple"_s, fitted, fitted, tint};
    case MacDeviceKind::windows:
        return {Source::asset, u"DeviceWindows"_s, fitted, fitted, tint};
    case MacDeviceKind::linux:
        return {Source::asset, u"DeviceLinux"_s, roomy, roomy, tint};
    case MacDeviceKind::other:
        return {Source::symbol, u"laptopcomputer"_s, roomy, fitted, tint};
    }
    // A new kind needs its own case above, since reaching this line is undefined behaviour.
    Q_UNREACHABLE();
}
