#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

class QImage;

// How the portrait's bitmaps follow the theme colour: pixels of the lilac hair pigment shift toward a
// hair colour derived from hex (or turn grey in greyscale), and warm eye pixels take the theme's eye
// colour. Equal pigments give equal bitmaps, so a pigment can key a cache of recoloured bitmaps.
struct MacPortraitPigment {
    // The colour the portrait's hair is painted in.
    static constexpr QStringView SourceHex = u"#DBCCE8";

    QString hex;  // the theme colour, "#RRGGBB"
    bool greyscale = false;
    bool ampedHair = false;  // the brighter hair colour (not in greyscale)
    bool drawn = false;      // leave the bitmaps as they are drawn

    friend bool operator==(const MacPortraitPigment&, const MacPortraitPigment&) = default;

    // Recolours image in place, in one pass without allocating per pixel. Only
    // Format_RGBA8888_Premultiplied images are recoloured; a null image or any other format is left
    // as it is.
    void recolour(QImage& image) const;
    // The same over raw memory: height rows of width premultiplied RGBA pixels, bytesPerLine apart.
    void recolour(uchar* pixels, int width, int height, qsizetype bytesPerLine) const;
};

// Combines hex, greyscale, ampedHair and drawn, in this order.
size_t qHash(const MacPortraitPigment& pigment, size_t seed = 0);

// The hair colour for a theme colour: light and softly saturated.
QString hairColour(QStringView hex);
// The brighter hair colour for a theme colour.
QString ampedHairColour(QStringView hex);
