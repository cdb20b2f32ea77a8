// The brand and device icons: what they draw at a size and a UI scale, and how they follow the
// appearance of their environment. A sheet of every icon and kind badge is written to the build
// folder (renders/icons) in light and dark at two scales for a reviewer to look at.

#include "speaker/MacDeviceIcon.h"
#include "speaker/MacModelIcon.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacSymbol.h"
#include "hub/HubState.h"
#include "support/RenderScene.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Source = MacIconArt::Source;

// Written without an alpha byte, in the form `inkColours` returns; a value with 0xFF in front
// would never match.
constexpr QRgb LightSecondaryInk = 0x514859;
constexpr QRgb DarkSecondaryInk = 0xC8BFCE;
constexpr QRgb LightInk = 0x251F2A;

// The colours of the image's visible pixels, without their opacity.
QSet<QRgb> inkColours(const QImage& image)
{
    QSet<QRgb> colours;
    // The rendered image is premultiplied; this format gives each pixel its straight colour.
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb pixel = plain.pixel(x, y);
            // Only fully opaque pixels count. Those on smoothed edges are partly transparent, and
            // their colours come back from premultiplied storage with rounding errors that would
            // add stray entries to the set.
            if (qAlpha(pixel) == 255)
                colours.insert(pixel & 0xFFFFFF);
        }
    }
    return colours;
}

// The box of the image's visible pixels.
QRect inkBounds(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores, so the first visible pixel sets the box.
    // An image with nothing drawn gives an empty one.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// An environment provider holding one icon.
struct Stage {
    // Parent of the icons under test, which read scale and colour scheme from it. It is never
    // shown itself.
    QWidget provider;

    explicit Stage(double scale, ColourScheme scheme = ColourScheme::light)
    {
        MacEnvironment::write<MacUIScaleKey>(&provider, scale);
        MacEnvironment::write<MacColourSchemeKey>(&provider, scheme);
    }
    QImage render(QWidget& icon)
    {
        // Sized anew at each call, as the hint changes with the scale.
        icon.resize(icon.sizeHint());
        QImage image(icon.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, which would count as ink.
        image.fill(Qt::transparent);
        // DrawChildren without the window background flag keeps the backdrop transparent, so what
        // is visible afterwards was drawn by the icon.
        icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

TEST(MacModelIcon, brandImagesFillTheirSquareAndOtherIsTheCpuSymbol)
{
    struct Case {
        const char* name;
        MacModelBrand brand;
        double size;
        double scale;
        // Source and name, then the frame, then the size drawn in it, then the tint; no tint means
        // the image keeps its own colours. Sizes go to the nearest half point: 11 × 1.25 = 13.75
        // becomes 14.
        MacIconArt art;
    };
    const Case cases[] = {
        {"fullColour", MacModelBrand::claude, 14, 1, {Source::asset, u"BrandClaude"_s, 14, 14, std::nullopt}},
        {"templateInTheInk", MacModelBrand::codex, 12, 1, {Source::asset, u"BrandCodex"_s, 12, 12, MacPalette::ink}},
        {"scaled", MacModelBrand::ollama, 11, 1.25, {Source::asset, u"BrandOllama"_s, 14, 14, MacPalette::ink}},
        // 17.5 points; the symbol at max(15, 16).
        {"otherScaled", MacModelBrand::other, 14, 1.25, {Source::symbol, u"cpu"_s, 17.5, 16, MacPalette::inkSecondary}},
        // Never below 12 points at the scale: larger than its frame.
        {"otherSmall", MacModelBrand::other, 11, 1, {Source::symbol, u"cpu"_s, 11, 12, MacPalette::inkSecondary}},
        {"nearlyUnscaled", MacModelBrand::gemini, 10.5, 1.00005, {Source::asset, u"BrandGemini"_s, 10.5, 10.5, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacModelIcon::art(c.brand, c.size, c.scale), c.art);
    }
    // Goes through the whole list, so a brand whose image or symbol cannot be loaded fails here
    // even without a case above.
    for (const MacModelBrand brand : allModelBrands)
        EXPECT_FALSE(MacModelIcon::art(brand, 12, 1).icon().isNull()) << int(brand);
}

TEST(MacDeviceIcon, symbolsAndTheLinuxImageTakeAFrameOnePointLarger)
{
    struct Case {
        const char* name;
        MacDeviceKind kind;
        double size;
        double scale;
        // Frame and drawn size differ for symbols: a phone of 12 has a frame of 13 around a symbol
        // of 12. The Linux image fills its 13, while the Windows and Apple images stay at 12 in
        // both.
        MacIconArt art;
    };
    const auto secondary = MacPalette::inkSecondary;
    const Case cases[] = {
        {"phone", MacDeviceKind::ios, 12, 1, {Source::symbol, u"iphone"_s, 13, 12, secondary}},
        {"windowsFills", MacDeviceKind::windows, 12, 1, {Source::asset, u"DeviceWindows"_s, 12, 12, secondary}},
        {"macosFills", MacDeviceKind::macos, 12, 1, {Source::asset, u"DeviceApple"_s, 12, 12, secondary}},
        {"linuxFillsTheLargerFrame", MacDeviceKind::linux, 12, 1, {Source::asset, u"DeviceLinux"_s, 13, 13, secondary}},
        {"laptop", MacDeviceKind::other, 12, 1, {Source::symbol, u"laptopcomputer"_s, 13, 12, secondary}},
        // 15 and 13 × 1.25 = 16.25, to the nearest half point 16.5.
        {"phoneScaled", MacDeviceKind::ios, 12, 1.25, {Source::symbol, u"iphone"_s, 16.5, 15, secondary}},
        {"linuxScaled", MacDeviceKind::linux, 12, 1.25, {Source::asset, u"DeviceLinux"_s, 16.5, 16.5, secondary}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacDeviceIcon::art(c.kind, c.size, c.scale), c.art);
    }
    for (const MacDeviceKind kind : allDeviceKinds)
        EXPECT_FALSE(MacDeviceIcon::art(kind, 12, 1).icon().isNull()) << int(kind);
}

TEST(MacDeviceIcon, drawsCentredInTheSecondaryInkAndFollowsTheEnvironment)
{
    // The stage comes before its icons, so they are destroyed first and leave their parent; the
    // other way round the provider would delete objects on the stack.
    Stage stage(1);
    MacDeviceIcon phone(MacDeviceKind::ios, 12, &stage.provider);
    EXPECT_EQ(phone.sizeHint(), QSize(13, 13));
    EXPECT_EQ(phone.image().size(), QSize(12, 12));
    // Large enough that its strokes cover whole pixels.
    MacDeviceIcon large(MacDeviceKind::ios, 36, &stage.provider);
    const QImage image = stage.render(large);
    EXPECT_EQ(inkColours(image), QSet<QRgb>{LightSecondaryInk});
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    // `right()` is the last column inside the box, hence the 1 taken off the width. One pixel of
    // difference is allowed because an odd remainder cannot be halved: ink 30 wide in 37 leaves 3
    // and 4.
    EXPECT_LE(std::abs(ink.left() - (image.width() - 1 - ink.right())), 1);
    EXPECT_LE(std::abs(ink.top() - (image.height() - 1 - ink.bottom())), 1);

    // Dark after it was built, then a larger scale.
    MacEnvironment::write<MacColourSchemeKey>(&stage.provider, ColourScheme::dark);
    // The same widget is rendered again, so the new ink shows that it follows the provider and
    // does not keep the scheme it was built with.
    EXPECT_EQ(inkColours(stage.render(large)), QSet<QRgb>{DarkSecondaryInk});
    MacEnvironment::write<MacUIScaleKey>(&stage.provider, 1.25);
    // 13 × 1.25 = 16.25 goes to 16.5 points, and the hint rounds up to whole pixels. The symbol
    // inside is 12 × 1.25 = 15.
    EXPECT_EQ(phone.sizeHint(), QSize(17, 17));
    EXPECT_EQ(phone.image().size(), QSize(15, 15));
}

TEST(MacModelIcon, fullColourImagesKeepTheirColoursAndTemplatesTakeTheInk)
{
    Stage stage(1);
    MacModelIcon claude(MacModelBrand::claude, 28, &stage.provider);
    MacModelIcon openai(MacModelBrand::openai, 28, &stage.provider);
    MacModelIcon small(MacModelBrand::openai, 14, &stage.provider);
    // Kept from the light scheme, to be compared with the dark one below: an image in its own
    // colours must give the same set in both.
    const QSet<QRgb> own = inkColours(stage.render(claude));
    EXPECT_TRUE(own.contains(0xD9774F));
    EXPECT_TRUE(own.contains(0xFFFFFF));
    // Equality with a set of one colour also rules out any other opaque colour in the template.
    EXPECT_EQ(inkColours(stage.render(openai)), QSet<QRgb>{LightInk});

    MacEnvironment::write<MacColourSchemeKey>(&stage.provider, ColourScheme::dark);
    EXPECT_EQ(inkColours(stage.render(claude)), own);
    EXPECT_EQ(inkColours(stage.render(openai)), QSet<QRgb>{0xF7F2F9});

    MacEnvironment::write<MacUIScaleKey>(&stage.provider, 1.25);
    EXPECT_EQ(small.sizeHint(), QSize(18, 18));  // 17.5 points
}

// Every brand and device icon and every kind badge, at two sizes, on the panel's canvas colour.
QImage iconSheet(ColourScheme scheme, double scale)
{
    // The sheet is both the parent of the icons and the provider of their environment, so one pair
    // of writes reaches them all.
    QWidget sheet;
    MacEnvironment::write<MacUIScaleKey>(&sheet, scale);
    MacEnvironment::write<MacColourSchemeKey>(&sheet, scheme);
    QPalette palette = sheet.palette();
    // Plain labels and the background take their colours from the palette and not from the
    // environment, so both are resolved here for the scheme.
    palette.setColor(QPalette::Window, MacPalette::surface.resolve(MacDrawingAppearance{scheme, false}));
    palette.setColor(QPalette::WindowText, MacPalette::ink.resolve(MacDrawingAppearance{scheme, false}));
    sheet.setPalette(palette);
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(10);
    // Rows go in pairs: brands in 0 and 1, devices in 2 and 3, badge symbols and their labels in 4
    // and 5. The column starts again at 0 for each pair.
    int column = 0;
    for (const MacModelBrand brand : allModelBrands) {
        grid->addWidget(new MacModelIcon(brand, 15, &sheet), 0, column, Qt::AlignCenter);
        grid->addWidget(new MacModelIcon(brand, 30, &sheet), 1, column, Qt::AlignCenter);
        ++column;
    }
    column = 0;
    for (const MacDeviceKind kind : allDeviceKinds) {
        grid->addWidget(new MacDeviceIcon(kind, 14, &sheet), 2, column, Qt::AlignCenter);
        grid->addWidget(new MacDeviceIcon(kind, 28, &sheet), 3, column, Qt::AlignCenter);
        ++column;
    }
    column = 0;
    const QColor secondary = MacPalette::inkSecondary.resolve(MacDrawingAppearance{scheme, false});
    for (const QString& form : {u"desktop"_s, u"phone"_s, u"tablet"_s, u"server"_s, u"laptop"_s}) {
        Device device;
        device.form = form;
        const DeviceKindBadge badge = device.kindBadge();
        auto* symbol = new QLabel(&sheet);
        // A label knows nothing of the environment, so tint and scale are applied by hand: 20
        // points become 16 at 0.8 and 27 at 1.35.
        symbol->setPixmap(macTintedSymbol(badge.symbol, secondary, 20 * scale, 1));
        grid->addWidget(symbol, 4, column, Qt::AlignCenter);
        grid->addWidget(new QLabel(badge.label, &sheet), 5, column, Qt::AlignCenter);
        ++column;
    }
    // The sheet is never shown, so it has to be given its layout's size before it is grabbed.
    sheet.adjustSize();
    return sheet.grab().toImage();
}

TEST(MacArtIconRender, sheetOfEveryIconInLightAndDark)
{
    for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
        for (const double scale : {0.8, 1.35}) {
            // Scheme and scale are both in the name, as in "icons-light-0.8", so the four sheets
            // do not overwrite each other.
            const QString name = u"icons-%1-%2"_s.arg(scheme == ColourScheme::light ? u"light"_s : u"dark"_s)
                                     .arg(scale);
            SCOPED_TRACE(name.toStdString());
            const QImage sheet = iconSheet(scheme, scale);
            // A blank sheet, or one with only flat text and background, has few colours; this
            // catches icons that drew nothing without fixing how they look.
            EXPECT_GT(distinctColours(sheet), 20);
            const QString file = renderFolder(u"icons"_s) + u'/' + name + u".png";
            EXPECT_TRUE(sheet.save(file)) << file.toStdString();
        }
    }
}

}  // namespace
