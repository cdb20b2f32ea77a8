// Renders every surface in every glass theme offscreen and writes the pictures to the build folder
// (renders/design), so that a reviewer can look at them. Here they are only checked for not being blank.

#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassRim.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacGlassTokens.h"
#include "design/MacPanelBackdrop.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSurfaceFill.h"
#include "support/RenderScene.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize SceneSize(360, 240);
constexpr QRect PanelRect(20, 20, 320, 200);
constexpr qreal PanelRadius = 20;

// A card and a control on the surface, filled as the environment's glass level says.
class Surfaces final : public QWidget {
public:
    explicit Surfaces(QWidget* parent) : QWidget(parent)
    {
        MacEnvironment::observe(this, [this] {
            m_level = MacEnvironment::value<MacGlassKey>(this);
            m_appearance = MacDrawingAppearance::of(this);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor canvas = MacPalette::canvas.resolve(m_appearance);
        MacSurfaceFill{m_level, MacSurfaceRole::card, canvas}.paint(
            painter, MacPanelEdgeMask::roundedRect(QRectF(0, 0, width(), 50), 12), m_appearance);
        MacSurfaceFill{m_level, MacSurfaceRole::control, MacPalette::surface.resolve(m_appearance)}.paint(
            painter, MacPanelEdgeMask::roundedRect(QRectF(0, 60, width(), 30), 8), m_appearance);
        painter.setPen(QPen(MacPalette::separator.resolve(m_appearance), 1));
        painter.drawPath(MacPanelEdgeMask::roundedRect(QRectF(0.5, 0.5, width() - 1, 49), 12));
    }

private:
    MacGlassLevel m_level;
    MacDrawingAppearance m_appearance;
};

ColourScheme schemeOf(MacGlassTheme theme)
{
    return theme == MacGlassTheme::frostedLight ? ColourScheme::light : ColourScheme::dark;
}

struct Variant {
    const char* name;
    MacGlassLevel level;
    bool focused;
};

// The surfaces built in `builtIn`, then switched to the theme's own scheme.
QImage renderPanel(MacGlassTheme theme, const Variant& variant, ColourScheme builtIn)
{
    RenderDesktop desktop;
    desktop.resize(SceneSize);
    using namespace MacEnvironment;
    write<MacColourSchemeKey>(&desktop, builtIn);
    write<MacGlassThemeKey>(&desktop, theme);
    write<MacGlassKey>(&desktop, variant.level);
    write<MacPanelFocusedKey>(&desktop, variant.focused);

    auto* backdrop = new MacPanelBackdrop(nullptr, &desktop);
    backdrop->setGeometry(PanelRect);
    backdrop->setCornerRadius(PanelRadius);
    backdrop->setLevel(variant.level);
    backdrop->setFocused(variant.focused);

    auto* surfaces = new Surfaces(&desktop);
    surfaces->setGeometry(PanelRect.adjusted(20, 70, -20, -20));

    const MacGlassTokens& tokens = MacGlassTokens::of(theme);
    auto* title = new QLabel(u"Frosted glass \u2014 "_s + displayName(theme), &desktop);
    title->setGeometry(PanelRect.left() + 20, PanelRect.top() + 16, 220, 24);
    QPalette ink = title->palette();
    ink.setColor(QPalette::WindowText, QColor(tokens.ink));
    title->setPalette(ink);
    MacGlassTextShadow::apply(title, variant.level);

    auto* spinner = new MacProgressGlyph(&desktop);
    spinner->setGeometry(PanelRect.right() - 60, PanelRect.top() + 20, 16, 16);
    auto* still = new QWidget(&desktop);
    write<MacLowResourceKey>(still, true);
    auto* ellipsis = new MacProgressGlyph(still);
    ellipsis->resize(16, 16);
    still->setGeometry(PanelRect.right() - 36, PanelRect.top() + 20, 16, 16);

    auto* rim = new MacGlassRim(&desktop);
    rim->setGeometry(PanelRect);
    rim->setCornerRadius(PanelRadius);

    write<MacColourSchemeKey>(&desktop, schemeOf(theme));
    return desktop.grab().toImage();
}

}  // namespace

TEST(MacSurfaceRender, everySurfaceInEveryGlassTheme)
{
    const Variant variants[] = {
        {"focused", MacGlassLevel::glass(0.7), true},
        {"unfocused", MacGlassLevel::glass(0.7), false},
        {"clear", MacGlassLevel::glass(0.12), true},
        {"solid", MacGlassLevel::solid(), true},
    };
    for (const MacGlassTheme theme : allGlassThemes) {
        for (const Variant& variant : variants) {
            const QString name = rawValue(theme) + u'-' + QString::fromLatin1(variant.name);
            SCOPED_TRACE(name.toStdString());
            const QImage image = renderPanel(theme, variant, otherScheme(schemeOf(theme)));
            EXPECT_GT(distinctColours(image), 50);
            EXPECT_TRUE(sameAsBuiltInScheme(image, renderPanel(theme, variant, schemeOf(theme)), u"design"_s, name));
            const QString file = renderFolder(u"design"_s) + u'/' + name + u".png";
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
    }
}

TEST(MacSurfaceRender, edgeMask)
{
    const auto mask = MacPanelEdgeMask::maskImage(PanelRadius);
    ASSERT_TRUE(mask);
    QImage sheet(QSize(240, 160), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::black);
    {
        QPainter painter(&sheet);
        painter.drawImage(QPointF(8, 8), mask->image);
        MacPanelEdgeMask::drawNinePart(painter, QRectF(80, 8, 150, 144), *mask);
    }
    EXPECT_GT(distinctColours(sheet), 10);
    EXPECT_TRUE(sheet.save(renderFolder(u"design"_s) + u"/edge-mask.png"));
}
