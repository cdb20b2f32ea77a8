#pragma once

#include "hub/MacModelBrand.h"
#include "speaker/MacArtIcon.h"

// The icon of a model brand, `size` points before the UI scale: the brand's image in a square of
// that side (template images in the primary ink, the others in their own colours), or for `other`
// the "cpu" symbol in the secondary ink.
class MacModelIcon final : public MacArtIcon {
    Q_OBJECT

public:
    MacModelIcon(MacModelBrand brand, double size, QWidget* parent = nullptr);

    MacModelBrand brand() const { return m_brand; }
    double size() const { return m_size; }

    static MacIconArt art(MacModelBrand brand, double size, double scale);
    // Whether the brand's image is drawn tinted, as one colour.
    static bool isTemplate(MacModelBrand brand);

protected:
    MacIconArt artAt(double scale) const override { return art(m_brand, m_size, scale); }

private:
    const MacModelBrand m_brand;
    const double m_size;
};
