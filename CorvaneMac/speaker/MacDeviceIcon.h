#pragma once

#include "hub/MacDeviceKind.h"
#include "speaker/MacArtIcon.h"

// The icon of a device kind, `size` points before the UI scale, in the secondary ink: the phone
// and laptop symbols and the Linux image in a frame one point larger than the size, the macOS and
// Windows images filling a frame of the size.
class MacDeviceIcon final : public MacArtIcon {
    Q_OBJECT

public:
    MacDeviceIcon(MacDeviceKind kind, double size, QWidget* parent = nullptr);

    MacDeviceKind kind() const { return m_kind; }
    double size() const { return m_size; }

    static MacIconArt art(MacDeviceKind kind, double size, double scale);

protected:
    MacIconArt artAt(double scale) const override { return art(m_kind, m_size, scale); }

private:
    const MacDeviceKind m_kind;
    const double m_size;
};
